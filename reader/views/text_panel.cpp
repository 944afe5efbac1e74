/*
 * Shows the reading settings as a panel of controls and keeps them in step with the store behind
 * Defaults, the one source of truth. A click, drag, key or screen reader action ends in a write
 * there, and the store's change signal brings the controls back to read it. The size rail reads
 * its setting at each paint, while a segmented choice remembers the option it shows so that it can
 * slide from the old one. Both install the accessibility factory as they are made, and its
 * interfaces act through the same methods as the mouse and keyboard.
 */
#include "reader/views/text_panel.h"

#include "platform/defaults.h"
#include "platform/look/accent_palette.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "reader/size_steps.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <cmath>

namespace quillmar {

namespace {

const DynamicColor dimText{{"62646C", "B4A692"}, std::nullopt};
const DynamicColor inkText{{"171717", "EADFCF"}, std::nullopt};
const DynamicColor ruleColour{{"D4D5DA", "33291F"}, HexPair{"E6E6EA", "3B3127"}};
const DynamicColor pillColour{{"FFFFFF", "3A2F25"}, HexPair{"F2F2F5", "3A2F25"}};

Appearance appearanceNow()
{
    return SystemAppearance::shared().current();
}

constexpr int railGap = 12;

QString readerSizeKey()
{
    return QStringLiteral("readerSize");
}

// The rail as a screen reader sees it: a slider over the seven sizes.
class SizeRailAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SizeRailAccessible(SizeRail* rail) : QAccessibleWidget(rail, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QStringLiteral("%1 points").arg(rail()->shownSize());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return rail()->shownSize(); }
    void setCurrentValue(const QVariant& value) override { rail()->takeStep(nearestSizeStep(value.toDouble())); }
    QVariant maximumValue() const override { return readerSizeSteps.back(); }
    QVariant minimumValue() const override { return readerSizeSteps.front(); }
    QVariant minimumStepSize() const override { return 2.5; }

private:
    SizeRail* rail() const { return static_cast<SizeRail*>(widget()); }
};

// One option of a choice, as a radio button.
class ChoiceOptionAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ChoiceOptionAccessible(Choice* choice, int index) : m_choice(choice), m_index(index) {}

