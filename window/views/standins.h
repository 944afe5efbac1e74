#pragma once

// The least of the popovers' and sheets' contents that the window needs
// until each is built in full: the contents list, the text panel, the
// listening panel, the voice sheet, the quote share sheet, the sign-in
// browser and the tag sheet. Each keeps the name and the inputs the window
// hands it, so the full one takes its place without the window changing.

#include "reader/reader_page.h"
#include "store/article.h"
#include "window/speaker.h"
#include "window/window_requests.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QWebEngineView;

namespace quillmar {

// The article's headings in a plain list; a click chooses one.
class ContentsList final : public QWidget {
    Q_OBJECT
public:
    ContentsList(const QList<Heading>& headings, int current, std::function<void(int id)> choose,
                 QWidget* parent = nullptr);
};

// Text size steps, appearance, reading mode, look and the wide page, each
// written to its setting at once.
class TextPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TextPanel(QWidget* parent = nullptr);
};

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

// A quote to share: its text and a Copy button.
class ShareSheet final : public QDialog {
    Q_OBJECT
public:
    ShareSheet(const SharedQuote& quote, std::function<void(const QString&)> copy, QWidget* parent = nullptr);
};

// The sign-in browser: an address field over a page of the application's
// web profile, starting at the request's address; Done closes it.
class SignInSheet final : public QDialog {
    Q_OBJECT
public:
    SignInSheet(const SignInRequest& request, QWidget* parent = nullptr);

private:
    QLineEdit* m_address = nullptr;
    QWebEngineView* m_page = nullptr;
};

} // namespace quillmar
