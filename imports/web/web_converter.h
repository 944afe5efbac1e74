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
// While a chapter converts, the memory its renderer holds and the processor
// time it spends are watched: past the memory limit, or past the call's
// `workUntil` of `workTime()` (the processor time of every renderer the
// converter has had), the conversion is stopped, the renderer ended and the
// call answers none, with `lastStop()` telling memory, work and time apart.
// A call given `workUntil` counts its time-out in work as well: a machine
// kept busy by other programs makes it slower and never stops it. Such a
// call is stopped for its time once the renderer has worked the time-out
// through in it, or has for as long neither worked nor stood waiting for a
// processor (it hangs).
// A renderer that holds more than three quarters of the memory limit before
// a chapter starts (what earlier chapters left) is replaced first.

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

    QCoro::Task<std::optional<QString>> markdown(QString html, QDeadlineTimer deadline = QDeadlineTimer::Forever,
                                                 std::optional<std::chrono::milliseconds> workUntil = {}) override;
    std::optional<std::chrono::milliseconds> workTime() override;

    // Makes the page and evaluates the scripts, so the first chapter does not
    // pay for them.
    QCoro::Task<> prepare();

    // Runs a script in the converter's page (tests replace toMarkdown).
    QCoro::Task<> runForTesting(QString script);

    // The most the page's renderer may hold resident while it converts.
    void setMemoryLimit(qint64 bytes) { m_memoryLimit = bytes; }
    qint64 memoryLimit() const { return m_memoryLimit; }
    static constexpr qint64 DefaultMemoryLimit = qint64(160) * 1024 * 1024;

    // The process of the page's renderer; 0 when there is none.
    qint64 rendererPid() const;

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
    // when stopped for its time, memory or work, the empty text when the page
    // died.
    QCoro::Task<std::optional<std::optional<QString>>> sendChapter(QString html, QString pieces, QDeadlineTimer deadline,
                                                                   std::optional<std::chrono::milliseconds> workUntil,
                                                                   std::optional<std::chrono::milliseconds> workCap);
    // A call ends, answering none, at `end` in passing time; past
    // `workUntil` of work; past `workCap` of work, or after the time-out
    // in which the renderer neither worked nor waited for a processor,
    // when that is given.
    void startCall(const std::shared_ptr<Call>& call, const QString& script, QDeadlineTimer end,
                   std::optional<std::chrono::milliseconds> workUntil, std::optional<std::chrono::milliseconds> workCap);
    // Reads the processor time of the page's renderer into m_rendererWork.
    void sampleWork();

    std::chrono::milliseconds m_timeout;
    qint64 m_memoryLimit = DefaultMemoryLimit;
    QWebEngineProfile* m_profile = nullptr;
    QPointer<QWebEnginePage> m_page;
    bool m_ready = false;
    int m_calls = 0;  // chapters sent and not yet answered
    quint64 m_sent = 0;
    bool m_preparing = false;
    // Processor time of the renderers ended so far, and of the current one
    // (process m_workPid) when last read.
    std::chrono::milliseconds m_workBefore{0};
    std::chrono::milliseconds m_rendererWork{0};
    qint64 m_workPid = 0;
};

} // namespace quillmar
