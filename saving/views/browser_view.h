#pragma once

#include "saving/browser_model.h"

#include <QTimer>
#include <QWebEngineView>

namespace quillmar {

// The sign-in browser's web view, on the application's web profile, so the
// cookies of a sign-in serve every later save. It loads only web pages; a
// page's new window opens in place; a load is stopped after 60 s. It keeps
// its model up to date at each load start, address change and load end.
// Main thread; the model must outlive the view.
class BrowserView final : public QWebEngineView, public BrowserPage {
    Q_OBJECT
public:
    explicit BrowserView(BrowserModel& model, QWidget* parent = nullptr);
    ~BrowserView() override;

    QUrl url() const override { return QWebEngineView::url(); }
    bool canGoBack() const override;
    bool isLoading() const override { return m_loading; }
    void load(const QUrl& address) override;

private:
    BrowserModel& m_model;
    bool m_loading = false;
    QTimer m_loadLimit;
};

} // namespace quillmar
