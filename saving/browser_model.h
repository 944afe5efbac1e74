#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// What the sign-in browser's model needs of its page; the web view provides
// it, tests a fake.
class BrowserPage {
public:
    virtual ~BrowserPage() = default;
    virtual QUrl url() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool isLoading() const = 0;
    virtual void load(const QUrl& address) = 0;
};

// The address a typed text loads: blanks and tabs trimmed, "https://" put in
// front when it holds no "://". None for an empty text, one that does not
// parse, or a scheme other than http and https.
std::optional<QUrl> typedAddress(const QString& text);

// The sign-in browser loads web pages only.
bool isBrowsableAddress(const QUrl& address);

// The address itself when it looks like an article page: http(s) with a path
// longer than 12 characters that holds "-".
std::optional<QUrl> articlePageURL(const QUrl& address);

// Where "Save This Page" stands.
struct SaveState {
    enum class Kind { saved, failed, working };
    Kind kind = Kind::working;
    QUrl url;     // saved
    QString text; // failed

    static SaveState saved(const QUrl& url) { return {Kind::saved, url, {}}; }
    static SaveState failed(const QString& text) { return {Kind::failed, {}, text}; }
    static SaveState working() { return {}; }
    bool operator==(const SaveState&) const = default;
};

// The state of the sign-in browser: the page's host, whether it can go back
// or is loading, the article page on show and the saving state. Main thread.
class BrowserModel final : public QObject {
    Q_OBJECT
public:
    explicit BrowserModel(std::optional<QUrl> start, QObject* parent = nullptr);

    const std::optional<QUrl>& start() const { return m_start; }
    // The page the model follows; none once it has gone.
    void setPage(BrowserPage* page) { m_page = page; }
    BrowserPage* page() const { return m_page; }

    const QString& host() const { return m_host; }
    bool canGoBack() const { return m_canGoBack; }
    bool loading() const { return m_loading; }
    const std::optional<QUrl>& piece() const { return m_piece; }
    const std::optional<SaveState>& saving() const { return m_saving; }

    // The address field was submitted.
    void go(const QString& text);
    // A page asked for a new window: it loads here instead.
    void openInPlace(const QUrl& address);
    // At each navigation event: the load's start, its address, its end.
    void refresh();

    // Save This Page: the address noted and `working`, or none when there is
    // no page or address to save.
    std::optional<QUrl> beginSaving();
    void finishSaving(const SaveState& state);

    // The hosts Done marks as signed in: the start's, then the page's.
    QList<std::optional<QString>> doneHosts() const;

signals:
    void changed();

private:
    void loadAddress(const QUrl& address);

    std::optional<QUrl> m_start;
    BrowserPage* m_page = nullptr;
    QString m_host;
    bool m_canGoBack = false;
    bool m_loading = false;
    std::optional<QUrl> m_piece;
    std::optional<SaveState> m_saving;
};

} // namespace quillmar
