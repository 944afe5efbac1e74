#include "reader/views/reader_bridge.h"

#include "reader/reader_page.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <utility>

namespace quillmar {

ReaderBridge& ReaderBridge::shared()
{
    static ReaderBridge* bridge = new ReaderBridge; // kept for the process's life
    return *bridge;
}

void ReaderBridge::setWebView(QWebEngineView* view, QWebEnginePage* page)
{
    if (m_holding)
        *m_holding = false;
    m_webView = view;
    m_page = view ? page : nullptr;
    m_holding = m_page ? std::make_shared<bool>(true) : nullptr;
}

void ReaderBridge::release(const QWebEngineView* view)
{
    if (view && m_webView == view)
        setWebView(nullptr, nullptr);
}

void ReaderBridge::evaluate(const QString& script)
{
    if (m_page)
        m_page->runJavaScript(script);
}

void ReaderBridge::turn(int step)
{
    evaluate(call::turn(step));
}

void ReaderBridge::speaking(int block)
{
    evaluate(call::speaking(block));
}

void ReaderBridge::speakableBlocks(std::function<void(const SpeakableBlocks&)> completion)
{
    if (!completion)
        return;
    if (!m_page) {
        completion({});
        return;
    }
    // The engine answers with nothing when the page dies first, and may do
    // so late; the completion runs once at most, and not at all for a page
    // the reader has let go of (its answer then comes during teardown).
    auto pending = std::make_shared<std::function<void(const SpeakableBlocks&)>>(std::move(completion));
    m_page->runJavaScript(call::speakable(), [pending, holding = m_holding](const QVariant& reply) {
        auto done = std::exchange(*pending, nullptr);
        if (done && *holding)
            done(parseSpeakableReply(reply));
    });
}

} // namespace quillmar
