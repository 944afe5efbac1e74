/*
 * Builds the window for following sites and fills it from a FollowingView, which supplies the
 * address, the note and the lists. Typing and clicks call the view; its changed signal, like the
 * library's, queues one refresh. A refresh copies the view's state into the fixed address row and
 * builds the lists below it anew, so list widgets hold nothing that must last. Their handlers
 * capture copies of keys, papers and suggestions, because the values they were built from are gone
 * by the time of a click.
 */
#include "follows/views/following_window.h"

#include "follows/views/follow_look.h"
#include "saving/signed_in.h"
#include "store/library.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// Widest a site's name may get, in pixels, so that a long one is elided and does not push the
// buttons of its row out of the window.
constexpr int NameWidth = 280;

const QString addressFooter = QStringLiteral(
    "Most newsletters, blogs and magazines can be followed: Substack, Ghost, WordPress and others. Only what comes "
    "out from now on is saved, five articles at most at a time; an article you never open is archived after two "
    "weeks (Settings).");
const QString papersFooter = QStringLiteral(
    "A daily paper publishes too much to follow whole, so choose its sections. A magazine can be followed whole, "
    "above, or by one part of it here. The Economist’s Weekly Edition brings each Thursday’s issue in together. A "
    "publication marked Subscription sends whole articles only once you have signed in to it on this device.");

QFont captionFont(const QWidget& widget)
{
    QFont font = widget.font();
    font.setPixelSize(11);
    return font;
}

// Labels draw with WindowText, buttons with ButtonText and fields with Text, so setting all three
// lets one helper serve any of them. The other palette roles stay as they were.
void colorText(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* caption(const QString& text, const QColor& color, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setFont(captionFont(*parent));
    colorText(label, color);
    return label;
}

// The text passes through actionText, so callers hand over the plain wording and must not escape
// it themselves.
QPushButton* plainButton(const QString& text, const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(actionText(text), parent);
    button->setFlat(true);
    button->setFont(captionFont(*parent));
    button->setCursor(Qt::PointingHandCursor);
    colorText(button, color);
    return button;
}

QLabel* footer(const QString& text, QWidget* parent)
{
    QLabel* label = caption(text, colorFor(*parent, colors::dim), parent);
    label->setWordWrap(true);
    return label;
}

// Returns a box that already has a vertical layout. Callers add to it through box->layout(), and
// those that add a whole row cast it to QVBoxLayout, so the layout type here must not change
// alone.
QGroupBox* group(const QString& header, QWidget* parent)
{
    auto* box = new QGroupBox(actionText(header), parent);
    box->setFlat(false);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, colorFor(*parent, colors::card));
    box->setPalette(palette);
    // Without this the box would not paint the card colour set in its palette.
    box->setAutoFillBackground(true);
    new QVBoxLayout(box);
    return box;
}

} // namespace

// Sets the sign-in check alone; the other services keep the values a default FollowingServices
// starts with.
FollowingServices followingServices()
{
    FollowingServices services;
    services.isSignedIn = [](const QUrl& url) { return isSignedIn(url); };
    return services;
}

// The window and its view both work on the library passed in, which must outlive them. The address
// row is made once, here; the lists get only an empty holder, which the first refresh at the end
// fills.
FollowingWindow::FollowingWindow(Library& library, FollowingServices services, QWidget* parent)
    : QWidget(parent), m_library(library), m_view(library, std::move(services))
{
    setWindowTitle(QStringLiteral("Following"));
    // Escape and Ctrl+W close the window, as in every desktop app.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        new QShortcut(keys, this, this, &QWidget::close);
    setObjectName(identifier);
    setMinimumSize(460, 520);
    resize(defaultSize);
    setAutoFillBackground(true);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The lists run down the window; a row never scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    scroll->setWidget(content);

    // 1. The address row, the note and the footer.
    auto* addressBox = group(QString(), content);
    auto* row = new QHBoxLayout;
    m_field = new QLineEdit(addressBox);
    m_field->setAccessibleName(QStringLiteral("Address"));
    m_field->setPlaceholderText(QStringLiteral("Follow a site: aeon.co, any newsletter or blog"));
    m_field->setClearButtonEnabled(false);
    m_busy = new QProgressBar(addressBox);
    // An empty range turns the bar into a busy indicator with no percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(16, 16);
    m_follow = new QPushButton(QStringLiteral("Follow"), addressBox);
    m_follow->setDefault(true);
    row->addWidget(m_field, 1);
    row->addWidget(m_busy);
    row->addWidget(m_follow);
    addressBox->layout()->addItem(row);
    m_note = plainLabel(QString(), addressBox);
    m_note->setWordWrap(true);
    m_note->setFont(captionFont(*this));
    addressBox->layout()->addWidget(m_note);
    layout->addWidget(addressBox);
    layout->addWidget(footer(addressFooter, content));

    // The keys go to the address as the window opens, not to the lists
    // around it, and after an address typed before (setTyped).
    m_field->setFocus();
    // textEdited fires for the person's own edits but not for setText, so the field can be filled
    // from the view in refresh() and setTyped() without calling back into it.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) { m_view.setAddress(text); });
    // Enter and the button share one path. Enter does not go through the button, so it reaches
    // followSite() even while the button is disabled.
    const auto follow = [this] { m_view.followSite(); };
    connect(m_field, &QLineEdit::returnPressed, this, follow);
    connect(m_follow, &QPushButton::clicked, this, follow);

    // 2-4. The lists, made again from the library on each change.
    m_lists = new QWidget(content);
    m_listsLayout = new QVBoxLayout(m_lists);
    m_listsLayout->setContentsMargins(0, 0, 0, 0);
    m_listsLayout->setSpacing(14);
    layout->addWidget(m_lists);
    layout->addStretch(1);

    connect(&m_view, &FollowingView::changed, this, &FollowingWindow::scheduleRefresh);
    // The view reports changes of many kinds, so the last address told is kept in m_typed and the
    // signal goes out only when it differs. Typing "ae" tells "a" and then "ae"; opening a paper
    // tells nothing, and neither does a first change that leaves the address empty.
    connect(&m_view, &FollowingView::changed, this, [this] {
        if (m_view.address() == m_typed)
            return;
        m_typed = m_view.address();
        emit typedChanged(m_typed);
    });
    connect(&library, &Library::changed, this, &FollowingWindow::scheduleRefresh);
    // Called directly and not queued, so the window is complete before it is first shown.
    refresh();
}

