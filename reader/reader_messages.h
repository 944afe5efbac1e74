#pragma once

#include "reader/reader_page.h"
#include "store/article.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quillmar {

// A quote the reader wants to share: the selection and a little text on
// either side of it.
struct QuoteSelection {
    QString text;
    QString before;
    QString after;

    bool operator==(const QuoteSelection&) const = default;
};

// The window's answers to what the reader reports. Every one may be left
// empty; the reader relies on no result.
struct ReaderCallbacks {
    std::function<void(const QString& id)> onEnd;
    std::function<void(const QString& id, double fraction, const std::optional<QString>& place)> onProgress;
    std::function<void(const QString& id)> onArchive;
    std::function<void(const QString& id)> onKeep;
    std::function<void(const QString& id)> onGood;
    std::function<void(int step)> onNav;
    std::function<void(const QString& id, const QList<Highlight>& highlights)> onHighlights;
    std::function<void(const QString& id, const QuoteSelection& quote)> onShare;
    std::function<void(bool show)> onChrome;
    std::function<void(const QList<Heading>& headings)> onContents;
    std::function<void(int index)> onSection;
};

// Services of other subsystems the reader reaches without linking them; the
// application fills them in. Each default is the stand-in used until then.
struct ReaderServices {
    // Listening's Speaker.jumpToBlock; nothing is read aloud yet, so nothing.
    std::function<void(int block)> jumpToBlock = [](int) {};
    // TagSense.suggest for the article (previews never reach it).
    std::function<QStringList(const Article& article)> suggestTags = [](const Article&) { return QStringList(); };
    // Whether the daily shelf praised a preview's address.
    std::function<bool(const Article& article)> isPraised = [](const Article&) { return false; };
    // Library.addTag; false when there is no live library.
    std::function<void(const QString& id, const QString& tag)> addTag;
    // declineTag of the suggestions subsystem.
    std::function<void(const QString& id, const QString& tag)> declineTag;
    // The library's change signal, so views re-read after a decline.
    std::function<void()> libraryChanged;
    // The clipboard, which logic cannot reach.
    std::function<void(const QString& text)> copyText;
};

// Does what the contract says for one message body. Answers true for the
// page's "ready" message, which the reader view itself handles.
bool handleReaderMessage(const QJsonValue& body, const ReaderCallbacks& callbacks, const ReaderServices& services);

// The same for the JSON text the page posts.
bool handleReaderMessageText(const QString& json, const ReaderCallbacks& callbacks, const ReaderServices& services);

inline constexpr const char* translateSelectionNotification = "quillmar.translateSelection";
inline constexpr const char* showTagNotification = "quillmar.showTag";
inline constexpr const char* editTagsNotification = "quillmar.editTags";

} // namespace quillmar