    // A screen reader may hold an option longer than its control lives. The guarded pointer is
    // null by then, so the methods that need the control test for it first.
    bool isValid() const override { return m_choice && m_index < m_choice->options().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_choice ? m_choice->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_choice.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_choice->options()[m_index].label : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect cell = m_choice->cellRect(m_index);
        return QRect(m_choice->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.checkable = true;
        state.checked = isValid() && m_choice->shown() == m_index;
        state.focusable = true;
        state.focused = isValid() && m_choice->hasFocus() && m_choice->shown() == m_index;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid())
            m_choice->choose(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<Choice> m_choice;
    int m_index;
};

// A choice as a group of its options.
class ChoiceAccessible final : public QAccessibleWidget {
public:
    explicit ChoiceAccessible(Choice* choice) : QAccessibleWidget(choice, QAccessible::Grouping) {}
    // The options have no QObject whose end would remove them from Qt's accessibility cache, so
    // they are taken out here by id.
    ~ChoiceAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(choice()->options().size()); }
    // Options are made when first asked for and then kept by id, so the same index gives the same
    // interface each time. The method is const, which is why the map is mutable.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (!m_children.contains(index)) {
            auto* option = new ChoiceOptionAccessible(choice(), index);
            m_children.insert(index, QAccessible::registerAccessibleInterface(option));
        }
        return QAccessible::accessibleInterface(m_children.value(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface* focusChild() const override
    {
        return choice()->hasFocus() && choice()->shown() >= 0 ? child(choice()->shown()) : nullptr;
    }

private:
    Choice* choice() const { return static_cast<Choice*>(widget()); }
    mutable QHash<int, QAccessible::Id> m_children;
};

// Qt passes the class name with its namespace, so a renamed or moved class needs its key changed
// here too. A null answer leaves the object to other factories.
QAccessibleInterface* panelAccessible(const QString& key, QObject* object)
{
    if (key == QLatin1String("quillmar::SizeRail"))
        return new SizeRailAccessible(static_cast<SizeRail*>(object));
    if (key == QLatin1String("quillmar::Choice"))
        return new ChoiceAccessible(static_cast<Choice*>(object));
    return nullptr;
}

void installPanelAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace

SizeRail::SizeRail(QWidget* parent) : QWidget(parent)
{
    installPanelAccessibility();
    setFixedHeight(28);
    setFocusPolicy(Qt::StrongFocus);
    // The key is ignored: paintEvent() reads the setting again, so a repaint is enough to show a
    // size changed elsewhere.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString&) { update(); });
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, qOverload<>(&QWidget::update));
}

QSize SizeRail::sizeHint() const
{
    return {230, 28};
}

// Measures the letters in the fonts paintEvent() draws them with and gives the rail what is left.
// In a widget 230 wide with letters 8 and 14 wide, it starts at 20 and is 230 - 8 - 14 - 24 = 184
// wide. Mouse positions are measured from the same rectangle.
QRect SizeRail::railRect() const
{
    const int small = QFontMetrics(serifFont(12)).horizontalAdvance(QLatin1Char('A'));
    const int large = QFontMetrics(serifFont(22)).horizontalAdvance(QLatin1Char('A'));
    return QRect(small + railGap, (height() - 24) / 2, width() - small - large - 2 * railGap, 24);
}

void SizeRail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceNow();
    const QRect rail = railRect();
    p.setFont(serifFont(12));
    p.setPen(dimText.resolve(a));
    p.drawText(QRect(0, 0, rail.left() - railGap, height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("A"));
    p.setFont(serifFont(22));
    p.setPen(inkText.resolve(a));
    p.drawText(QRect(rail.right() + railGap, 0, width() - rail.right() - railGap, height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("A"));

    const QColor rule = ruleColour.resolve(a);
    // At a height of 28 the rail covers rows 2 to 25, whose whole-number centre is 13. The added
    // half makes the 1-pixel rule fill row 13 exactly; without it antialiasing would blur the rule
    // over two rows.
    const double mid = rail.center().y() + 0.5;
    p.fillRect(QRectF(rail.left(), mid - 0.5, rail.width(), 1), rule);
    // Seven marks make six equal parts, 30 apart on a rail 180 wide. The knob below uses the same
    // formula, so the 6 in both places must stay one less than the number of sizes.
    for (int i = 0; i <= 6; ++i) {
        const double x = rail.left() + rail.width() * i / 6.0;
        p.fillRect(QRectF(x - 0.5, mid - 3.5, 1, 7), rule);
    }
    const int step = nearestSizeStep(Defaults::shared().number(readerSizeKey(), 17));
    const QPointF knob(rail.left() + rail.width() * step / 6.0, mid);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 46));
    p.drawEllipse(knob + QPointF(0, 1), 6.75, 6.75);
    p.setBrush(pillColour.resolve(a));
    p.drawEllipse(knob, 6, 6);
    p.setBrush(accentColor(currentAccentName()).resolve(a));
    p.drawEllipse(knob, 4, 4);
    if (hasFocus()) {
        // The keyboard's ring around the knob.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accentColor(currentAccentName()).resolve(a), 1.5));
        p.drawEllipse(knob, 9, 9);
    }
}

double SizeRail::shownSize() const
{
    return readerSizeSteps[nearestSizeStep(Defaults::shared().number(readerSizeKey(), 17))];
}

// Steps out of range are allowed: on the first size the Left key asks for -1, which is clamped to
// 0, found equal to the stored size and dropped. The test is against the stored number, so a
// stored size between steps is replaced when its nearest step is taken.
void SizeRail::takeStep(int index)
{
    const double size = readerSizeSteps[std::clamp(index, 0, int(readerSizeSteps.size()) - 1)];
    // A write per new step only: the reader lays its page out at each one.
    // Linux has no haptic feedback to play here.
    if (size == Defaults::shared().number(readerSizeKey(), 17))
        return;
    Defaults::shared().setValue(readerSizeKey(), size);
    // Sent after the write, because the screen reader's currentValue() reads the stored size.
    QAccessibleValueChangeEvent changed(this, size);
    QAccessible::updateAccessibility(&changed);
}

