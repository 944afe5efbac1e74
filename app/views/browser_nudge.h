#pragma once

// The banner in the list column that suggests adding the Quillmar button to
// the default browser, until a page has come from a browser or the user
// closed it. Which browser that is is asked off the main thread when the
// banner is placed and again at each activation, since the user may change
// it in the desktop's settings; until the first answer the banner stays
// hidden rather than name the wrong browser.

#include "list/views/banner_layout.h"
#include "list/views/row_look.h"

#include <QWidget>

#include <functional>

class QToolButton;

namespace quillmar {

class MainWindow;

class BrowserNudge final : public QWidget {
    Q_OBJECT
public:
    // `detect` names the default browser and may block (it runs on a worker
    // thread); `showHow` is "Show Me How".
    BrowserNudge(std::function<QString()> detect, std::function<void()> showHow, QWidget* parent = nullptr);

    // Asks for the default browser again.
    void refresh();
    // Empty until the first answer.
    const QString& browser() const { return m_browser; }
    QString message() const;
    // The message's lines as drawn at the present width.
    QStringList shownLines() const;
    // Where the message is drawn.
    QRect textRect() const;
    // Shown: a browser is known, nothing came from a browser yet, not closed.
    bool shows() const;
    void setLook(const RowLook& look);
    QToolButton* actionButton() const { return m_action; }
    QToolButton* closeButton() const { return m_close; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // A detection answered (the name may be the same as before).
    void browserAnswered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showOrHide();
    BannerLayout layout(int width) const;

    std::function<QString()> m_detect;
    QString m_browser;
    RowLook m_look;
    QToolButton* m_action = nullptr;
    QToolButton* m_close = nullptr;
};

// Makes the nudge in the main window's list column, where the column keeps
// its place; "Show Me How" opens the extension-folders alert.
BrowserNudge* placeBrowserNudge(MainWindow& window);

} // namespace quillmar
