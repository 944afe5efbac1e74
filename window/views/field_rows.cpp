/*
 * Draws the search and add-link rows and ties their text fields to the window's state. Edits, keys
 * and focus changes go from a field through the row's event filter and signals to ContentView;
 * refresh() carries WindowFields back into the text, border, symbol and focus. The state decides:
 * refresh() writes only text that differs and takes focus only when the field lacks it, so it can
 * be called repeatedly without disturbing someone who is typing.
 */
#include "window/views/field_rows.h"

#include "list/views/row_look.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"
#include "window/content_view.h"
#include "window/window_state.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar {
namespace {

constexpr int kOuter = 10;   // left and right of the box
constexpr int kBelow = 8;    // under the row
constexpr int kBoxHeight = 34;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// A field drawn without its own frame or fill: the box draws them.
void makePlain(QLineEdit* field, const RowLook& look)
{
    field->setFrame(false);
    field->setFont(systemFont(13));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, look.color(colors::ink));
    palette.setColor(QPalette::PlaceholderText, look.color(colors::faint));
    field->setPalette(palette);
    // Turns off the focus ring macOS would draw around the field; the box's border shows the focus
    // instead.
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
}

} // namespace

// The icon stays empty and the field keeps Qt's own look until setSymbolColor() runs; both rows
// reach it from their constructors through refresh(). The children belong to the box, which
// deletes them.
FieldBox::FieldBox(const QString& symbol, const QString& placeholder, QWidget* parent)
    : QWidget(parent), m_symbol(symbol)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(7);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(14, 14);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(placeholder);
    layout->addWidget(m_icon);
    layout->addWidget(m_field, 1);
    setFixedHeight(kBoxHeight);
}

void FieldBox::setBorder(const QColor& color, qreal width)
{
    m_border = color;
    m_borderWidth = width;
    update();
}

void FieldBox::setSymbolColor(const QColor& color)
{
    m_icon->setPixmap(symbolPixmap(m_symbol, 14, color, QFont::Normal, devicePixelRatioF()));
    // The field's font and palette are set along with the symbol, so that a refresh after a change
    // of appearance renews both.
    makePlain(m_field, RowLook::current());
}

QToolButton* FieldBox::addClearButton()
{
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    // A click on the button leaves the keyboard focus in the field, so the row sees no FocusOut
    // and typing can go on.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The cast holds because the constructor installs a QHBoxLayout. Added after the field, which
    // takes all the stretch, the button sits at the right end.
    static_cast<QHBoxLayout*>(layout())->addWidget(button);
    return button;
}

void FieldBox::paintEvent(QPaintEvent*)
{
    const RowLook look = RowLook::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen's stroke is centred on its path, so the box is drawn in by half the border's width to
    // keep the stroke inside the widget: a border of 1.5 moves each side in by 0.75.
    const QRectF box = QRectF(rect()).adjusted(m_borderWidth / 2, m_borderWidth / 2, -m_borderWidth / 2,
                                               -m_borderWidth / 2);
    painter.setPen(QPen(m_border, m_borderWidth));
    painter.setBrush(look.color(colors::card));
    painter.drawRoundedRect(box, 4, 4);
}

// ---- Search row ----

SearchRow::SearchRow(WindowState& state, ContentView& content, QWidget* parent)
    : QWidget(parent), m_state(state), m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kOuter, 0, kOuter, kBelow);
    m_box = new FieldBox(QStringLiteral("magnifyingglass"), QStringLiteral("Search"), this);
    layout->addWidget(m_box);
    m_clear = m_box->addClearButton();
    m_clear->setToolTip(QStringLiteral("Clear"));
    connect(m_clear, &QToolButton::clicked, this, [this] { m_content.setQuery(QString()); });
    // textEdited comes only from the person's own edits, not from setText(), so the text refresh()
    // puts in is not sent back as a new query.
    connect(field(), &QLineEdit::textEdited, this, [this](const QString& text) { m_content.setQuery(text); });
    field()->installEventFilter(this);
    refresh();
}

QLineEdit* SearchRow::field() const
{
    return m_box->field();
}

