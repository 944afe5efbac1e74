#pragma once

// Keeps what is typed in the "Rename" alert, with the article it is for, and
// in the Follows window's address, as it is typed (app/typed_text.h).
// After a kill or a crash the next main window selects that article and
// opens the alert on the text again, where only the person's Rename renames
// it; a quit closes the alert, which renames as a close does. The address
// comes back in the Follows window when it is next opened, of this start
// or the next, until it is followed or cleared.

#include "app/typed_text.h"

#include <QObject>

namespace quillmar {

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

    TypedText m_title;
    TypedText m_address;
};

} // namespace quillmar
