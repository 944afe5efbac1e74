#pragma once

#include "saving/browser_model.h"
#include "saving/sign_in_request.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace quillmar {

class BrowserView;
class Library;

// The sign-in browser: a window-modal sheet with a real browser in which
// the user signs in to a publication. Save This Page (Ctrl+S) saves the
// article on show. However the sheet closes (Done, the default button,
// Escape or the window's close), it records the start's and the page's
// hosts as signed in, then runs `done`, once.
class SignInSheet final : public QDialog {
    Q_OBJECT
public:
    SignInSheet(const SignInRequest& request, std::function<void()> done, QWidget* parent = nullptr,
                Library* library = nullptr);
    ~SignInSheet() override;

    BrowserModel& model() { return m_model; }
    BrowserView* browser() const { return m_browser; }
    QLineEdit* addressField() const { return m_address; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* doneButton() const { return m_done; }
    QString explanation() const;

    void saveThisPage();
    void finish();
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    BrowserModel m_model;
    std::function<void()> m_doneAction;
    bool m_recorded = false;
    Library* m_library = nullptr;
    QString m_lastHost;
    BrowserView* m_browser = nullptr;
    QToolButton* m_back = nullptr;
    QLineEdit* m_address = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_done = nullptr;
    QLabel* m_explanation = nullptr;
};

// Opens the sign-in browser from anywhere while its owner lives: a
// "quillmar.signInTo" notification whose object is an address becomes a
// request with a new id, no article and that address as start.
class SignInOpener final : public QObject {
    Q_OBJECT
public:
    SignInOpener(std::function<void(const SignInRequest&)> open, QObject* parent,
                 std::function<void()> before = {});

private:
    std::function<void(const SignInRequest&)> m_open;
    std::function<void()> m_before;
};

inline constexpr char signInToNotification[] = "quillmar.signInTo";

} // namespace quillmar
