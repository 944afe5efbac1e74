#pragma once

// Keeps what is typed in the Tags sheet's field as it is typed, with the
// article it is for (app/typed_text.h), and opens that article and the sheet
// on the text again in the next main window, of this start or the next. What
// is kept never becomes a tag by itself: only the person adds it there.

#include "app/typed_text.h"

#include <QObject>

namespace quillmar {

class MainScene;
class MainWindow;

class KeepTypedTag final : public QObject {
public:
    // Watches each main window of `scene`, the open one and those made later.
    explicit KeepTypedTag(MainScene& scene, QObject* parent = nullptr);

private:
    void watch(MainWindow& window);

    TypedText m_kept;
};

} // namespace quillmar
