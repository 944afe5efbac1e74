/*
 * Runs the dialog that edits one article's tags. Clicks and typed text go straight to the library,
 * and nothing on show is changed by hand: a change in the library or in the field runs refresh,
 * which reads the values again and rebuilds only the pieces whose lists differ from those last
 * shown. A change of appearance forgets those lists first, so all pieces are rebuilt in the new
 * colours. The tags found at the first showing are kept for Cancel, and the ways of closing differ
 * in whether they restore those tags and what they do with the typed text.
 */
#include "suggestions/views/tag_editor.h"

#include "platform/look/accent_palette.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "platform/look/palette.h"
#include "platform/look/symbols.h"
#include "store/library.h"
#include "suggestions/tag_editing.h"
#include "suggestions/tag_sense.h"
#include "suggestions/views/flow_layout.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr int editorWidth = 380;
constexpr int editorInset = 20;
// 380 - 2 * 20 = 340, the width at which both the title and the chips are measured.
constexpr int contentWidth = editorWidth - 2 * editorInset;
constexpr int titleLines = 2;

namespace tagColors {
inline constexpr DynamicColor chip{{"DBDCE1", "272019"}, HexPair{"F6F6F8", "2E261E"}};
} // namespace tagColors

QColor resolved(const DynamicColor& color)
{
    return color.resolve(SystemAppearance::shared().current());
}

QString cssColor(const QColor& color)
{
    return color.name(QColor::HexRgb);
}

QToolButton* plainButton(const QString& tag, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(buttonText(tag));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 0; }").arg(cssColor(color)));
    return button;
}

// The plain format is set before the text, so a tag that looks like markup is shown letter for
// letter.
QLabel* plainLabel(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(color)));
    return label;
}

// Empties a layout but leaves the layout itself in place. The widgets are hidden and detached at
// once because deleteLater acts only later: until then they would still be on show and still be
// found by findChildren. The delay lets a button whose own click led here survive until its signal
// has returned. takeAt hands over the item, so it is deleted here; a stretch has no widget and
// needs only that.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

// The title in at most `maxLines` lines of `width`, broken where the label
// breaks it; a title that needs more ends its last line at a word, with
// "…". A line is one word too long only for a word longer than the line,
// which is then cut where it must be.
QString titleInLines(const QString& title, const QFont& font, int width, int maxLines)
{
    QString text = title.simplified();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int rest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last permitted line is created but not taken, so `rest` still marks the end of the
        // line before it. With two lines allowed, the first is stored and everything after it
        // becomes the tail, which is then fitted by hand.
        if (lines.size() == maxLines - 1)
            break;
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        rest = line.textStart() + line.textLength();
    }
    layout.endLayout();
    const QString tail = text.mid(rest);
    const QFontMetricsF metrics(font);
    // The tail is empty when the title ended within the earlier lines, and then no blank line is
    // added.
    if (metrics.horizontalAdvance(tail) <= width) {
        if (!tail.isEmpty())
            lines << tail;
        return lines.join(u'\n');
    }
    const QString ellipsis(QChar(0x2026));
    // The longest run of whole words that fits with the ellipsis.
    qsizetype end = tail.indexOf(u' ');
    qsizetype best = -1;
    // For a tail "alpha beta gamma" the cuts tried are 5 and then 10. If "alpha beta…" fits, 10 is
    // kept, and the search ends as no further blank is found. If not even the first word fits with
    // the ellipsis, `best` stays -1 and the tail is cut inside the word.
    while (end > 0 && metrics.horizontalAdvance(tail.left(end) + ellipsis) <= width) {
        best = end;
        end = tail.indexOf(u' ', end + 1);
    }
    lines << (best > 0 ? tail.left(best) + ellipsis : metrics.elidedText(tail, Qt::ElideRight, width));
    return lines.join(u'\n');
}

} // namespace

// Works on a copy, as replace changes the string in place: "R&D" becomes "R&&D", which a button
// draws as "R&D".
QString buttonText(const QString& tag)
{
    QString text = tag;
    return text.replace(u'&', QStringLiteral("&&"));
}