void SizeRail::keyPressEvent(QKeyEvent* event)
{
    const int step = nearestSizeStep(Defaults::shared().number(readerSizeKey(), 17));
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        takeStep(step - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        takeStep(step + 1);
        break;
    case Qt::Key_Home:
        takeStep(0);
        break;
    case Qt::Key_End:
        takeStep(int(readerSizeSteps.size()) - 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Turns a position in the widget into one along the rail. A drag can leave the rail, giving a
// value below 0 or beyond its width; takeStep() clamps whatever index comes of it.
void SizeRail::take(double x)
{
    const QRect rail = railRect();
    takeStep(sizeRailIndex(x - rail.left(), rail.width()));
}

void SizeRail::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        take(event->position().x());
}

void SizeRail::mouseMoveEvent(QMouseEvent* event)
{
    // A move event has no button of its own, so the held ones are tested; button() would be empty
    // here.
    if (event->buttons() & Qt::LeftButton)
        take(event->position().x());
}

Choice::Choice(QList<ChoiceOption> options, std::function<QString()> read, std::function<void(const QString&)> write,
               QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_read(std::move(read)), m_write(std::move(write))
{
    installPanelAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    // The name must match the Q_PROPERTY: each step of the slide goes through setPillX(), which
    // repaints.
    m_animation = new QPropertyAnimation(this, "pillX", this);
    m_animation->setDuration(160);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Set directly, without a slide; the pill's position waits for resizeEvent(), when the
    // layout's width is known. The parameters have been moved from by now, so the members are
    // used.
    m_shown = choiceIndex(m_options, m_read());
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString&) { follow(); });
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, qOverload<>(&QWidget::update));
}

QSize Choice::sizeHint() const
{
    return {220, QFontMetrics(systemFont(12.5)).height() + 10 + 4};
}

// Splits the width into equal cells with 2-pixel margins and gaps. At 220 wide with two options,
// 220 - 4 - 2 = 214 gives 107 a cell, starting at 2 and 111. The sum is done in fractions and
// rounded last, so rounding does not add up from cell to cell.
QRect Choice::cellRect(int index) const
{
    const int n = int(m_options.size());
    const double inner = width() - 4 - 2 * (n - 1);
    const double cell = inner / n;
    return QRectF(2 + index * (cell + 2), 2, cell, height() - 4).toRect();
}

void Choice::setPillX(double x)
{
    m_pillX = x;
    update();
}

// Brings the shown option in line with the setting. The pill slides between two real options;
// coming from none it is put in place at once, having nowhere to slide from, and going to none it
// is left undrawn by paintEvent().
void Choice::follow()
{
    const int index = choiceIndex(m_options, m_read());
    if (index == m_shown)
        return;
    const int from = m_shown;
    m_shown = index;
    m_animation->stop();
    if (from >= 0 && index >= 0) {
        // Starting from the pill's present place, not the old cell, keeps it from jumping when the
        // choice changes in mid-slide.
        m_animation->setStartValue(m_pillX);
        m_animation->setEndValue(double(cellRect(index).left()));
        m_animation->start();
    } else if (index >= 0) {
        m_pillX = cellRect(index).left();
    }
    update();
}

// Cell positions depend on the width, so a resting pill is placed again at each resize. This also
// gives the pill its first place, as the constructor leaves it at 0.
void Choice::resizeEvent(QResizeEvent*)
{
    if (m_shown >= 0 && m_animation->state() != QAbstractAnimation::Running)
        m_pillX = cellRect(m_shown).left();
}

void Choice::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceNow();
    QColor back = ruleColour.resolve(a);
    back.setAlphaF(0.6);
    QPainterPath whole;
    whole.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(whole, back);
    if (m_shown >= 0) {
        const QRect cell = cellRect(m_shown);
        const QRectF pill(m_pillX, cell.top(), cell.width(), cell.height());
        QPainterPath shadow;
        shadow.addRoundedRect(pill.translated(0, 1), 5, 5);
        p.fillPath(shadow, QColor(0, 0, 0, 26));
        QPainterPath path;
        path.addRoundedRect(pill, 5, 5);
        p.fillPath(path, pillColour.resolve(a));
    }
    if (hasFocus()) {
        // The keyboard's ring around the whole control.
        p.setPen(QPen(accentColor(currentAccentName()).resolve(a), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
    }
    for (int i = 0; i < m_options.size(); ++i) {
        const bool selected = i == m_shown;
        p.setFont(systemFont(12.5, selected ? QFont::Medium : QFont::Normal));
        p.setPen(selected ? inkText.resolve(a) : dimText.resolve(a));
        p.drawText(cellRect(i), Qt::AlignCenter, m_options[i].label);
    }
}

void Choice::choose(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    // The option already chosen: nothing to write, nothing to slide.
    if (m_options[index].tag == m_read())
        return;
    m_write(m_options[index].tag);
    // If the write has already run follow() through the change signal, this call finds nothing
    // new; otherwise it updates the shown option before the screen reader is told.
    follow();
    QAccessible::State checked;
    checked.checked = true;
    QAccessibleStateChangeEvent changed(this, checked);
    QAccessible::updateAccessibility(&changed);
}

// The cell under the release decides, not the one pressed, so a press can be moved to another
// option or dropped outside the cells. The gaps between cells choose nothing.
void Choice::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_options.size(); ++i) {
        if (cellRect(i).contains(event->position().toPoint())) {
            choose(i);
            return;
        }
    }
}

