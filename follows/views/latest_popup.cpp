/*
 * Shows the latest items of one feed in a popup beside a given rectangle. LatestView loads the
 * items and decides on clicks and marks; each change of it or of the library makes the popup
 * rebuild its body and then place itself again, because new content means a new height. The body
 * is a spinner, a message or a scrolling list with an optional hint. Rows are replaced at every
 * rebuild, so anything that must last, such as an open menu, belongs to the popup.
 */
#include "follows/views/latest_popup.h"

#include "follows/state/follows.h"
#include "follows/views/follow_look.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"
#include "saving/save_link.h"
#include "saving/signed_in.h"
#include "store/library.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace quillmar {

namespace {

constexpr DynamicColor popupBackground{{"E6E7EA", "1C1612"}, HexPair{"FFFFFF", "272019"}};

void colorPopupText(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QProgressBar* spinner(QWidget* parent, int size)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(size, size);
    return bar;
}

// One item: the whole row is the button.
// One item: the whole row is the button. Its menu belongs to the popup:
// rows are made again on every change of the library, also while a menu
// is open.
class LatestRow final : public QWidget {
public:
    using MenuRequest = std::function<void(const FeedItem&, const QPoint&)>;

    // Reads the item's mark once, while building. A row never updates itself: a new mark shows
    // when the popup makes its rows again. Colours are resolved against the parent passed in,
    // which is the popup.
    LatestRow(LatestView& view, const FeedItem& item, MenuRequest menu, QWidget* parent)
        : QWidget(parent), m_view(view), m_item(item), m_menu(std::move(menu))
    {
        const LatestMark mark = view.mark(item);
        const bool saved = mark == LatestMark::saved;
        setObjectName(QStringLiteral("latestRow"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = plainLabel(item.title, this);
        title->setWordWrap(true);
        title->setFont(serifFont(14, saved ? QFont::Normal : QFont::Medium));
        colorPopupText(title, colorFor(*parent, saved ? colors::dim : colors::ink));
        texts->addWidget(title);
        if (item.date) {
            QLabel* date = plainLabel(latestDate(*item.date), this);
            date->setFont(systemFont(12));
            colorPopupText(date, colorFor(*parent, colors::faint));
            texts->addWidget(date);
        }
        row->addLayout(texts, 1);
        row->addSpacing(6);
        // Stays null for a mark other than the three below, and the row then gets no sign at its
        // right edge.
        QWidget* shown = nullptr;
        if (mark == LatestMark::saved) {
            auto* check = new QLabel(this);
            check->setPixmap(symbolPixmap(QStringLiteral("checkmark"), 11, accentFor(*parent), QFont::DemiBold));
            shown = check;
        } else if (mark == LatestMark::saving) {
            shown = spinner(this, 12);
        } else if (mark == LatestMark::asked) {
            auto* asked = new QLabel(this);
            asked->setPixmap(
                symbolPixmap(QStringLiteral("exclamationmark"), 11, colorFor(*parent, colors::faint), QFont::DemiBold));
            shown = asked;
        }
        if (shown) {
            // Only the three marks above set a widget, so what is neither saved nor saving here is
            // asked.
            shown->setObjectName(mark == LatestMark::saved    ? QStringLiteral("saved")
                                 : mark == LatestMark::saving ? QStringLiteral("saving")
                                                              : QStringLiteral("asked"));
            row->addWidget(shown, 0, Qt::AlignTop);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // As with a button, letting go outside the row cancels the click. The right button is left
        // to contextMenuEvent.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_view.click(m_item);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        m_menu(m_item, event->globalPos());
        // Accepted so that the event does not travel on to the widgets around the row.
        event->accept();
    }

private:
    LatestView& m_view;
    FeedItem m_item;
    MenuRequest m_menu;
};

} // namespace

// The signals are connected before load() starts, so no result is missed however soon it comes.
// The refresh before it puts something in the body for the meantime; it places nothing, as no
// anchor is known yet.
LatestPopup::LatestPopup(const QString& name, const QUrl& source, Library& library, LatestServices services,
                         QWidget* parent)
    : QFrame(parent, Qt::Popup), m_library(library), m_view(name, source, library, std::move(services))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(Width);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_heading = plainLabel(QStringLiteral("Latest from ") + name, this, Width - 32);
    m_heading->setContentsMargins(16, 14, 16, 8);
    m_heading->setFont(systemFont(12.5, QFont::Medium));
    layout->addWidget(m_heading);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    layout->addWidget(m_body);

    connect(&m_view, &LatestView::changed, this, &LatestPopup::refresh);
    connect(&m_view, &LatestView::closeRequested, this, &QWidget::close);
    connect(&library, &Library::changed, this, &LatestPopup::refresh);
    refresh();
    m_view.load();
}

LatestServices LatestPopup::services(Library& library)
{
    LatestServices services = LatestServices::network();
    // Replaces only the save of the network services. The task finishes when saveLink does and
    // drops its result, so the caller learns that the save is over but not how it went. The
    // library is held by reference and must outlive the save.
    services.save = [&library](QUrl url) -> QCoro::Task<> {
        auto task = saveLink(library, std::move(url), false, std::nullopt);
        co_await task;
    };
    return services;
}

LatestPopup* LatestPopup::open(const QString& name, const QUrl& source, Library& library, QWidget* anchor)
{
    // The anchor's corner is turned into screen coordinates, which placing needs. The anchor also
    // becomes the popup's parent, so destroying it destroys the popup.
    return openAt(name, source, library, anchor,
                  anchor ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()) : QRect());
}

LatestPopup* LatestPopup::openAt(const QString& name, const QUrl& source, Library& library, QWidget* parent,
                                 const QRect& anchor)
{
    auto* popup = new LatestPopup(name, source, library, services(library), parent);
    // Placed before it is shown, so it does not appear somewhere else first. The popup deletes
    // itself on closing, so callers should not keep the plain pointer past that.
    popup->placeBy(anchor);
    popup->show();
    return popup;
}

// Prefers the room below the anchor, goes above when only that side fits or has more room, and
// otherwise cuts the height to the room there is. On a screen 1000 by 800, an anchor at 100,700 of
// 80 by 20 leaves 80 below and 700 above: a popup of 300 by 400 goes to 100,300 uncut, while one
// 900 tall is cut to 700 and starts at 0. A height smaller than asked tells the caller to shrink
// its content.
QRect latestPopupPlace(const QSize& size, const QRect& anchor, const QRect& free)
{
    // QRect's bottom() is its last row: the room below starts one further.
    const int below = free.bottom() - anchor.bottom();
    const int above = anchor.top() - free.top();
    int height = size.height();
    int top = anchor.bottom() + 1;
    if (height > below) {
        if (height <= above || above > below) {
            height = std::min(height, above);
            top = anchor.top() - height;
        } else {
            height = below;
        }
    }
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp
    // requires, so a popup wider than the screen lines up with its left edge.
    const int left = std::clamp(anchor.left(), free.left(), std::max(free.left(), free.right() + 1 - size.width()));
    return QRect(left, top, size.width(), height);
}

void LatestPopup::placeBy(const QRect& anchor)
{
    // Kept so that later refreshes can place the popup again by the same rectangle.
    m_anchor = anchor;
    place();
}

void LatestPopup::place()
{
    if (!m_anchor)
        return;
    // Starts from the full list height again, since an earlier placing may have cut it and there
    // may be more room now.
    if (m_scroll)
        m_scroll->setFixedHeight(m_view.listHeight());
    // The body was just built again: on a popup already shown its new
    // parts would show, and count in its size, only on the event loop's
    // next turn.
    for (int i = 0; i < m_bodyLayout->count(); ++i) {
        QWidget* part = m_bodyLayout->itemAt(i)->widget();
        if (part && !part->testAttribute(Qt::WA_WState_ExplicitShowHide))
            part->show();
    }
    // Makes the layouts drop their remembered sizes before measuring. The wrapped labels are
    // taller the narrower they are, so the height is asked for at the popup's fixed width where
    // the layout supports that.
    const auto laidOutHeight = [this] {
        m_body->updateGeometry();
        layout()->activate();
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(Width)
                                             : layout()->totalSizeHint().height();
    };
    // Null when the anchor's centre lies on no screen; the popup's own screen is used then, and
    // failing that a rectangle just large enough for the popup.
    const QScreen* on = QGuiApplication::screenAt(m_anchor->center());
    if (!on)
        on = screen();
    const int natural = laidOutHeight();
    const QRect free = on ? on->availableGeometry() : QRect(0, 0, Width, natural);
    QRect place = latestPopupPlace(QSize(Width, natural), *m_anchor, free);
    // Too tall for either side: the list gives up the rows that do not fit
    // and scrolls; the heading and the hint stay.
    if (m_scroll && place.height() < natural) {
        // The list alone takes the loss, down to the height of one row: with 600 wanted, 480
        // granted and a list of 400, it becomes 280. The popup is then measured and placed again
        // with the shorter list.
        m_scroll->setFixedHeight(std::max(latestListHeight(1), m_view.listHeight() - (natural - place.height())));
        place = latestPopupPlace(QSize(Width, laidOutHeight()), *m_anchor, free);
    }
    setGeometry(place);
}

void LatestPopup::showMenu(const FeedItem& item, const QPoint& at)
{
    // Not run in an event loop of its own and not a child of the row: a
    // save finishing while the menu is open rebuilds the rows, and nothing
    // the menu or its actions use goes with them. The actions hold the item
    // itself, and ask again when chosen.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("latestMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QUrl url = item.url;
    // Only web addresses are offered to the browser, since the address comes from the feed and
    // openUrl would pass other schemes to whatever program handles them.
    if (url.scheme() == u"http" || url.scheme() == u"https")
        menu->addAction(QStringLiteral("Open in Browser"), [url] { QDesktopServices::openUrl(url); });
    if (m_view.offersNotForMe(item)) {
        menu->addAction(QStringLiteral("Not for Me"), [this, item] {
            if (m_view.offersNotForMe(item))
                m_view.notForMe(item);
        });
    }
    // A menu that never opens never closes either, so its delete-on-close attribute would not free
    // it.
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(at);
}

// The height on screen, which may be less than the view's own listHeight() after place() has cut
// it; 0 while a spinner or a message is shown.
int LatestPopup::listHeight() const
{
    return m_scroll ? m_scroll->height() : 0;
}

void LatestPopup::refresh()
{
    rebuild();
    place();
}

// Clears the body and fills it for the view's present state: still looking, nothing found, or a
// list. place() must follow, as the new parts are neither shown nor measured here.
void LatestPopup::rebuild()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colorFor(*this, popupBackground));
    setPalette(palette);
    colorPopupText(m_heading, colorFor(*this, colors::dim));

    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        // A spacer item has no widget, hence the test. Widgets are deleted later and not at once,
        // because a refresh may be set off from a row's own click, whose handler must still be
        // able to return.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The old list is about to be deleted, and place() and listHeight() take a null here to mean
    // that no list is shown.
    m_scroll = nullptr;
    if (!m_view.looked()) {
        auto* holder = new QWidget(m_body);
        auto* centre = new QHBoxLayout(holder);
        centre->setContentsMargins(0, 26, 0, 26);
        centre->addWidget(spinner(holder, 16), 0, Qt::AlignCenter);
        m_bodyLayout->addWidget(holder);
        return;
    }
    // A look that brought no list and one that brought an empty list end in the same message;
    // tooFast() goes along to choose its wording.
    if (!m_view.items() || m_view.items()->isEmpty()) {
        QLabel* message = plainLabel(latestEmptyText(m_view.name(), m_view.tooFast()), m_body);
        message->setWordWrap(true);
        message->setFont(systemFont(13));
        message->setContentsMargins(16, 0, 16, 18);
        colorPopupText(message, colorFor(*this, colors::dim));
        m_bodyLayout->addWidget(message);
        return;
    }
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("latestList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(m_view.listHeight());
    auto* rows = new QWidget(m_scroll);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    // The popup is passed as parent for its colours; adding the row to the layout then moves it
    // under the scrolled widget. The menu callback leads back to the popup, so it does not depend
    // on the row after the call.
    for (const FeedItem& item : m_view.rows())
        rowsLayout->addWidget(new LatestRow(
            m_view, item, [this](const FeedItem& shown, const QPoint& at) { showMenu(shown, at); }, this));
    // Takes up any spare height, so that a few rows stay at the top instead of spreading out.
    rowsLayout->addStretch(1);
    m_scroll->setWidget(rows);
    m_bodyLayout->addWidget(m_scroll);

    // Someone signed in needs no hint, and a little space closes the list instead.
    if (isSignedIn(m_view.source())) {
        m_bodyLayout->addSpacing(10);
    } else {
        QLabel* hint =
            plainLabel(QStringLiteral("Sign in to this publication here and its paywalled articles save in full."), m_body);
        hint->setWordWrap(true);
        hint->setFont(systemFont(11.5));
        hint->setContentsMargins(16, 8, 16, 14);
        colorPopupText(hint, colorFor(*this, colors::faint));
        m_bodyLayout->addWidget(hint);
    }
}

} // namespace quillmar
