#pragma once

#include "saving/extracted.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;


namespace quillmar {

// The shared page extractor: one off-screen page on the application's web
// profile that loads an address, lets it settle, and runs the extraction
// script in it. Main thread only.
//
// It serves one extraction at a time. Callers take turns through `busy`,
// which only they set and clear (see extractInTurn in page_source.h); the
// extractor never touches it.
//
// Timeouts: a page settles 1.5 s after its last load finished (2.5 s during
// the sign-in detour); 30 s after the start a watchdog reads the page as it
// stands or gives up; when that last read gets no answer within 10 s the page
// is thrown away, with its renderer, and the extraction fails. Answers that
// arrive after an extraction has finished are ignored.
class Extractor final : public QObject {
    Q_OBJECT
public:
    static Extractor& shared();
    ~Extractor() override;

    // The turn flag. Read and written by callers only.
    bool busy = false;

    using Completion = std::function<void(ExtractResult)>;

    // Starts extracting `address`; `done` is called exactly once. Only one
    // extraction may be in flight: hold the turn around the call.
    void extract(const QUrl& address, Completion done);
    // The same, awaited.
    QCoro::Task<ExtractResult> extract(const QUrl& address);

    // Runs the extraction script in a page that already shows something (the
    // sign-in browser's) and answers its record. Uses nothing of the shared
    // extractor and needs no turn. Gives up after the watchdog's time when the
    // page never answers; a page destroyed meanwhile reads as empty.
    static QCoro::Task<ExtractResult> extractShownPage(QWebEnginePage* page);

    struct Timings {
        int settleMs = 1500;
        int bridgeSettleMs = 2500;
        int watchdogMs = 30000;
        int unansweredScriptMs = 10000;
    };
    // Tests and benchmarks only: shorter waits. The product keeps the defaults.
    void setTimingsForTesting(const Timings& timings);
    void forgetBridgedForTesting();
    // Tests only: evaluate `script` instead of the bundle's page scripts
    // (guarded the same way); the empty text goes back to the bundle's.
    void setPageScriptsForTesting(const QString& script);
    QWebEnginePage* pageForTesting() const { return m_page; }

private:
    enum class Stage { Article, Bridging, Back };

    Extractor();
    void makePage();
    void discardPage();

    bool waiting() const { return bool(m_continuation); }
    void load(const QUrl& address);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void downloadRequested(QWebEngineDownloadRequest* download);
    void statusFailure(int status);
    void pageLoaded();
    void loadFailed(const QString& text);
    void settled();
    void askForSignInLink(std::function<void(const QVariant&)> then);
    void foundSignInLink(const QVariant& answer, const QString& host);
    void bridge(bool signedIn, const QString& host, const QUrl& link);
    void cameBack(const QVariant& answer);
    void runScript();
    void watchdog();
    void finish(ExtractResult result);

    QPointer<QWebEnginePage> m_page;
    Completion m_continuation;
    QTimer m_settle;
    QTimer m_watchdog;
    QTimer m_unanswered;
    Stage m_stage = Stage::Article;
    std::optional<QUrl> m_target;
    QSet<QString> m_bridged;
    QString m_scriptForTesting;
    // Bumped at each extraction and each new page, so answers meant for an
    // earlier one are recognised and dropped.
    quint64 m_serial = 0;
    Timings m_timings;
};

} // namespace quillmar
