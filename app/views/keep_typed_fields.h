#pragma once

// Keeps what is typed, and not yet confirmed, in the Tags sheet's field and
// the "Rename" alert (each with the article it is for) and in the Follows
// window's address, as it is typed (app/typed_text.h).
// After a quit (a signal's included), a kill or a crash the next main window
// selects the article and opens the sheet or the alert on the text again,
// where only the person adds the tag or renames: a quit closes them with
// nothing applied. A close by the window frame drops the text. The address comes back in the Follows window when it is next
// opened, of this start or the next, until it is followed or cleared.

#include "app/typed_text.h"

#include <QObject>

#include <optional>

namespace quillmar {

struct Article;
class FollowingWindow;
class MainScene;
class MainWindow;

class KeepTypedFields final : public QObject {
public:
    // Watches each main window of `scene`, the open one and those made
    // later, and each Follows window made.
    explicit KeepTypedFields(MainScene& scene, QObject* parent = nullptr);

private:
    void watch(MainWindow& window);
    void watch(FollowingWindow& window);
    // Writes `typed` down for `field` unless it is what `kept` holds.
    static void keep(TypedField field, TypedText& kept, const TypedText& typed);
    // The article text kept for `field` is about, selected in `window`; none
    // when nothing is kept, or when the article has gone, and then the text
    // is let go with a line under `area`.
    static std::optional<Article> keptArticle(MainWindow& window, TypedField field, TypedText& kept, const QString& area);

    TypedText m_tag;
    TypedText m_title;
    TypedText m_address;
};

} // namespace quillmar