FollowingWindows& FollowingWindows::shared()
{
    static FollowingWindows windows;
    return windows;
}

FollowingWindow& FollowingWindow::open(Library& library)
{
    // The window deletes itself on close, which sets this pointer to null, so the next call makes
    // a fresh one. While a window is open it is reused, and the library argument is not looked at.
    static QPointer<FollowingWindow> window;
    if (!window) {
        window = new FollowingWindow(library, followingServices());
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Listeners run here, before show(), so they can connect to typedChanged or put back an
        // earlier address with setTyped() before the person sees the window.
        emit FollowingWindows::shared().made(*window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

void FollowingWindow::setTyped(const QString& text)
{
    // The view is told first, because a refresh copies its address over the field: text placed in
    // the field alone would be lost at the next one.
    m_view.setAddress(text);
    if (m_field->text() != text)
        m_field->setText(text);
}

void FollowingWindow::scheduleRefresh()
{
    // Several changes in one turn of the event loop make the lists once.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // The flag is cleared before refreshing, so a change reported during the refresh queues
    // another instead of being dropped. With the window as the timer's context, nothing runs once
    // the window is gone.
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

// Brings the whole window in line with the view. It can run at any time and repeatedly, since it
// sets each part from the view's present state and does not build on what was shown before.
void FollowingWindow::refresh()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colorFor(*this, colors::windowBackground));
    setPalette(palette);

    // Written only when different, since setText moves the cursor to the end and would disturb
    // someone typing in the middle of an address.
    if (m_field->text() != m_view.address())
        m_field->setText(m_view.address());
    m_busy->setVisible(m_view.working());
    m_follow->setEnabled(m_view.canFollow());
    QPalette accent = m_follow->palette();
    accent.setColor(QPalette::Button, accentFor(*this));
    accent.setColor(QPalette::ButtonText, Qt::white);
    m_follow->setPalette(accent);
    // With no note the label is hidden as well as emptied, so it leaves no gap under the address
    // row.
    m_note->setVisible(bool(m_view.note()));
    m_note->setText(m_view.note().value_or(QString()));
    colorText(m_note, colorFor(*this, colors::dim));
    rebuildLists();
}

// Empties the layout and adds the sections from the top down; their order here is their order on
// screen.
void FollowingWindow::rebuildLists()
{
    while (QLayoutItem* item = m_listsLayout->takeAt(0)) {
        // takeAt gives up the layout item but leaves the widget a child of m_lists, so each is
        // freed on its own. The widget goes through deleteLater and so lives until control is back
        // in the event loop.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_listsLayout->addWidget(followedSection());
    m_listsLayout->addWidget(papersSection());
    m_listsLayout->addWidget(footer(papersFooter, m_lists));
    // A null section means there is nothing to suggest, and then no empty box is added.
    if (QWidget* suggestions = suggestionsSection())
        m_listsLayout->addWidget(suggestions);
}

// Makes one line per followed site, or a single sentence when there is none. The number in the
// header comes from the same list as the lines, so the two agree.
QWidget* FollowingWindow::followedSection()
{
    const QList<FollowingView::Row> rows = m_view.rows();
    auto* box = group(FollowingView::followingHeader(int(rows.size())), m_lists);
    box->setObjectName(QStringLiteral("followed"));
    if (rows.isEmpty()) {
        box->layout()->addWidget(caption(
            QStringLiteral("Nothing yet. A site you follow sends its new articles to your list by themselves."),
            colorFor(*this, colors::dim), box));
    }
    for (const FollowingView::Row& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(14);
        line->addWidget(plainLabel(row.name, box, NameWidth));
        line->addStretch(1);
        // A waiting site differs in colour and also in object name, so such a line can be found
        // without comparing colours.
        QLabel* activity = caption(row.activity, colorFor(*this, row.waiting ? warningColor : colors::dim), box);
        activity->setObjectName(row.waiting ? QStringLiteral("waiting") : QStringLiteral("activity"));
        line->addWidget(activity);
        QPushButton* unfollow = plainButton(QStringLiteral("Unfollow"), colorFor(*this, colors::dim), box);
        // The key is copied into the handler, as the list of rows ends with this method while the
        // button lives on.
        connect(unfollow, &QPushButton::clicked, this, [this, key = row.key] { m_view.unfollow(key); });
        line->addWidget(unfollow);
        static_cast<QVBoxLayout*>(box->layout())->addLayout(line);
    }
    return box;
}

// Papers in use are shown at once; the rest stay behind a button until the view says to show them.
// With 12 others the button reads "Browse 12 more", and with none there is no button.
QWidget* FollowingWindow::papersSection()
{
    auto* box = group(QStringLiteral("Sections of papers and magazines"), m_lists);
    const following::PaperLists papers = m_view.paperLists();
    for (const Paper& paper : papers.inUse)
        box->layout()->addWidget(paperGroup(paper));
    const QList<Paper>& more = papers.more;
    if (!more.isEmpty() && !m_view.showMore()) {
        QPushButton* browse = plainButton(
            QStringLiteral("Browse ") + QString::number(more.size()) + QStringLiteral(" more"), accentFor(*this), box);
        browse->setObjectName(QStringLiteral("browseMore"));
        // The button does not add the papers itself: it tells the view, and they appear when the
        // lists are next built with showMore() true.
        connect(browse, &QPushButton::clicked, this, [this] { m_view.browseMore(); });
        box->layout()->addWidget(browse);
    } else if (m_view.showMore()) {
        for (const Paper& paper : more)
            box->layout()->addWidget(paperGroup(paper));
    }
    return box;
}

// Builds one paper's heading and, if it is open, a check box per section. The paper's name is the
// key to its open state, which is kept in the view and so survives the rebuilding of these
// widgets.
QWidget* FollowingWindow::paperGroup(const Paper& paper)
{
    auto* holder = new QWidget(m_lists);
    holder->setObjectName(QStringLiteral("paper:") + paper.name);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    const bool open = m_view.open().contains(paper.name);

    auto* label = new QHBoxLayout;
    auto* expand = new QToolButton(holder);
    expand->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    expand->setAutoRaise(true);
    expand->setText(actionText(paper.name));
    expand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Asks for the opposite of the state this button was drawn with. The captured value does not
    // go stale through use, since a refresh replaces the button with one holding the new state.
    connect(expand, &QToolButton::clicked, this, [this, name = paper.name, open] { m_view.setOpen(name, !open); });
    label->addWidget(expand);
    label->addStretch(1);
    label->addWidget(caption(m_view.sectionCount(paper), colorFor(*this, colors::dim), holder));
    if (m_view.offersSignIn(paper)) {
        QPushButton* signIn = plainButton(QStringLiteral("Subscription · Sign In"), accentFor(*this), holder);
        connect(signIn, &QPushButton::clicked, this, [this, paper] { m_view.requestSignIn(paper); });
        label->addWidget(signIn);
    }
    layout->addLayout(label);

    if (open) {
        for (const PaperSection& section : paper.sections) {
            auto* toggle = new QCheckBox(actionText(section.name), holder);
            toggle->setChecked(m_view.isFollowed(paper, section));
            // clicked fires when the person uses the box, while toggled would also fire for
            // setChecked, so filling in the state from the view can never follow or unfollow a
            // section.
            connect(toggle, &QCheckBox::clicked, this,
                    [this, paper, section](bool on) { m_view.setSectionFollowed(paper, section, on); });
            layout->addWidget(toggle);
        }
    }
    return holder;
}

// Returns null when there is nothing to suggest, which the caller must check before adding it.
QWidget* FollowingWindow::suggestionsSection()
{
    const QList<FollowSuggestion> suggestions = m_view.suggestions();
    if (suggestions.isEmpty())
        return nullptr;
    auto* box = group(QStringLiteral("You often save from"), m_lists);
    for (const FollowSuggestion& suggestion : suggestions) {
        auto* line = new QHBoxLayout;
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(plainLabel(suggestion.name, box, NameWidth));
        column->addWidget(caption(QString::number(suggestion.count) + QStringLiteral(" saved"),
                                  colorFor(*this, colors::dim), box));
        line->addLayout(column);
        line->addStretch(1);
        auto* follow = new QPushButton(QStringLiteral("Follow"), box);
        // Captures the whole suggestion by value, so the click follows the site this row showed
        // even if the list of suggestions has changed since.
        connect(follow, &QPushButton::clicked, this, [this, suggestion] { m_view.followSuggestion(suggestion); });
        line->addWidget(follow);
        static_cast<QVBoxLayout*>(box->layout())->addLayout(line);
    }
    return box;
}

} // namespace quillmar
