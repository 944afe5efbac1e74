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

void ReaderBridge::setWebView(QWebEngineView* view, QWebEnginePage* page, std::function<void(const QString&)> receive)
{
    if (m_holding)
        *m_holding = false;
    m_webView = view;
    m_page = view ? page : nullptr;
    m_receive = m_page ? std::move(receive) : nullptr;
    m_holding = m_page ? std::make_shared<bool>(true) : nullptr;
}

void ReaderBridge::release(const QWebEngineView* view)
{
    if (view && m_webView == view) {
        setWebView(nullptr, nullptr);
        emit released();
    }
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

void ReaderBridge::keepTypedNote(std::function<void()> done)
{
    if (!m_page) {
        if (done)
            done();
        return;
    }
    // The answer carries the note itself: the page's own message about it
    // travels on another channel and may come after the quit it waits for.
    auto pending = std::make_shared<std::function<void()>>(std::move(done));
    connect(this, &ReaderBridge::released, this, [pending] {
        if (auto finish = std::exchange(*pending, nullptr))
            finish();
    }, Qt::SingleShotConnection);
    m_page->runJavaScript(call::keepTypedNote(), [this, pending, holding = m_holding](const QVariant& reply) {
        if (!*pending)
            return;
        // The messages that carry the note and a place still due to be
        // reported.
        if (*holding && m_receive) {
            const QVariantList messages = reply.toList();
            for (const QVariant& message : messages)
                if (message.typeId() == QMetaType::QString && m_receive)
                    m_receive(message.toString());
        }
        if (auto finish = std::exchange(*pending, nullptr))
            finish();
    });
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