// The sense is held by reference and must outlive the dialog, while the library is held by a
// QPointer that turns null if it is destroyed, which is why each use tests it first. restyle has
// to come last: it runs refresh, which touches the title, the field, the heading and the boxes
// made above.
TagEditor::TagEditor(Library& library, TagSense& sense, const QString& id, QWidget* parent)
    : QDialog(parent), m_library(&library), m_sense(sense), m_id(id)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Tags"));
    setFixedWidth(editorWidth);
    setFont(systemFont(12.5));

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(editorInset, editorInset, editorInset, editorInset);
    stack->setSpacing(14);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("tagTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(serifFont(15, QFont::DemiBold));
    stack->addWidget(m_title);

    // Hundreds of tags wrap inside a scroll area, so the field and the
    // buttons below always stay on the window.
    m_chipsArea = new QScrollArea(this);
    m_chipsArea->setWidgetResizable(true);
    m_chipsArea->setFrameShape(QFrame::NoFrame);
    m_chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipsArea->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    stack->addWidget(m_chipsArea);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Add a tag"));
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &TagEditor::refresh);
    stack->addWidget(m_field);

    m_suggestedRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_suggestedRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    stack->addWidget(m_suggestedRow);

    m_libraryBox = new QWidget(this);
    m_libraryLayout = new QVBoxLayout(m_libraryBox);
    m_libraryLayout->setContentsMargins(0, 0, 0, 0);
    m_libraryLayout->setSpacing(6);
    m_heading = new QLabel(m_libraryBox);
    m_heading->setTextFormat(Qt::PlainText);
    m_libraryLayout->addWidget(m_heading);
    stack->addWidget(m_libraryBox);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Dialog buttons are auto-default unless told otherwise, so Cancel would become the default
    // button whenever it had the focus.
    m_cancel->setAutoDefault(false);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_done);
    stack->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &TagEditor::cancel);
    connect(m_done, &QPushButton::clicked, this, &TagEditor::finish);

    connect(&library, &Library::changed, this, &TagEditor::refresh);
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, &TagEditor::restyle);
    restyle();
}

void TagEditor::restyle()
{
    // An unset optional differs from any list, even an empty one, so refresh rebuilds all three
    // pieces and their colours are resolved again.
    m_shownChips.reset();
    m_shownSuggestions.reset();
    m_shownLibrary.reset();
    // A style sheet on a label puts the inherited font back in place of its
    // own, so the title's face goes in the sheet too.
    m_title->setStyleSheet(QStringLiteral("color: %1; font-family: \"%2\"; font-size: 15px; font-weight: 600;")
                               .arg(cssColor(resolved(colors::ink)), m_title->font().family()));
    m_heading->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(resolved(colors::dim))));
    refresh();
}

// Runs on each change of the library or the field. Rebuilding only what differs keeps the other
// buttons, and any keyboard focus on them, in place while the user types.
void TagEditor::refresh()
{
    if (!m_library)
        return;
    const TagEditorValues values = tagEditorValues(*m_library, m_sense, m_id, m_field->text());
    // Laid out here in the face the style sheet gives, so a long title
    // ends at a word instead of the label cutting its lines.
    m_title->ensurePolished();
    m_title->setText(titleInLines(values.article ? values.article->title : QStringLiteral("Tags"), m_title->font(),
                                  contentWidth, titleLines));
    const QStringList chips = values.article ? values.article->tags : QStringList();
    if (m_shownChips != chips)
        rebuildChips(chips);
    // Suggestions give way to what is typed.
    const QStringList suggestions = m_field->text().isEmpty() ? values.suggestions : QStringList();
    if (m_shownSuggestions != suggestions)
        rebuildSuggestions(suggestions);
    m_heading->setText(libraryTagsHeading(m_field->text()));
    if (m_shownLibrary != values.libraryTags)
        rebuildLibraryTags(values.libraryTags);
    // Comes last, since the rebuilds above decide which parts are shown and how tall they are.
    fitHeight();
}

