#pragma once

#include "reader/speakable.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineView;

namespace quillmar {

// Lets code without a view hierarchy (listening, the window's arrow keys,
// the translation of a selection) reach the reader page on screen. Holds the
// on-screen reader's web view and its page weakly and talks to that page
// alone: asking a view for its page would make a new one when the page is
// gone. Main thread only.
class ReaderBridge final : public QObject {
    Q_OBJECT
public:
    static ReaderBridge& shared();

    // Set by the reader view when it makes its web view and page; `receive`
    // takes a message as if the page had posted it.
    void setWebView(QWebEngineView* view, QWebEnginePage* page,
                    std::function<void(const QString&)> receive = {});
    // The reader view lets go before its page goes. From then on every call
    // does nothing, and an answer the page still owes reaches nobody: it may
    // come while the window is being taken down.
    void release(const QWebEngineView* view);
    QWebEngineView* webView() const { return m_webView.data(); }

    // vorrel.turn( with 1 (forward) or -1 (back).
    void turn(int step);
    // vorrel.speaking( with a block index; -1 clears the mark.
    void speaking(int block);
    // Asks the page for its speakable blocks. Without a page the completion
    // runs at once with no blocks and 0; otherwise once, on the main thread,
    // when the page answers (with no blocks when the page failed to). It
    // never runs when the reader lets go of the page first.
    void speakableBlocks(std::function<void(const SpeakableBlocks&)> completion);
    // Keeps what is typed in the page's open note box, and the place of a
    // move still due to be reported, then runs `done`
    // once: when the page has answered and its note is taken, at once
    // without a page, and also when the reader lets go of the page first.
    void keepTypedNote(std::function<void()> done);
    // Any other script text for the page, its result unread.
    void evaluate(const QString& script);

signals:
    // The reader let go of its page.
    void released();

private:
    ReaderBridge() = default;
    QPointer<QWebEngineView> m_webView;
    QPointer<QWebEnginePage> m_page;
    std::function<void(const QString&)> m_receive;
    // Shared with the answers the page owes; false once the page is let go.
    std::shared_ptr<bool> m_holding;
};

} // namespace quillmar
