#pragma once

#include "reader/speakable.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWebEngineView;

namespace quillmar {

// Lets code without a view hierarchy (listening, the window's arrow keys,
// the translation of a selection) reach the reader page on screen. Holds the
// on-screen reader's web view weakly: once that view is gone every call does
// nothing. Main thread only.
class ReaderBridge final : public QObject {
    Q_OBJECT
public:
    static ReaderBridge& shared();

    // Set by the reader view when it makes its web view.
    void setWebView(QWebEngineView* view);
    QWebEngineView* webView() const { return m_webView.data(); }

    // vorrel.turn( with 1 (forward) or -1 (back).
    void turn(int step);
    // vorrel.speaking( with a block index; -1 clears the mark.
    void speaking(int block);
    // Asks the page for its speakable blocks. Without a web view the
    // completion runs at once with no blocks and 0; otherwise on the main
    // thread once the page answers (or with no blocks when the page goes away
    // first). It runs exactly once.
    void speakableBlocks(std::function<void(const SpeakableBlocks&)> completion);
    // Any other script text for the page, its result unread.
    void evaluate(const QString& script);

private:
    ReaderBridge() = default;
    QPointer<QWebEngineView> m_webView;
};

} // namespace quillmar
