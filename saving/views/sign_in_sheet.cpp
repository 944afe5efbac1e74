/*
 * Builds the sign-in window around a browser view and keeps its controls in step with the browser
 * model. The view reports page changes to the model, the model emits changed, and follow() redraws
 * the controls from the model's state. User actions go the other way, to the view, the model or
 * the free saveThisPage function. Every way of closing passes through done(), which records the
 * hosts. A separate opener turns notifications into requests for such a window.
 */
#include "saving/views/sign_in_sheet.h"

#include "platform/look/fonts.h"
#include "platform/notification_center.h"
#include "saving/sign_in_save.h"
#include "saving/signed_in.h"
#include "saving/views/browser_view.h"
#include "store/library.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

const QString explanationText = QStringLiteral(
    "Sign in on this page as you would in a browser. Your password goes to the publication, not to Quillmar. "
    "Then open any article and choose Save This Page, or press Done: from now on its articles save in full on "
    "this device, however they are added.");

} // namespace

SignInSheet::SignInSheet(const SignInRequest& request, std::function<void()> done, QWidget* parent, Library* library)
    : QDialog(parent), m_model(request.start), m_doneAction(std::move(done)), m_library(library)
{
    setWindowModality(Qt::WindowModal);
    setMinimumSize(760, 620);
    resize(920, 760);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(14, 12, 14, 8);
    controls->setSpacing(10);
    m_back = new QToolButton(this);
    m_back->setAutoRaise(true);
    m_back->setArrowType(Qt::LeftArrow);
    m_back->setToolTip(QStringLiteral("Back"));
    // The hidden button keeps its space, so the address field does not shift when going back
    // becomes possible.
    QSizePolicy keep = m_back->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_back->setSizePolicy(keep);
    m_address = new QLineEdit(this);
    m_address->setPlaceholderText(QStringLiteral("The publication's address, such as theatlantic.com"));
    m_address->setText(request.start ? request.start->host() : QString());
    m_address->installEventFilter(this);
    m_progress = new QProgressBar(this);
    // An empty range makes the bar a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setFixedWidth(60);
    m_progress->setTextVisible(false);
    m_save = new QPushButton(QStringLiteral("Save This Page"), this);
    // Push buttons in a dialog are auto-default; with focus, this one would take Return away from
    // Done.
    m_save->setAutoDefault(false);
    m_save->setToolTip(QStringLiteral("Save This Page (Ctrl+S)"));
    auto* saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // The shortcut belongs to the sheet and fires whatever state the button is in, so it checks
    // for itself that there is something to save and no save is running or finished.
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (m_save->isVisible() && m_save->isEnabled())
            saveThisPage();
    });
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    controls->addWidget(m_back);
    controls->addWidget(m_address, 1);
    controls->addWidget(m_progress);
    controls->addWidget(m_save);
    controls->addWidget(m_done);
    column->addLayout(controls);

    m_explanation = new QLabel(this);
    m_explanation->setTextFormat(Qt::PlainText); // failure texts come from pages
    m_explanation->setWordWrap(true);
    m_explanation->setFont(systemFont(11.5));
    m_explanation->setForegroundRole(QPalette::PlaceholderText);
    m_explanation->setContentsMargins(16, 0, 16, 10);
    column->addWidget(m_explanation);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    // The view registers itself with the model and may start loading at once, before changed is
    // connected. The follow() call at the end of the constructor picks up whatever happened in
    // between.
    m_browser = new BrowserView(m_model, this);
    column->addWidget(m_browser, 1);

    connect(m_back, &QToolButton::clicked, m_browser, &QWebEngineView::back);
    connect(m_save, &QPushButton::clicked, this, &SignInSheet::saveThisPage);
    connect(m_done, &QPushButton::clicked, this, &SignInSheet::finish);
    connect(&m_model, &BrowserModel::changed, this, &SignInSheet::follow);
    follow();
}