void TagEditor::rebuildChips(const QStringList& tags)
{
    m_shownChips = tags;
    const QColor background = resolved(tagColors::chip);
    const QColor mark = resolved(colors::faint);
    const QColor ink = resolved(colors::ink);
    auto* wrap = new Wrap(tags, [&](const QString& tag) {
        auto* chip = new QFrame;
        chip->setObjectName(QStringLiteral("chip"));
        chip->setStyleSheet(QStringLiteral("QFrame#chip { background: %1; border-radius: 4px; }").arg(cssColor(background)));
        auto* layout = new QHBoxLayout(chip);
        layout->setContentsMargins(8, 3, 8, 3);
        layout->setSpacing(4);
        QLabel* text = plainLabel(tag, ink, chip);
        text->setObjectName(QStringLiteral("chipText"));
        layout->addWidget(text, 0, Qt::AlignVCenter);
        auto* remove = new QToolButton(chip);
        remove->setAutoRaise(true);
        remove->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark"), 8, mark, QFont::DemiBold, devicePixelRatioF())));
        remove->setIconSize(QSize(8, 8));
        remove->setToolTip(QStringLiteral("Remove this tag"));
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        remove->setFocusPolicy(Qt::TabFocus);
        // The tag is captured by value, because the reference belongs to the list being built from
        // and may be gone by the time of the click.
        connect(remove, &QToolButton::clicked, this, [this, tag] {
            if (!m_library)
                return;
            // Starts from the article's tags as they are now, not from the chips drawn, so a tag
            // added elsewhere in the meantime is kept.
            QStringList rest = currentTags(*m_library, m_id);
            rest.removeAll(tag);
            m_library->setTags(m_id, rest);
        });
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        return chip;
    });
    if (m_chips)
        m_chips->deleteLater();
    m_chips = wrap;
    m_chipsArea->setWidget(wrap);
    m_chipsArea->setVisible(!tags.isEmpty());
    fitChips();
}

void TagEditor::fitHeight()
{
    // adjustSize would stop at two thirds of the screen and squeeze the
    // chips under the field: the height is the stack's at the fixed width.
    QLayout* stack = layout();
    resize(editorWidth, stack->hasHeightForWidth() ? stack->totalHeightForWidth(editorWidth) : stack->totalSizeHint().height());
}

// Sets the height of the chip area from the chips and the parent's window. A window 900 high
// leaves room for 500: chips needing 480 are shown whole, chips needing 620 get 500 and a scroll
// bar. At 420 the difference is only 20, so the floor of 60 applies, and without a parent the
// limit is 400. The measured width is the fixed content width, so it does not depend on the dialog
// having been laid out.
void TagEditor::fitChips()
{
    if (!m_chips)
        return;
    // As tall as the chips, but never so tall that the dialog outgrows its
    // window. Their style sheets set their fonts, and so their sizes.
    m_chips->ensurePolished();
    const int full = m_chips->heightForWidth(contentWidth);
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const int room = window ? std::max(60, window->height() - 400) : 400;
    if (full <= room) {
        m_chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // heightForWidth answers -1 for a widget that has no such height, and a fixed height must
        // not be negative.
        m_chipsArea->setFixedHeight(std::max(full, 0));
    } else {
        m_chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_chipsArea->setFixedHeight(room);
    }
}

void TagEditor::rebuildSuggestions(const QStringList& tags)
{
    m_shownSuggestions = tags;
    clearLayout(m_suggestedRow->layout());
    // The cast holds because the constructor gives this row a QHBoxLayout and clearLayout removes
    // only its contents.
    auto* row = static_cast<QHBoxLayout*>(m_suggestedRow->layout());
    row->addWidget(plainLabel(QStringLiteral("Suggested:"), resolved(colors::dim), m_suggestedRow));
    const QColor accent = resolved(accentColor(currentAccentName()));
    for (const QString& tag : tags) {
        QToolButton* button = plainButton(tag, accent, m_suggestedRow);
        button->setObjectName(QStringLiteral("suggestion"));
        connect(button, &QToolButton::clicked, this, [this, tag] {
            if (m_library)
                m_library->addTag(m_id, tag);
        });
        row->addWidget(button);
    }
    // Takes up the spare width, so the label and buttons stay together at the left.
    row->addStretch(1);
    m_suggestedRow->setVisible(!tags.isEmpty());
}

void TagEditor::rebuildLibraryTags(const QStringList& tags)
{
    m_shownLibrary = tags;
    if (m_libraryTags)
        m_libraryTags->deleteLater();
    const QColor ink = resolved(colors::ink);
    m_libraryTags = new Wrap(tags, [&](const QString& tag) {
        QToolButton* button = plainButton(tag, ink, nullptr);
        button->setObjectName(QStringLiteral("libraryTag"));
        connect(button, &QToolButton::clicked, this, [this, tag] {
            // The tag is added before the field is cleared. Clearing text runs refresh, which may
            // replace this whole list, including the button being clicked; the old list goes by
            // deleteLater, so the button lasts until its click has been handled.
            if (m_library)
                m_library->addTag(m_id, tag);
            m_field->clear();
        });
        return button;
    }, m_libraryBox);
    m_libraryLayout->addWidget(m_libraryTags);
    m_libraryBox->setVisible(!tags.isEmpty());
}

