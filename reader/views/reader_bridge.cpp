#include "reader/views/reader_bridge.h"

#include "reader/reader_page.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace quillmar {

ReaderBridge& ReaderBridge::shared()
{
    static ReaderBridge* bridge = new ReaderBridge; // kept for the process's life
    return *bridge;
}

void ReaderBridge::setWebView(QWebEngineView* view)
{
    m_webView = view;
}

void ReaderBridge::evaluate(const QString& script)
{
    if (m_webView && m_webView->page())
        m_webView->page()->runJavaScript(script);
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
    if (!m_webView || !m_webView->page()) {
        completion({});
        return;
    }
    // The page may die before it answers; the engine may then call back late
    // or not at all. The shared guard keeps the completion to one run.
    auto pending = std::make_shared<std::function<void(const SpeakableBlocks&)>>(std::move(completion));
    m_webView->page()->runJavaScript(call::speakable(), [pending](const QVariant& reply) {
        if (!*pending)
            return;
        auto done = std::move(*pending);
        *pending = nullptr;
        done(parseSpeakableReply(reply));
    });
}

} // namespace quillmar