QString SignInSheet::explanation() const
{
    return m_explanation->text();
}

// Derives every control from the model's present state, so it can run any number of times and in
// any order of events.
void SignInSheet::follow()
{
    const bool back = m_model.canGoBack();
    // Without a page to go back to the button keeps its place but shows nothing.
    m_back->setEnabled(back);
    m_back->setVisible(back);
    m_progress->setVisible(m_model.loading());
    const std::optional<SaveState>& saving = m_model.saving();
    using Kind = SaveState::Kind;
    m_save->setVisible(m_model.piece().has_value());
    m_save->setText(saving && saving->kind == Kind::working ? QStringLiteral("Saving\u2026")
                    : saving && saving->kind == Kind::saved ? QStringLiteral("Saved")
                                                             : QStringLiteral("Save This Page"));
    // Saving is possible before the first attempt and again after a failure; while working or once
    // saved the button is disabled, which prevents a second save of the same state.
    m_save->setEnabled(!saving || saving->kind == Kind::failed);
    m_explanation->setText(saving && saving->kind == Kind::failed ? saving->text : explanationText);
    // The field is rewritten only when the host differs from the last one shown. The model changes
    // several times during a load, and rewriting each time would wipe out an address being typed.
    if (!m_model.host().isEmpty() && m_model.host() != m_lastHost) {
        m_lastHost = m_model.host();
        m_address->setText(m_lastHost);
    }
}

void SignInSheet::saveThisPage()
{
    // A library passed to the constructor wins over the shared one; with neither, the request is
    // dropped silently.
    Library* library = m_library ? m_library : Library::shared();
    if (!library)
        return;
    // The qualification is needed: inside the class the plain name finds this member function,
    // which hides the free one.
    quillmar::saveThisPage(m_model, m_browser->page(), *library);
}

SignInSheet::~SignInSheet()
{
    // The browser holds the model by reference: it goes first, while the
    // model is whole, and nothing it says on the way reaches this sheet.
    disconnect(&m_model, nullptr, this, nullptr);
    // Left to Qt, the child view would be deleted by the base class destructor, after m_model is
    // gone, and the view's own destructor still calls the model.
    delete m_browser;
    m_browser = nullptr;
}

void SignInSheet::finish()
{
    accept();
}

// Accepting and rejecting a QDialog both end here, so Escape and the window's close record the
// hosts just as Done does. m_recorded is set before anything else runs, so a second call, even one
// made from inside the action, only reaches the base class. The hosts are marked first, so the
// action already finds them recorded.
void SignInSheet::done(int result)
{
    if (!m_recorded) {
        m_recorded = true;
        markSignedIn(m_model.doneHosts());
        if (m_doneAction)
            m_doneAction();
    }
    QDialog::done(result);
}

bool SignInSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the address field loads the address; it must not reach the
    // dialog, which would press Done.
    if (watched == m_address && event->type() == QEvent::KeyPress) {
        // Key_Return is the main key and Key_Enter the one on the keypad; both must be caught.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_model.go(m_address->text());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

SignInOpener::SignInOpener(std::function<void(const SignInRequest&)> open, QObject* parent,
                           std::function<void()> before)
    : QObject(parent), m_open(std::move(open)), m_before(std::move(before))
{
    // Passes this as the observer. The before hook runs ahead of the request being made, so it is
    // finished by the time the open function is called.
    NotificationCenter::shared().observe(QString::fromLatin1(signInToNotification), this,
                                         [this](const QVariant& object, const QVariantMap&) {
                                             if (m_before)
                                                 m_before();
                                             SignInRequest request;
                                             request.id = QUuid::createUuid();
                                             // An object of another type leaves start unset; a
                                             // sheet made from that request begins with an empty
                                             // address field.
                                             if (object.typeId() == QMetaType::QUrl)
                                                 request.start = object.toUrl();
                                             if (m_open)
                                                 m_open(request);
                                         });
}

} // namespace quillmar
