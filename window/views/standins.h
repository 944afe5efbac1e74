#pragma once

// The least of the popovers' and sheets' contents that the window needs
// until each is built in full: the listening panel, the voice sheet and the
// tag sheet. Each keeps the name and the inputs the window
// hands it, so the full one takes its place without the window changing.

#include "store/article.h"
#include "window/speaker.h"
#include "window/window_requests.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillmar {

// What the speaker is doing, and a Listen button for the open article.
class ListenPanel final : public QWidget {
    Q_OBJECT
public:
    ListenPanel(Speaker& speaker, std::optional<Article> article, QWidget* parent = nullptr);
};

// The voice sheet: the speaker has no voice for the article yet.
class VoiceSheet final : public QDialog {
    Q_OBJECT
public:
    VoiceSheet(Speaker& speaker, QWidget* parent = nullptr);
    static const QString instruction;
    static const QString buttonTitle;
};

} // namespace quillmar
