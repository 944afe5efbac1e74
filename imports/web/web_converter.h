#pragma once

// The real chapter converter: Turndown with its GFM plugin and the book rules
// of convert.js, in one off-screen page of an off-the-record profile that
// refuses every network request.
//
// Main thread only. The page is made on first use. A call the page does not
// answer within the time-out answers none; the page is then thrown away and
// made again for the next call, as it is when its renderer dies (that call
// answers the empty text). Chapter HTML reaches the page only as a JSON string
// argument, never as script source.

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

signals:
    // The page has loaded and been handed the scripts (or was dropped meanwhile).
    void prepared();

private:
    struct Call;
    void dropPage();
    void startCall(const std::shared_ptr<Call>& call, const QString& script, std::chrono::milliseconds timeout);

    std::chrono::milliseconds m_timeout;
    QWebEngineProfile* m_profile = nullptr;
    QPointer<QWebEnginePage> m_page;
    bool m_ready = false;
    bool m_preparing = false;
};

} // namespace quillmar
