#pragma once

// Markdown notes as notes applications write them (Obsidian, Bear, iA
// Writer...): a header of fields, Obsidian's own syntax turned into plain
// Markdown, marked passages, and the local pictures the body shows. Reading
// only; note_import.h brings a note into the library.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quillmar {

struct ImportedNote {
    struct Picture {
        // The reference exactly as the converted body writes it.
        QString name;
        // The picture file found for it.
        QString file;
        bool operator==(const Picture&) const = default;
    };
    QString title;
    std::optional<QString> author;
    QStringList tags;
    QString body;
    // The passages between double equals signs, in order, repeats included.
    QStringList marked;
    QList<Picture> pictures;
    std::optional<QDateTime> written;
    bool operator==(const ImportedNote&) const = default;
};

// The note file extensions, lower case, without the dot.
const QSet<QString>& noteExtensions();

// The largest note file read; a picture file may be larger (see below).
inline constexpr qint64 kNoteMaxBytes = qint64(16) * 1024 * 1024;
inline constexpr qint64 kNotePictureMaxBytes = qint64(64) * 1024 * 1024;

// None when the file cannot be read, is not a regular file or is larger than
// kNoteMaxBytes. Bytes that are not UTF-8 read as ISO Latin 1.
std::optional<ImportedNote> importNote(const QString& path);
// The same over bytes already read from `path`.
ImportedNote importNoteBytes(const QByteArray& bytes, const QString& path);

// Whether the note refers to local pictures in a folder the program cannot
// list. Linux grants every readable folder without asking, so this is yes
// only for a folder closed to us.
bool noteHasLocalPictures(const QString& path);

// The picture file a note in `folder` means by `name`: the path as written,
// else the first file of that name in the folder's tree, its parent's or its
// grandparent's. The name comes from the note, so only a regular picture
// file of at most kNotePictureMaxBytes whose real path lies below the
// grandparent is ever given: "../../../etc/shadow" or a link leading out
// finds nothing.
std::optional<QString> findNotePicture(const QString& name, const QString& folder);

// The search of findNotePicture for many names of one note: each of the three
// folder trees is walked once, and names are looked up in memory.
class NotePictureSearch {
public:
    explicit NotePictureSearch(const QString& folder);
    std::optional<QString> find(const QString& name);

private:
    struct Area {
        QString root;
        bool walked = false;
        // Last path component -> the first regular file of that name.
        QHash<QString, QString> first;
    };
    Area& walked(int pass);

    QString m_folder;
    // The real path of the widest area; every answer lies below it.
    QString m_bound;
    Area m_areas[3];
};

// One Markdown picture reference of a body, ![alt](address "title") with the
// address bare or in angle brackets. Positions are of the body.
struct NotePictureReference {
    qsizetype start = 0;
    qsizetype end = 0;
    // The address as written, angle brackets included.
    qsizetype addressStart = 0;
    qsizetype addressEnd = 0;
    bool angled = false;
    QStringView name(QStringView body) const
    {
        return angled ? body.mid(addressStart + 1, addressEnd - addressStart - 2)
                      : body.mid(addressStart, addressEnd - addressStart);
    }
};
QList<NotePictureReference> notePictureReferences(QStringView body);

// A Markdown picture whose address is not on the web (nor a data address).
bool hasLocalPictureLink(QStringView text);

// Whether a found file may stand for a picture; the extension its copy takes.
// Lower case, from the picture list; "png" for a file without an extension.
std::optional<QString> notePictureExtension(const QString& file);

} // namespace quillmar
