#pragma once

// The real chapter converter: Turndown with its GFM plugin and the book rules
// of convert.js, in one off-screen page of an off-the-record profile that
// refuses every network request.
//
// Main thread only. The page is made on first use. A call the page does not
// answer within the time-out answers none; the page is then thrown away and
// made again for the next call, as it is when its renderer dies (that call
// answers the empty text). Chapter HTML reaches the page only as string
// literals, in pieces, never as script source.
//
// While a chapter converts, the memory its renderer holds is watched: past
// the limit the conversion is stopped, the renderer ended and the call
// answers none, with `lastStop()` telling memory from time. A renderer that
// holds more than three quarters of the limit before a chapter starts (what
// earlier chapters left) is replaced first.

#include "imports/markdown_converter.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;

namespace quillmar {

class WebConverter final : public QObject, public MarkdownConverter {
    Q_OBJECT
public:
    explicit WebConverter(std::chrono::milliseconds timeout = std::chrono::seconds(60), QObject* parent = nullptr);
    ~WebConverter() override;

    // The one converter of the process, made on first use.
    static WebConverter& shared();

    QCoro::Task<std::optional<QString>> markdown(QString html,
                                                 QDeadlineTimer deadline = QDeadlineTimer::Forever) override;

    // Makes the page and evaluates the scripts, so the first chapter does not
    // pay for them.
    QCoro::Task<> prepare();

    // Runs a script in the converter's page (tests replace toMarkdown).
    QCoro::Task<> runForTesting(QString script);

    // The most the page's renderer may hold resident while it converts.
    void setMemoryLimit(qint64 bytes) { m_memoryLimit = bytes; }
    qint64 memoryLimit() const { return m_memoryLimit; }
    static constexpr qint64 DefaultMemoryLimit = qint64(160) * 1024 * 1024;

signals:
    // The page has loaded and been handed the scripts (or was dropped meanwhile).
    void prepared();

private:
    struct Call;
    void dropPage();
    // Drops the page and ends its renderer, which may be busy in a call.
    void endPage();
    // Hands the chapter to the page in pieces, gathered under the script
    // name `pieces`. None when all were taken; else the call's answer: none
    // when stopped for its time or memory, the empty text when the page died.
    QCoro::Task<std::optional<std::optional<QString>>> sendChapter(QString html, QString pieces, QDeadlineTimer deadline);
    void startCall(const std::shared_ptr<Call>& call, const QString& script, std::chrono::milliseconds timeout);

    std::chrono::milliseconds m_timeout;
    qint64 m_memoryLimit = DefaultMemoryLimit;
    QWebEngineProfile* m_profile = nullptr;
    QPointer<QWebEnginePage> m_page;
    bool m_ready = false;
    int m_calls = 0;  // chapters sent and not yet answered
    quint64 m_sent = 0;
    bool m_preparing = false;
};

} // namespace quillmar