// Shared by Return in the field and by Done. The field is cleared only when addTypedTag reports
// success; otherwise the text stays there.
void TagEditor::addTyped()
{
    if (m_library && addTypedTag(*m_library, m_id, m_field->text()))
        m_field->clear();
}

// Also reached through reject, which is what Escape calls in a QDialog. Tags are restored only if
// the dialog has been shown, as before that there is nothing to go back to. It ends with
// QDialog::done because calling reject here would come straight back to this method.
void TagEditor::cancel()
{
    if (m_library && m_before)
        restoreTags(*m_library, m_id, *m_before);
    QDialog::done(QDialog::Rejected);
}

// Closes as accepted even when the typed text was not added.
void TagEditor::finish()
{
    addTyped();
    QDialog::done(QDialog::Accepted);
}

void TagEditor::showEvent(QShowEvent* event)
{
    // Taken at the first showing only. If the dialog is hidden and shown again, Cancel still goes
    // back to the tags of the first time.
    if (!m_before)
        m_before = m_library ? currentTags(*m_library, m_id) : QStringList();
    QDialog::showEvent(event);
    // Measured again here, as the parent window may have changed size since the chips were built.
    // The chip area must be settled before the dialog's own height is worked out from it.
    fitChips();
    fitHeight();
    m_field->setFocus();
}

// Uses done and not reject, since reject is overridden to put the old tags back.
void TagEditor::dismiss()
{
    m_field->clear();
    QDialog::done(QDialog::Rejected);
}

// Does not pass the event to QDialog, whose own handler calls reject and would so undo the edits
// through cancel.
void TagEditor::closeEvent(QCloseEvent* event)
{
    event->accept();
    // A dialog not on show has nothing to finish, and without this test done would run for it all
    // the same.
    if (!isVisible())
        return;
    // The window frame's close is the platform's dismissal. Any other close
    // comes as the application quits (it closes its windows first): nothing
    // more is applied, and the field is left as it is, kept for the next
    // start.
    if (event->spontaneous()) {
        dismiss();
    } else {
        // Set before done, so that whoever is told of the closing through its signals can already
        // read it.
        m_leftForQuit = true;
        QDialog::done(QDialog::Rejected);
    }
}

// Sees the field's events before the field does. Return and the keypad's Enter add the tag and are
// swallowed, which keeps the dialog open for the next one; other keys, Escape among them, go on as
// usual.
bool TagEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The field's own Return would reach the default button and close.
            addTyped();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// setText emits textChanged when the text differs, so refresh runs just as it does for typing.
void TagEditor::setTyped(const QString& text)
{
    m_field->setText(text);
}

// The text as laid out, so a long title comes back with its line break and, if shortened, its
// ellipsis.
QString TagEditor::titleText() const
{
    return m_title->text();
}

QStringList TagEditor::chipTexts() const
{
    QStringList texts;
    // isHidden tells whether the area itself was hidden, not whether it is on screen, so this also
    // works before the dialog is shown.
    if (m_chips && !m_chipsArea->isHidden()) {
        for (QLabel* label : m_chips->findChildren<QLabel*>(QStringLiteral("chipText")))
            texts.append(label->text());
    }
    return texts;
}

// The texts come as set on the buttons, with "&" doubled: a tag "R&D" reads "R&&D" here but "R&D"
// in chipTexts.
QStringList TagEditor::suggestionButtonTexts() const
{
    QStringList texts;
    if (m_suggestedRow->isHidden())
        return texts;
    for (QToolButton* button : m_suggestedRow->findChildren<QToolButton*>(QStringLiteral("suggestion")))
        texts.append(button->text());
    return texts;
}

// Empty while no library tags are listed, because the heading is hidden together with their box.
QString TagEditor::headingText() const
{
    return m_libraryBox->isHidden() ? QString() : m_heading->text();
}

QStringList TagEditor::libraryButtonTexts() const
{
    QStringList texts;
    if (m_libraryTags && !m_libraryBox->isHidden()) {
        // Searches only the current list, so buttons of a replaced one still waiting for deletion
        // are not counted.
        for (QToolButton* button : m_libraryTags->findChildren<QToolButton*>(QStringLiteral("libraryTag")))
            texts.append(button->text());
    }
    return texts;
}

} // namespace quillmar
