/*
 * Builds the listen popover and keeps it in step with the speaker, the library, the stored speed
 * and the system appearance. The constructor creates the widgets once and connects every source of
 * change to refresh(), which reads the current values and styles the controls again. Clicks go to
 * the speaker, and the panel does not alter its own look in answer to them. The queue below is a
 * view of its own with its own connections; the panel just hands it what it needs.
 */
#include "listening/views/listen_panel.h"

#include "listening/audio_player.h"
#include "listening/listen_controls.h"
#include "listening/listening_speeds.h"
#include "listening/speaker.h"
#include "listening/views/listen_look.h"
#include "platform/defaults.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"
#include "store/library.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace quillmar {
namespace {

double storedSpeed()
{
    // A missing or unreadable setting is passed on as no value, which leaves the fallback to
    // currentSpeed.
    const QVariant value = Defaults::shared().value(QStringLiteral("voiceSpeed"));
    bool ok = false;
    const double speed = value.toDouble(&ok);
    return currentSpeed(value.isValid() && ok ? std::optional<double>(speed) : std::nullopt);
}

} // namespace

QuietMenu::QuietMenu(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Hides the arrow and also gives up the width it would take beside the text.
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0 2px; } "
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
    setCursor(Qt::PointingHandCursor);
}

ListenPanel::ListenPanel(Library& library, Speaker& speaker, std::optional<Article> article, Play play,
                         AudioPlayer& player, QWidget* parent, AudioMaker* maker)
    : QWidget(parent), m_library(&library), m_speaker(speaker), m_article(std::move(article))
{
    setFixedWidth(340);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(16 - 4, 14, 16, 10);
    row->setSpacing(12);
    m_main = new QToolButton(controls);
    m_stop = new QToolButton(controls);
    m_speed = new QuietMenu(controls);
    m_speed->setToolTip(QStringLiteral("Listening speed"));
    m_speeds = new QMenu(m_speed);
    m_speed->setMenu(m_speeds);
    row->addWidget(m_main);
    row->addStretch(1);
    row->addWidget(m_stop);
    row->addWidget(m_speed);
    layout->addWidget(controls);

    connect(m_main, &QToolButton::clicked, this, [this] {
        // Without an article the language is passed as missing, not as an empty string.
        m_speaker.toggle(m_article ? m_article->lang : std::nullopt);
    });
    connect(m_stop, &QToolButton::clicked, this, [this] { m_speaker.stop(); });

    auto* ruleRow = new QHBoxLayout;
    ruleRow->setContentsMargins(16, 0, 16, 0);
    m_rule = new QWidget(this);
    m_rule->setFixedHeight(1);
    m_rule->setAutoFillBackground(true);
    ruleRow->addWidget(m_rule);
    layout->addLayout(ruleRow);

    // The article is copied because the main button still needs its language; `play` is moved, as
    // the panel has no further use for it. A null `maker` makes the queue view take the shared
    // one.
    m_queue = new QueueView(library, library.queue(), speaker, player, m_article, std::move(play), this, maker);
    layout->addWidget(m_queue);

    // `this` is the receiver in each connection, so they end with the panel although the speaker,
    // library and settings may live longer.
    connect(&speaker, &Speaker::changed, this, &ListenPanel::refresh);
    connect(&library, &Library::changed, this, &ListenPanel::refresh);
    // A speed chosen here or anywhere else shows at once.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString& key) {
        // Other settings change through the same signal and would cause needless redraws.
        if (key == u"voiceSpeed")
            refresh();
    });
    // The open panel and its speed menu's check take the new colours at once.
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, &ListenPanel::refresh);
    // Must come last: it uses the rule, the buttons and the speed menu, and gives the main and
    // stop buttons their first look.
    refresh();
}

// Creates the actions on the first call and moves the check mark on every call.
void ListenPanel::fillSpeeds()
{
    // Made once: a redraw during a choice must not delete the chosen action.
    if (m_speeds->actions().isEmpty()) {
        for (const double value : listeningSpeeds) {
            QAction* action = m_speeds->addAction(speedLabel(value));
            // The speed is kept as a number so that the check below need not read it back from the
            // label.
            action->setData(value);
            action->setIconVisibleInMenu(true);
            connect(action, &QAction::triggered, this, [this, value] { m_speaker.setSpeed(value); });
        }
    }
    const double current = storedSpeed();
    // Drawn anew each time, since the ink and the screen's pixel ratio are fixed in the pixmap.
    const QIcon check(symbolPixmap(QStringLiteral("checkmark"), 14, listen::color(listen::titleInk), QFont::Normal,
                                   devicePixelRatioF()));
    for (QAction* action : m_speeds->actions()) {
        const bool checked = speedChecked(action->data().toDouble(), current);
        // An empty icon takes the mark off the speed that had it before.
        action->setIcon(checked ? check : QIcon());
        // Keeps the checked state readable, which an icon alone is not.
        action->setProperty("speedChecked", checked);
    }
}

// May run at any time and any number of times: it sets every value outright and adds nothing to
// the layout.
void ListenPanel::refresh()
{
    listen::paintPanel(*this);
    QPalette rulePalette = m_rule->palette();
    rulePalette.setColor(QPalette::Window, listen::color(listen::rule));
    m_rule->setPalette(rulePalette);

    // Read once, so the main button's face and the stop button's visibility describe the same
    // state.
    const Speaker::State state = m_speaker.state();
    const ListenButtonFace face = listenButtonFace(state);
    listen::styleFlatButton(*m_main, face.title, face.symbol, listen::accent(), systemFont(13, QFont::Medium), 14);
    m_main->setToolTip(face.help);

    const QColor secondary = listen::color(listen::secondaryInk);
    listen::styleFlatButton(*m_stop, QString(), QStringLiteral("stop.fill"), secondary, systemFont(11), 11);
    m_stop->setToolTip(stopHelp);
    m_stop->setAccessibleName(QStringLiteral("Stop"));
    m_stop->setVisible(showsStopButton(state));

    m_speed->setText(speedLabel(storedSpeed()));
    m_speed->setFont(systemFont(12));
    listen::setTextColor(*m_speed, secondary);
    fillSpeeds();
}

} // namespace quillmar