bool SearchRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field()) {
        // Zero stands for any event that is not a key press, so such events fall past the key
        // tests to the focus tests below.
        const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
        if (key == Qt::Key_Escape) {
            m_content.cancelSearch();
            return true;
        }
        // Taken here: the line edit would pass Return on to the list, which
        // has the keys once the search is submitted and would open the
        // first result in the browser.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_content.submitSearch();
            return true;
        }
        // The arrows walk the results, as in the list; the line edit would
        // pass them on to the list's scroll.
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            m_content.stepSearchResult(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
        // Focus changes are reported but not consumed, as the line edit needs them for its cursor.
        // A loss is reported only while the state still counts the field as focused, so a state
        // that has already let go is not told again.
        if (event->type() == QEvent::FocusIn)
            m_content.setFindFocused(true);
        else if (event->type() == QEvent::FocusOut && m_state.fields().findFocused)
            m_content.setFindFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

void SearchRow::refresh()
{
    const WindowFields& f = m_state.fields();
    const RowLook look = RowLook::current();
    // setText() moves the cursor to the end and drops the undo history, so a field that already
    // shows the query is left alone; otherwise an edit in the middle of a word would throw the
    // cursor to its end.
    if (field()->text() != f.query)
        field()->setText(f.query);
    m_box->setSymbolColor(look.color(colors::dim));
    m_clear->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark.circle.fill"), 14, look.color(colors::faint),
                                        QFont::Normal, devicePixelRatioF())));
    m_clear->setVisible(!f.query.isEmpty());
    if (f.findFocused)
        m_box->setBorder(withAlpha(look.accentColor(), 0.6), 1.5);
    else
        m_box->setBorder(look.color(colors::rule), 1);
    // A hidden row does not pull the focus to itself. setFocus() brings a FocusIn back through
    // eventFilter(), and the hasFocus() test keeps a refresh from asking for the focus again.
    if (f.findFocused && isVisible() && !field()->hasFocus())
        field()->setFocus(Qt::OtherFocusReason);
}

// ---- Add-link row ----

AddLinkRow::AddLinkRow(WindowState& state, ContentView& content, QWidget* parent)
    : QWidget(parent), m_state(state), m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kOuter, 0, kOuter, kBelow);
    layout->setSpacing(5);
    m_box = new FieldBox(QStringLiteral("link"), QStringLiteral("Paste a link, press Return"), this);
    m_error = new QLabel(this);
    m_error->setFont(systemFont(11.5));
    m_error->setContentsMargins(10, 0, 10, 0);
    m_error->setWordWrap(true);
    layout->addWidget(m_box);
    layout->addWidget(m_error);
    connect(field(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Once the person edits the text it is theirs, so a selection still waiting from a
        // filled-in link is dropped.
        m_selectFilled = false;
        m_content.setLinkText(text);
    });
    field()->installEventFilter(this);
    refresh();
}

QLineEdit* AddLinkRow::field() const
{
    return m_box->field();
}

// Without an error the height is 34 + 8 = 42. With one it adds the layout's spacing of 5 and the
// wrapped message measured at the width inside the margins: a row 300 wide measures it at 280, and
// a message 30 high there gives 77. The lower bound of 1 covers a row that has no width yet.
int AddLinkRow::rowHeight() const
{
    int height = kBoxHeight + kBelow;
    if (m_state.fields().linkError)
        height += 5 + m_error->heightForWidth(qMax(1, width() - 2 * kOuter));
    return height;
}

bool AddLinkRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field()) {
        const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
        if (key == Qt::Key_Escape) {
            m_content.cancelAddLink();
            return true;
        }
        // Taken here: the line edit would submit and then pass the key on
        // to the list, whose Return opens the selected article.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_content.submitLink();
            return true;
        }
        if (event->type() == QEvent::FocusIn) {
            m_content.setLinkFocused(true);
            selectFilledText();
        }
        else if (event->type() == QEvent::FocusOut && m_state.fields().linkFocused)
            m_content.setLinkFocused(false);
    }
    return QWidget::eventFilter(watched, event);
}

void AddLinkRow::refresh()
{
    const WindowFields& f = m_state.fields();
    const RowLook look = RowLook::current();
    if (field()->text() != f.linkText) {
        // A copied link put in for the person shows selected, so a key
        // replaces it; text of their own (kept from an earlier start) takes
        // the next key after it.
        field()->setText(f.linkText);
        // Decided only when the text is replaced, so a refresh with unchanged text neither asks
        // for a new selection nor cancels one that is waiting.
        m_selectFilled = f.linkFilled && !f.linkText.isEmpty();
    }
    m_box->setSymbolColor(look.color(colors::dim));
    QColor border = look.color(colors::rule);
    // An error outranks focus for the colour, while the width follows focus alone: a focused row
    // with an error gets the full accent colour at 1.5.
    if (f.linkError)
        border = look.accentColor();
    else if (f.linkFocused)
        border = withAlpha(look.accentColor(), 0.6);
    m_box->setBorder(border, f.linkFocused ? 1.5 : 1);
    m_error->setVisible(f.linkError.has_value());
    m_error->setText(f.linkError.value_or(QString()));
    // A style sheet, as the application palette is replaced when the
    // appearance changes.
    restyle(m_error, QStringLiteral("color: %1;").arg(look.accentColor().name()));
    if (f.linkFocused && isVisible() && !field()->hasFocus())
        field()->setFocus(Qt::OtherFocusReason);
    // Covers a link put in while the field already had the focus, when no FocusIn comes to select
    // it.
    selectFilledText();
}

void AddLinkRow::selectFilledText()
{
    if (!m_selectFilled || !field()->hasFocus())
        return;
    // The request waits until the field has the focus and is then used up, so later refreshes do
    // not select the text again under the person's cursor.
    m_selectFilled = false;
    field()->selectAll();
}

} // namespace quillmar
