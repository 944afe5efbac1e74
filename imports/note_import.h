#pragma once

// A Markdown note brought into the library as an article of the site
// "Notes": the note and its pictures copied into Originals, its marks as
// highlights. The same note brought in again updates its article.

#include "platform/result.h"
#include "store/article.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace quillmar {

class Library;

struct NoteAdded {
    Article article;
    bool isNew = false;
};

// How many of a note's pictures are copied; later references stay as written.
inline constexpr int kNotePicturesMax = 500;
inline constexpr qint64 kNotePicturesMaxBytes = qint64(512) * 1024 * 1024;

// The article header line that ties an article to the note file it came from.
// The library folder may be synced to other computers, so a note under the
// home folder is recorded from there ("~/Notes/walk.md"); other notes keep
// their absolute path.
inline constexpr char kNoteFileKey[] = "note-file: ";
QString recordedNotePath(const QString& path);
// The absolute path a record names; articles written before the home form
// hold absolute paths, which stand as they are.
QString notePathOfRecord(const QString& recorded);

// Started on the main thread, where the library is changed. Reading the
// note, and writing its copy and its pictures' copies into Originals, run
// in background tasks; imports of notes run one after another. Web pictures
// of the note are kept afterwards in the background (through the library's
// picture hook); the answer does not wait for them. A failure's text is the
// window's to show.
[[nodiscard]] QCoro::Task<Result<NoteAdded, QString>> addNote(Library& library, QString path);

// The note's excerpt: the start of its first plain paragraph of some length.
QString noteExcerpt(const QString& body);

} // namespace quillmar
