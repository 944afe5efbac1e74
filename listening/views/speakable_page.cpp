/*
 * Loads the reader page in a web page without a view and runs a script in it to split an article
 * into blocks of text. The constructor starts the load, and the page's "ready" message arrives
 * over the web channel. A call waits for that message, runs its script and waits for the answer,
 * both passed on as signals of one shared relay object. Calls must not overlap, since an answer
 * doesn't say which script it belongs to.
 */
#include "listening/views/speakable_page.h"

#include "platform/log.h"
#include "platform/resources.h"
#include "reader/speakable.h"
#include "reader/views/reader_message_port.h"
#include "reader/views/reader_web_page.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>

#include <qcoro/qcorosignal.h>

namespace quillmar {
namespace {

// Carries the page's ready message and each script's answer to whoever awaits.
class PageSignals final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void ready();
    void answered(const QVariant& value);
};

} // namespace

SpeakablePage::SpeakablePage(int limitMs) : m_limitMs(limitMs)
{
    m_signals = new PageSignals;
    m_profile = new QWebEngineProfile;
    m_page = new ReaderWebPage(m_profile, nullptr);
    m_page->setResourceFolder(resourceFolder());
    applyReaderPageSettings(m_page->settings(), false);
    auto* channel = new QWebChannel(m_page);
    auto* relay = static_cast<PageSignals*>(m_signals);
    channel->registerObject(QStringLiteral("reader"), new ReaderMessagePort(
                                                          [this, relay](const QString& message) {
                                                              // Text that isn't a JSON object parses to an empty
                                                              // one, so it has no type and is ignored.
                                                              const QJsonObject body = QJsonDocument::fromJson(message.toUtf8()).object();
                                                              if (body.value(QStringLiteral("type")).toString() == u"ready") {
                                                                  // Kept as a flag too, because a call that starts
                                                                  // after the signal would otherwise wait for it in
                                                                  // vain.
                                                                  m_ready = true;
                                                                  emit relay->ready();
                                                              }
                                                          },
                                                          channel));
    m_page->setWebChannel(channel);
    // Loaded last, so the channel is in place before the page's scripts look for it.
    m_page->load(QUrl::fromLocalFile(resourcePath(QStringLiteral("web/reader.html"))));
}

SpeakablePage::~SpeakablePage()
{
    // The page must go before its profile.
    delete m_page.data();
    delete m_profile;
    // Goes after the page, whose message handler holds a raw pointer to it. Deleting it also
    // clears `alive` in a waiting call.
    delete m_signals;
}

// Each of the two waits has the full limit: with 5000 ms, a first call can take about 10000 ms.
QCoro::Task<QStringList> SpeakablePage::blocksOf(Article article)
{
    auto* relay = static_cast<PageSignals*>(m_signals);
    QPointer<PageSignals> alive(relay);
    if (!m_ready) {
        const auto said = co_await qCoro(relay, &PageSignals::ready, std::chrono::milliseconds(m_limitMs));
        // This object may be destroyed during a wait, so no member is read before this check.
        if (!alive)
            co_return {};
        if (!said.has_value() && !m_ready) {
            logLine(QStringLiteral("audio"), QStringLiteral("the reader page did not get ready"));
            m_failed = true;
            co_return {};
        }
    }
    if (!m_page)
        co_return {};
    m_page->runJavaScript(speakableScript(article), [alive](const QVariant& value) {
        if (alive)
            emit alive->answered(value);
    });
    const auto answer = co_await qCoro(relay, &PageSignals::answered, std::chrono::milliseconds(m_limitMs));
    if (!alive)
        co_return {};
    if (!answer.has_value()) {
        logLine(QStringLiteral("audio"), QStringLiteral("the reader page gave no blocks in time"));
        // Tells a timeout from an article without blocks, as both return an empty list.
        m_failed = true;
        co_return {};
    }
    co_return parseSpeakableReply(*answer).blocks;
}

} // namespace quillmar

#include "speakable_page.moc"
