#include "saving/views/browser_view.h"

#include "platform/log.h"
#include "platform/web_profile.h"

#include <QWebEngineHistory>
#include <QWebEnginePage>

namespace quillmar {

namespace {

constexpr int loadLimitMs = 60000;

void refuse(const QUrl& address)
{
    logLine(QStringLiteral("saving"), QStringLiteral("the sign-in browser does not load %1: addresses").arg(address.scheme()));
}

// The browser's page: main-frame navigations to anything but the web are
// refused, and a request for a new window is caught by a page that only
// learns the address and hands it to the model.
class SignInPage final : public QWebEnginePage {
public:
    SignInPage(BrowserModel& model, QObject* parent) : QWebEnginePage(&webProfile(), parent), m_model(model) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && !isBrowsableAddress(url)) {
            refuse(url);
            return false;
        }
        return true;
    }

    QWebEnginePage* createWindow(WebWindowType) override
    {
        // The new window's first navigation names the address; it is loaded
        // here and the catching page goes.
        auto* catcher = new PopupCatcher(m_model, this);
        return catcher;
    }

private:
    class PopupCatcher final : public QWebEnginePage {
    public:
        PopupCatcher(BrowserModel& model, QObject* parent) : QWebEnginePage(&webProfile(), parent), m_model(model) {}

    protected:
        bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
        {
            if (isMainFrame && !m_done) {
                m_done = true;
                m_model.openInPlace(url);
                deleteLater();
            }
            return false;
        }

    private:
        BrowserModel& m_model;
        bool m_done = false;
    };

    BrowserModel& m_model;
};

} // namespace

BrowserView::BrowserView(BrowserModel& model, QWidget* parent) : QWebEngineView(parent), m_model(model)
{
    setPage(new SignInPage(model, this));
    m_loadLimit.setSingleShot(true);
    m_loadLimit.setInterval(loadLimitMs);
    connect(&m_loadLimit, &QTimer::timeout, this, [this] { stop(); });
    connect(this, &QWebEngineView::loadStarted, this, [this] {
        m_loading = true;
        m_loadLimit.start();
        m_model.refresh();
    });
    connect(this, &QWebEngineView::urlChanged, this, [this] { m_model.refresh(); });
    connect(this, &QWebEngineView::loadFinished, this, [this] {
        m_loading = false;
        m_loadLimit.stop();
        m_model.refresh();
    });
    m_model.setPage(this);
    if (m_model.start())
        load(*m_model.start());
}

BrowserView::~BrowserView()
{
    if (m_model.page() == this)
        m_model.setPage(nullptr);
}

bool BrowserView::canGoBack() const
{
    return history()->canGoBack();
}

void BrowserView::load(const QUrl& address)
{
    if (!isBrowsableAddress(address)) {
        refuse(address);
        return;
    }
    QWebEngineView::load(address);
}

} // namespace quillmar
