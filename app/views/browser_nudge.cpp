/*
 * Shows a banner whose message depends on a browser name found on a worker thread. A refresh
 * starts a detection; its answer is stored, the text and size are brought up to date, and
 * visibility is decided again from the name and two saved flags. Changes to those flags, the look
 * or the application's state arrive through signals connected in the constructor. Measuring,
 * button placement and painting go through one layout calculation, so they agree for a given
 * message and width.
 */
#include "app/views/browser_nudge.h"

#include "app/default_browser.h"
#include "app/views/shell_windows.h"
#include "list/views/banner_layout.h"
#include "platform/defaults.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"
#include "window/views/list_column.h"
#include "window/views/main_window.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoroFuture>
#include <QCoroTask>


namespace quillmar {
namespace {

constexpr int kTextLines = 2;
const QString kSeen = QStringLiteral("browserSaveSeen");
const QString kClosed = QStringLiteral("browserNudgeClosed");

QFont nudgeFont()
{
    return systemFont(12);
}

// The answer comes back to the main thread; a nudge gone by then takes none.
QCoro::Task<> detectInto(QPointer<BrowserNudge> nudge, std::function<QString()> detect,
                         std::function<void(BrowserNudge&, QString)> apply)
{
    // The call that started this may have returned by the time it resumes, so the parameters are
    // taken by value; references could dangle.
    const QString name = co_await QtConcurrent::run(std::move(detect));
    if (nudge)
        apply(*nudge, name);
}

} // namespace

BrowserNudge::BrowserNudge(std::function<QString()> detect, std::function<void()> showHow, QWidget* parent)
    : QWidget(parent), m_detect(std::move(detect))
{
    m_action = new QToolButton(this);
    m_action->setText(QStringLiteral("Show Me How"));
    m_action->setAutoRaise(true);
    m_action->setFont(nudgeFont());
    m_action->setCursor(Qt::PointingHandCursor);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Don't show this again"));
    m_close->setIconSize(QSize(9, 9));
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_action, &QToolButton::clicked, this, [showHow = std::move(showHow)] {
        if (showHow)
            showHow();
    });
    // The click only saves the flag; hiding the banner is left to the handler for changed settings
    // below.
    connect(m_close, &QToolButton::clicked, this, [] { Defaults::shared().setValue(kClosed, true); });
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString& key) {
        if (key == kSeen || key == kClosed)
            showOrHide();
        else if (key == u"look" || key == u"accent" || key == u"appearance")
            setLook(RowLook::current());
    });
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, [this] { setLook(RowLook::current()); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setLook(RowLook::current());
    // m_browser is still empty, so this hides the banner until a detection has answered.
    showOrHide();
    refresh();
}

void BrowserNudge::refresh()
{
    if (!m_detect)
        return;
    detectInto(this, m_detect, [](BrowserNudge& nudge, QString name) {
        // Stored first, because the tooltip, the height and the visibility below all depend on it.
        nudge.m_browser = std::move(name);
        // Two lines may hold only part of the message; the whole of it is
        // a hover away.
        nudge.setToolTip(nudge.message());
        // The new message may wrap to another number of lines, so the parent layout has to ask for
        // the height again.
        nudge.updateGeometry();
        nudge.update();
        nudge.showOrHide();
        emit nudge.browserAnswered();
    });
}

QString BrowserNudge::message() const
{
    return nudgeMessage(m_browser);
}

bool BrowserNudge::shows() const
{
    const Defaults& defaults = Defaults::shared();
    return !m_browser.isEmpty() && nudgeVisible(defaults.boolean(kSeen), defaults.boolean(kClosed));
}

void BrowserNudge::showOrHide()
{
    const bool visible = shows();
    setVisible(visible);
    // The column's place for the nudge takes no room while it is away. An
    // answer may come before the nudge is in the place's layout.
    if (QWidget* place = parentWidget(); place && place->layout())
        place->setVisible(visible);
}

void BrowserNudge::setLook(const RowLook& look)
{
    m_look = look;
    m_action->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; padding: 0; }")
                                .arg(look.accentColor().name()));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    // The icon is a pixmap drawn in one colour for one pixel ratio, so it has to be made again
    // when the look changes.
    m_close->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark"), 9, look.color(colors::faint), QFont::DemiBold,
                                        devicePixelRatioF())));
    update();
}

// Where the message would not fit whole in its two lines beside both
// buttons, "Show Me How" goes under it.
BannerLayout BrowserNudge::layout(int width) const
{
    const QSize action = m_action->sizeHint();
    // Its words, not its frame, line up with the message's.
    const int inset = (action.width() - m_action->fontMetrics().horizontalAdvance(m_action->text())) / 2;
    // For example, a button 96 wide around words 84 wide has (96 - 84) / 2 = 6 on each side, and
    // that is the inset handed to the layout.
    return BannerLayout(message(), nudgeFont(), width, action, m_close->sizeHint(), kTextLines, kTextLines, inset);
}

QStringList BrowserNudge::shownLines() const
{
    return layout(width()).text.lines();
}

QRect BrowserNudge::textRect() const
{
    return layout(width()).textRect;
}

int BrowserNudge::heightForWidth(int width) const
{
    // Uses the width asked about and not the widget's own, since a parent layout asks while it is
    // still dividing the space.
    return layout(width).height;
}

QSize BrowserNudge::sizeHint() const
{
    // 300 is a nominal width to work out a height from; at another width the height comes from
    // heightForWidth.
    return QSize(300, heightForWidth(300));
}

void BrowserNudge::resizeEvent(QResizeEvent*)
{
    const BannerLayout parts = layout(width());
    m_close->setGeometry(parts.closeRect);
    m_action->setGeometry(parts.actionRect);
}

void BrowserNudge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), m_look.color(colors::rule));
    const BannerLayout parts = layout(width());
    parts.text.draw(painter, parts.textRect.topLeft(), m_look.color(colors::ink));
}

BrowserNudge* placeBrowserNudge(MainWindow& window)
{
    QWidget* place = window.column()->nudgePlace();
    // The layout has to exist before the banner is made: showOrHide, called in the banner's
    // constructor, hides the place only when the place has a layout.
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    // Guarded, so that the click handler gets null instead of a dangling pointer once the window
    // is destroyed.
    QPointer<MainWindow> owner = &window;
    // The desktop's places are read here, on the main thread; the files and
    // xdg-settings on the worker.
    auto* nudge = new BrowserNudge([places = MimeAppsPlaces::current()] { return defaultBrowserKind(places); },
                                   [owner] { showExtensionFoldersAlert(owner); }, place);
    layout->addWidget(nudge);
    return nudge;
}

} // namespace quillmar