void Choice::keyPressEvent(QKeyEvent* event)
{
    // From no chosen option, the arrows start at either end.
    const int n = int(m_options.size());
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        choose(m_shown < 0 ? 0 : std::max(0, m_shown - 1));
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        // At the last option this asks for the same one again and choose() returns without
        // writing, so the arrows do not wrap.
        choose(m_shown < 0 ? n - 1 : std::min(n - 1, m_shown + 1));
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

namespace {

// The callbacks outlive this call, so they hold copies of the key and the fallback. An unset
// setting reads as the fallback, and the option with that tag, if there is one, shows as chosen.
Choice* settingChoice(const QList<ChoiceOption>& options, const QString& key, const QString& fallback,
                      QWidget* parent)
{
    return new Choice(
        options, [key, fallback] { return Defaults::shared().string(key, fallback); },
        [key](const QString& tag) { Defaults::shared().setValue(key, tag); }, parent);
}

} // namespace

TextPanel::TextPanel(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(316);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    grid->setColumnMinimumWidth(0, 54);
    const auto addRow = [&](const QString& title, QWidget* control) {
        auto* label = new QLabel(title, this);
        label->setTextFormat(Qt::PlainText);
        label->setFont(systemFont(12));
        label->setFixedWidth(54);
        label->setBuddy(control);
        control->setAccessibleName(title);
        m_labels.append(label);
        // A new grid already counts one row, so the five rows land at 1 to 5 and row 0 holds
        // nothing.
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(control, row, 1);
    };
    // QGridLayout starts with one empty row; the first row goes in it.
    grid->setRowMinimumHeight(0, 0);
    addRow(QStringLiteral("Size"), new SizeRail(this));
    addRow(QStringLiteral("Read by"), settingChoice(readByOptions(), QStringLiteral("readingMode"), QStringLiteral("scroll"), this));
    addRow(QStringLiteral("Look"), settingChoice(lookOptions(), QStringLiteral("look"), QStringLiteral("paper"), this));
    // This setting is stored as a boolean, so tags are converted both ways. The two conversions
    // must undo each other, or the control would not show the option just chosen.
    addRow(QStringLiteral("Page"),
           new Choice(
               pageOptions(), [] { return pageTag(Defaults::shared().boolean(QStringLiteral("wideReading"))); },
               [](const QString& tag) { Defaults::shared().setValue(QStringLiteral("wideReading"), wideReadingFor(tag)); },
               this));
    addRow(QStringLiteral("Light"), settingChoice(lightOptions(), QStringLiteral("appearance"), QStringLiteral("system"), this));
    colourLabels();
    // The labels follow a change of appearance made with the panel open.
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, &TextPanel::colourLabels);
}

// A palette holds a fixed colour, so it is set again at each change of appearance, where the
// painted controls just repaint. One role is changed in a copy of the label's own palette.
void TextPanel::colourLabels()
{
    const QColor colour = dimText.resolve(appearanceNow());
    for (QLabel* label : std::as_const(m_labels)) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

// Matches the title exactly, case included, and gives null for an unknown one, which control()
// passes on.
QLabel* TextPanel::label(const QString& row) const
{
    for (QLabel* label : m_labels) {
        if (label->text() == row)
            return label;
    }
    return nullptr;
}

QWidget* TextPanel::control(const QString& row) const
{
    QLabel* found = label(row);
    return found ? found->buddy() : nullptr;
}

} // namespace quillmar
