#include "reader/views/text_panel.h"

#include "platform/defaults.h"
#include "platform/look/accent_palette.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "reader/size_steps.h"

#include <QGridLayout>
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

} // namespace

SizeRail::SizeRail(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(28);
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString&) { update(); });
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, qOverload<>(&QWidget::update));
}

QSize SizeRail::sizeHint() const
{
    return {230, 28};
}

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
    const double mid = rail.center().y() + 0.5;
    p.fillRect(QRectF(rail.left(), mid - 0.5, rail.width(), 1), rule);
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
}

void SizeRail::take(double x)
{
    const QRect rail = railRect();
    const double size = readerSizeSteps[sizeRailIndex(x - rail.left(), rail.width())];
    // A write per new step only: the reader lays its page out at each one.
    // Linux has no haptic feedback to play here.
    if (size == Defaults::shared().number(readerSizeKey(), 17))
        return;
    Defaults::shared().setValue(readerSizeKey(), size);
}

void SizeRail::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        take(event->position().x());
}

void SizeRail::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        take(event->position().x());
}

Choice::Choice(QList<ChoiceOption> options, std::function<QString()> read, std::function<void(const QString&)> write,
               QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_read(std::move(read)), m_write(std::move(write))
{
    m_animation = new QPropertyAnimation(this, "pillX", this);
    m_animation->setDuration(160);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_shown = choiceIndex(m_options, m_read());
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString&) { follow(); });
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, qOverload<>(&QWidget::update));
}

QSize Choice::sizeHint() const
{
    return {220, QFontMetrics(systemFont(12.5)).height() + 10 + 4};
}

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

void Choice::follow()
{
    const int index = choiceIndex(m_options, m_read());
    if (index == m_shown)
        return;
    const int from = m_shown;
    m_shown = index;
    m_animation->stop();
    if (from >= 0 && index >= 0) {
        m_animation->setStartValue(m_pillX);
        m_animation->setEndValue(double(cellRect(index).left()));
        m_animation->start();
    } else if (index >= 0) {
        m_pillX = cellRect(index).left();
    }
    update();
}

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
    for (int i = 0; i < m_options.size(); ++i) {
        const bool selected = i == m_shown;
        p.setFont(systemFont(12.5, selected ? QFont::Medium : QFont::Normal));
        p.setPen(selected ? inkText.resolve(a) : dimText.resolve(a));
        p.drawText(cellRect(i), Qt::AlignCenter, m_options[i].label);
    }
}

void Choice::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_options.size(); ++i) {
        if (!cellRect(i).contains(event->position().toPoint()))
            continue;
        // The option already chosen: nothing to write, nothing to slide.
        if (m_options[i].tag == m_read())
            return;
        m_write(m_options[i].tag);
        follow();
        return;
    }
}

namespace {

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
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, dimText.resolve(appearanceNow()));
        label->setPalette(palette);
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(control, row, 1);
    };
    // QGridLayout starts with one empty row; the first row goes in it.
    grid->setRowMinimumHeight(0, 0);
    addRow(QStringLiteral("Size"), new SizeRail(this));
    addRow(QStringLiteral("Read by"), settingChoice(readByOptions(), QStringLiteral("readingMode"), QStringLiteral("scroll"), this));
    addRow(QStringLiteral("Look"), settingChoice(lookOptions(), QStringLiteral("look"), QStringLiteral("paper"), this));
    addRow(QStringLiteral("Page"),
           new Choice(
               pageOptions(), [] { return pageTag(Defaults::shared().boolean(QStringLiteral("wideReading"))); },
               [](const QString& tag) { Defaults::shared().setValue(QStringLiteral("wideReading"), wideReadingFor(tag)); },
               this));
    addRow(QStringLiteral("Light"), settingChoice(lightOptions(), QStringLiteral("appearance"), QStringLiteral("system"), this));
}

} // namespace quillmar
