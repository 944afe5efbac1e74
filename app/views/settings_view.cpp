/*
 * Builds the Settings window and keeps its controls in step with the stored settings. A user's
 * choice is written to Defaults or handed to a setter; when Defaults reports a change to a key in
 * m_keys, refresh() runs the functions in m_refreshers, which read the settings back into the
 * controls, and fits the window's height to the shown tab. The tab builders fill both m_keys and
 * m_refreshers, so they must run before the constructor's first refresh. open() keeps one shared
 * window, while other callers may construct and own one themselves.
 */
#include "app/views/settings_view.h"

#include "app/about.h"
#include "app/views/acknowledgements_view.h"
#include "app/views/window_place.h"
#include "listening/voice_rules.h"
#include "platform/defaults.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"
#include "platform/look/symbols.h"
#include "platform/setting_keys.h"
#include "reader/highlights_export.h"
#include "reader/views/accent_swatches.h"
#include "store/library.h"
#include "suggestions/tag_sense.h"
#include "window/views/icon_label.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace quillmar {

// QComboBox steps to the neighbouring entry under the wheel and emits activated, which picker()
// would take as a choice and store. An ignored event passes on to the parent instead.
void ChoicePicker::wheelEvent(QWheelEvent* event)
{
    // The window scrolls on; the value stays.
    event->ignore();
}

void ChoicePicker::keyPressEvent(QKeyEvent* event)
{
    // These keys must not open the list: they move the focus on or close things, so they keep the
    // base class's handling.
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        QComboBox::keyPressEvent(event);
        return;
    default:
        break;
    }
    // Key chords are left for the parents to handle. Shift is not in the mask, so Shift with a
    // letter still opens the list.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        event->ignore();
        return;
    }
    // Arrows, Home, End, the page keys and typed letters would each store a
    // neighbouring choice; they open the list instead.
    showPopup();
    event->accept();
}

namespace {

// A section of a grouped form: a rounded card holding rows.
class SectionFrame final : public QWidget {
public:
    explicit SectionFrame(QWidget* parent) : QWidget(parent)
    {
        // The colours are looked up at each paint, so a change of appearance needs no more than a
        // repaint.
        connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = SystemAppearance::shared().current();
        p.setPen(QPen(colors::rule.resolve(a), 1));
        p.setBrush(colors::card.resolve(a));
        // A pen one unit wide is centred on its path. In a frame of 100 by 40 the path runs from
        // 0.5, 0.5 to 99.5, 39.5, so the line covers just the outermost pixels; without the inset
        // half of it would fall outside the widget and be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// Makes the small grey text under a control, empty until the caller or a refresher sets it.
// Wrapping makes its height depend on the width, which is why fitHeight() asks the layout for a
// height at a given width. Plain text keeps characters such as < in a folder's name from being
// read as markup.
QLabel* helpLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name + QStringLiteral(".help"));
    label->setFont(systemFont(11.5));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    return label;
}

QString home()
{
    return QDir::homePath();
}

std::optional<QString> chooseFolderWithDialog(QWidget* parent)
{
    // QFileDialog's own dialog has a "Create New Folder" button.
    const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("Highlights Folder"), home(),
                                                             QFileDialog::ShowDirsOnly);
    // The dialog answers an empty string when the user cancels; that becomes "no folder", and
    // chooseFolder() then leaves the setting alone.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

// The slot that open() and current() share. The QPointer turns null by itself when the window is
// deleted, so current() answers null after a close and the next open() builds a new window.
QPointer<SettingsView>& openWindow()
{
    static QPointer<SettingsView> window;
    return window;
}

} // namespace

// A pair of plain pointers for filling one card. It owns nothing: the frame belongs to the tab's
// page, so a Section can go out of scope when the builder returns, and refreshers may go on using
// the frame.
struct SettingsView::Section {
    QWidget* frame;
    QVBoxLayout* rows;

    static Section add(QVBoxLayout* tab)
    {
        // The layout's parent widget is the page, because tabLayout() installs the layout on it. A
        // layout not yet installed on a widget would give null here, and the frame would have no
        // parent.
        auto* frame = new SectionFrame(tab->parentWidget());
        auto* rows = new QVBoxLayout(frame);
        rows->setContentsMargins(14, 10, 14, 10);
        rows->setSpacing(8);
        tab->addWidget(frame);
        return {frame, rows};
    }

    // A labelled row: the title at the leading edge, the content at the trailing one.
    QWidget* row(const QString& title, QWidget* content) const
    {
        auto* line = new QWidget(frame);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(title, line);
        label->setBuddy(content);
        layout->addWidget(label);
        layout->addStretch(1);
        // The content becomes a child of the row's widget. readingTab() depends on this: it takes
        // the parent of a picker's box to hide the title and the box together.
        content->setParent(line);
        layout->addWidget(content);
        rows->addWidget(line);
        return line;
    }

    QLabel* help(const QString& name) const
    {
        QLabel* label = helpLabel(name, frame);
        rows->addWidget(label);
        return label;
    }
};

namespace {

QVBoxLayout* tabLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(14);
    return layout;
}

} // namespace

SettingsView::SettingsView(Library& library, Services services, QWidget* parent)
    : QWidget(parent), m_library(library), m_services(std::move(services)), m_voiceChoice(voiceChoice())
{
    // Services left empty by the caller get the real dialog and the real feedback action, so the
    // click handlers can call both without testing them.
    if (!m_services.chooseFolder)
        m_services.chooseFolder = chooseFolderWithDialog;
    if (!m_services.sendFeedback)
        m_services.sendFeedback = [] { sendFeedback(); };
    // Escape and Ctrl+W close the window, as in every desktop app.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        new QShortcut(keys, this, this, &QWidget::close);
    setWindowTitle(QStringLiteral("Settings"));
    setFixedWidth(500);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    m_tabBar = new QTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("tabs"));
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(false);
    layout->addWidget(m_tabBar, 0, Qt::AlignHCenter);
    m_pageLayout = new QVBoxLayout;
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_pageLayout);

    // The order here is the order of the tabs. The loop below appends to m_pages, m_tabSymbols and
    // the tab bar together, so one index means the same tab in all three; a tab added to one list
    // alone would shift the others.
    const struct {
        IconLabel label;
        QWidget* (SettingsView::*make)();
    } tabs[] = {
        {iconLabel(QStringLiteral("General"), QStringLiteral("gearshape")), &SettingsView::generalTab},
        {iconLabel(QStringLiteral("Reading"), QStringLiteral("text.alignleft")), &SettingsView::readingTab},
        {iconLabel(QStringLiteral("Listening"), QStringLiteral("headphones")), &SettingsView::listeningTab},
        {iconLabel(QStringLiteral("Library"), QStringLiteral("books.vertical")), &SettingsView::libraryTab},
        {iconLabel(QStringLiteral("About"), QStringLiteral("info.circle")), &SettingsView::aboutTab},
    };
    for (const auto& tab : tabs) {
        // Building a page also registers its refreshers and keys. The pages are children of the
        // window, so it owns them even while they are hidden and in no layout.
        QWidget* page = (this->*tab.make)();
        page->setObjectName(tab.label.title);
        page->hide();
        m_pages.append(page);
        m_tabSymbols.append(tab.label.symbol);
        m_tabBar->addTab(tab.label.title);
    }
    paintTabIcons();
    // Connected after the tabs are added: adding the first one already makes it current and emits
    // this signal, and the constructor shows that page itself further down. Only the shown page is
    // in m_pageLayout, so the hidden ones don't add to the window's height.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (m_page) {
            m_pageLayout->removeWidget(m_page);
            m_page->hide();
        }
        // value() answers null for an index out of range, such as the -1 of a bar without a
        // current tab.
        m_page = m_pages.value(index);
        if (m_page) {
            m_pageLayout->addWidget(m_page);
            m_page->show();
        }
        fitHeight();
    });
    // picker() adds the keys of the boxes it makes; these are added by hand. If a key that a
    // refresher reads is missing from the set, a change made outside this window leaves the
    // control showing the old value until something else causes a refresh.
    m_keys += {QStringLiteral("suggestTags"), QStringLiteral("voiceEngine"), QStringLiteral("voiceSpeaker"),
               QStringLiteral("highlightsFolder"), QStringLiteral("highlightsFolderBookmark")};
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString& key) {
        if (m_keys.contains(key))
            refresh();
    });
    // This first refresh fills the controls and sets which rows are visible. m_page is set after
    // it, so the height is fitted once the first page is in the layout.
    refresh();
    m_page = m_pages.first();
    m_pageLayout->addWidget(m_page);
    m_page->show();
    fitHeight();
}

void SettingsView::paintTabIcons()
{
    const QColor tint = palette().color(QPalette::WindowText);
    for (qsizetype i = 0; i < m_tabSymbols.size(); ++i)
        m_tabBar->setTabIcon(int(i), QIcon(symbolPixmap(m_tabSymbols[i], 16, tint, QFont::Normal,
                                                        devicePixelRatioF())));
}

void SettingsView::changeEvent(QEvent* event)
{
    // The icons are drawn in the window's text colour, which is only new
    // once the window has taken the new palette: a change of appearance
    // reaches the window after the appearance itself says it changed.
    if (event->type() == QEvent::PaletteChange && m_tabBar)
        paintTabIcons();
    QWidget::changeEvent(event);
}

// Shows the one shared window, making it if there is none. While one is open, `library` is not
// used: the window keeps the library it was built with. The reference is good only until the
// window closes.
SettingsView& SettingsView::open(Library& library)
{
    QPointer<SettingsView>& window = openWindow();
    if (!window) {
        window = new SettingsView(library);
        // Set here and not in the constructor, because a window made elsewhere can have another
        // owner: the screenshot code holds its own in a unique_ptr.
        window->setAttribute(Qt::WA_DeleteOnClose);
        placeBesideMainWindow(*window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

SettingsView* SettingsView::current()
{
    return openWindow();
}

QStringList SettingsView::tabNames() const
{
    QStringList names;
    for (int i = 0; i < m_tabBar->count(); ++i)
        names.append(m_tabBar->tabText(i));
    return names;
}

// The name must match a tab's title exactly, capitals included: "Library" is index 3, while
// "library" answers false and leaves the tab as it was. Changing the index emits currentChanged,
// whose handler swaps the page and fits the height.
bool SettingsView::showTab(const QString& name)
{
    const int index = int(tabNames().indexOf(name));
    if (index < 0)
        return false;
    m_tabBar->setCurrentIndex(index);
    return true;
}

QString SettingsView::currentTab() const
{
    return m_tabBar->tabText(m_tabBar->currentIndex());
}

void SettingsView::fitHeight()
{
    // The window is as tall as the shown tab's content, its help texts
    // wrapped at the window's width.
    layout()->activate();
    // activate() comes first so that rows just shown or hidden are counted. The 500 is the width
    // fixed in the constructor, and the two must change together, or the help texts would be
    // measured at a width they are not drawn at.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(500)
                                                     : layout()->totalSizeHint().height();
    setFixedHeight(height);
}

// Adds a titled row with a box of choices and ties it to the setting `picker.key`. With an empty
// key nothing is stored or refreshed here, and both are left to `chosen` and a refresher of the
// caller's.
ChoicePicker* SettingsView::picker(Section& section, const SettingPicker& picker,
                                   std::function<void(const QVariant&)> chosen)
{
    auto* box = new ChoicePicker(section.frame);
    box->setObjectName(picker.key);
    box->setAccessibleName(picker.title);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const SettingChoice& choice : picker.choices)
        box->addItem(choice.label, choice.value);
    QWidget* row = section.row(picker.title, box);
    row->setObjectName(picker.key + QStringLiteral(".row"));
    const QString key = picker.key;
    // Only an explicit choice stores, and only then do the choice's
    // consequences run: never when the window is first shown.
    connect(box, &QComboBox::activated, this, [box, key, chosen](int index) {
        // The value is stored before `chosen` runs, so `chosen` finds the new setting in Defaults.
        // A refresh set off by the write can also run before it.
        const QVariant value = box->itemData(index);
        if (!key.isEmpty())
            Defaults::shared().setValue(key, value);
        if (chosen)
            chosen(value);
    });
    if (!key.isEmpty()) {
        m_keys.insert(key);
        // setCurrentIndex() does not emit activated, so showing a stored value never writes it
        // back. Were the box connected to currentIndexChanged instead, each refresh would count as
        // a choice.
        m_refreshers.append([box, picker] {
            const QVariant stored = Defaults::shared().value(picker.key, settingDefault(picker.key));
            box->setCurrentIndex(choiceIndex(picker, stored));
        });
    }
    return box;
}

QWidget* SettingsView::generalTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = tabLayout(page);
    Section first = Section::add(layout);
    picker(first, settings::listPicker());
    picker(first, settings::partsPicker());
    first.row(QStringLiteral("Accent"), new AccentSwatches(first.frame));

    Section second = Section::add(layout);
    auto* suggest = new QCheckBox(QStringLiteral("Suggest tags"), second.frame);
    suggest->setObjectName(QStringLiteral("suggestTags"));
    second.rows->addWidget(suggest);
    // clicked comes from the user alone, while toggled would also follow setChecked(). With
    // toggled, the refresher below, which shows the switch off where no tag can be suggested,
    // would store that "off" over the user's choice.
    connect(suggest, &QCheckBox::clicked, this, [](bool on) { Defaults::shared().setValue(QStringLiteral("suggestTags"), on); });
    QLabel* suggestHelp = second.help(QStringLiteral("suggestTags"));
    // Where no tag can be suggested the switch shows off and cannot be
    // changed, as its text says; the stored choice stays for a build that
    // can.
    m_refreshers.append([suggest, suggestHelp] {
        const bool canSuggest = TagSense::shared().sense() != nullptr;
        suggest->setEnabled(canSuggest);
        suggest->setChecked(canSuggest && settingBool(QStringLiteral("suggestTags")));
        suggestHelp->setText(settings::suggestTagsHelp(canSuggest));
    });
    layout->addStretch(1);
    return page;
}

QWidget* SettingsView::readingTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = tabLayout(page);
    Section first = Section::add(layout);
    picker(first, settings::readingModePicker());
    // The parent of the box is its whole row, so the refresher hides the title along with the
    // control.
    QWidget* pageTurn = picker(first, settings::pageTurnPicker())->parentWidget();
    picker(first, settings::alignPicker());
    QLabel* modeHelp = first.help(QStringLiteral("readingMode"));
    m_refreshers.append([pageTurn, modeHelp] {
        const QString mode = settingText(QStringLiteral("readingMode"));
        // Turning pages matters in "pages" mode only; the row is hidden for any other value.
        // refresh() fits the height afterwards, so the window closes the gap.
        pageTurn->setVisible(mode == u"pages");
        modeHelp->setText(settings::readingModeHelp(mode));
    });

    Section second = Section::add(layout);
    picker(second, settings::wordsPerMinutePicker());
    // This text depends on no setting, so it is set once and needs no refresher.
    second.help(QStringLiteral("wordsPerMinute"))->setText(settings::wordsPerMinuteHelp());

    Section third = Section::add(layout);
    picker(third, settings::translationPicker());
    QLabel* translationHelp = third.help(QStringLiteral("translateInto"));
    m_refreshers.append([translationHelp] {
        translationHelp->setText(settings::translationHelp(settingText(QStringLiteral("translateInto"))));
    });
    layout->addStretch(1);
    return page;
}

QWidget* SettingsView::listeningTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = tabLayout(page);
    Section first = Section::add(layout);
    auto* listen = new QCheckBox(QStringLiteral("Listen to articles"), first.frame);
    listen->setObjectName(QStringLiteral("listen"));
    first.rows->addWidget(listen);
    QLabel* listenHelp = first.help(QStringLiteral("voiceEngine"));
    // Ticking the box chooses the built-in voice with the stored speaker number: a voiceSpeaker of
    // 3 gives "quillmar:3". Unticking it chooses "none".
    connect(listen, &QCheckBox::clicked, this, [this](bool on) {
        setVoiceChoice(on ? QStringLiteral("quillmar:%1").arg(settingInt(QStringLiteral("voiceSpeaker")))
                          : QStringLiteral("none"));
        // A refresh set off inside setVoiceChoice() still sees the old m_voiceChoice. So the
        // choice is read again here and refresh() called once more, or the voice box could stay on
        // the earlier entry.
        m_voiceChoice = voiceChoice();
        refresh();
    });

    Section second = Section::add(layout);
    const SettingPicker voices = settings::voicePicker();
    ChoicePicker* voice = picker(second, voices, [this](const QVariant& value) {
        // Set before setVoiceChoice(), because a refresh during that call selects the box's entry
        // from m_voiceChoice; in the other order it would put the box back on the old voice for
        // that refresh.
        m_voiceChoice = value.toString();
        setVoiceChoice(m_voiceChoice);
    });
    // Replaces the name picker() took from the key; the row's own name is not changed.
    voice->setObjectName(QStringLiteral("voice"));
    picker(second, settings::speedPicker());
    second.help(QStringLiteral("voice"))->setText(settings::voiceHelp());

    Section third = Section::add(layout);
    picker(third, settings::audioKeepingPicker());
    QLabel* audioHelp = third.help(QStringLiteral("audioKeeping"));

    QWidget* voiceSection = second.frame;
    QWidget* audioSection = third.frame;
    // The voice and audio cards are shown unless the engine is "none". The voice box is selected
    // from m_voiceChoice, the combined text such as "quillmar:3", and not from the engine's name
    // alone.
    m_refreshers.append([this, listen, listenHelp, voice, voices, voiceSection, audioSection, audioHelp] {
        const QString engine = settingText(QStringLiteral("voiceEngine"));
        const bool on = engine != u"none";
        listen->setChecked(on);
        listenHelp->setText(settings::listeningHelp(engine));
        voiceSection->setVisible(on);
        audioSection->setVisible(on);
        voice->setCurrentIndex(choiceIndex(voices, m_voiceChoice));
        audioHelp->setText(settings::audioKeepingHelp(settingText(QStringLiteral("audioKeeping"))));
    });
    layout->addStretch(1);
    return page;
}

QWidget* SettingsView::libraryTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = tabLayout(page);
    // Turns null when the library is destroyed, so the two callbacks below do nothing if a choice
    // is made after that.
    QPointer<Library> library = &m_library;

    Section first = Section::add(layout);
    // The new limit is applied as soon as it is chosen, not just stored. The same goes for the
    // archive's limit below, which purges at once. Merely showing the window starts neither, as a
    // refresh does not count as a choice.
    picker(first, settings::arrivedKeepDaysPicker(), [library](const QVariant& days) {
        if (library)
            library->archiveOldFollowArrivals(days.toInt());
    });
    first.help(QStringLiteral("arrivedKeepDays"))->setText(settings::arrivedKeepDaysHelp());

    Section second = Section::add(layout);
    picker(second, settings::keepDaysPicker(), [library](const QVariant& days) {
        if (library)
            library->purgeOldArchived(days.toInt());
    });
    QLabel* keepHelp = second.help(QStringLiteral("archiveKeepDays"));

    Section third = Section::add(layout);
    auto* folderRow = new QWidget(third.frame);
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    auto* folder = new QLabel(folderRow);
    folder->setObjectName(QStringLiteral("highlightsFolder"));
    folder->setForegroundRole(QPalette::PlaceholderText);
    // Also the width the refresher cuts the path to, so a long path cannot push the buttons out of
    // the row.
    folder->setMaximumWidth(200);
    folder->setTextFormat(Qt::PlainText);
    auto* choose = new QPushButton(QStringLiteral("Choose…"), folderRow);
    choose->setObjectName(QStringLiteral("highlightsFolder.choose"));
    auto* stop = new QPushButton(QStringLiteral("Stop"), folderRow);
    stop->setObjectName(QStringLiteral("highlightsFolder.stop"));
    folderLayout->addWidget(folder);
    folderLayout->addWidget(choose);
    folderLayout->addWidget(stop);
    third.row(QStringLiteral("Highlights folder"), folderRow);
    QLabel* folderHelp = third.help(QStringLiteral("highlightsFolder"));
    connect(choose, &QPushButton::clicked, this, &SettingsView::chooseFolder);
    connect(stop, &QPushButton::clicked, this, [] { clearHighlightsFolder(); });

    m_refreshers.append([keepHelp, folder, stop, folderHelp] {
        keepHelp->setText(settings::keepDaysHelp(settingInt(QStringLiteral("archiveKeepDays"))));
        const QString path = settingText(QStringLiteral("highlightsFolder"));
        const QString shown = settings::highlightsFolderText(path, home());
        // One line, cut in the middle: the two ends of a path say the most.
        folder->setText(folder->fontMetrics().elidedText(shown, Qt::ElideMiddle, folder->maximumWidth()));
        // The label may show the path shortened, so the tooltip carries the stored path in full.
        folder->setToolTip(path);
        // With no folder stored there is nothing to stop, so the button is hidden.
        stop->setVisible(!path.isEmpty());
        folderHelp->setText(settings::highlightsFolderHelp(path, highlightsFolderNeedsChoosing()));
    });
    layout->addStretch(1);
    return page;
}

// Cancelling, or an empty path, changes nothing. Otherwise the folder is set first, since the
// files go to the folder that is set. All articles are then written at once: the library's
// highlightsChanged hook writes an article's file only when its highlights change, so older
// highlights would not reach the new folder.
void SettingsView::chooseFolder()
{
    const std::optional<QString> folder = m_services.chooseFolder(this);
    if (!folder || folder->isEmpty())
        return;
    setHighlightsFolder(*folder);
    writeHighlightsFiles(m_library.articles());
}

QWidget* SettingsView::aboutTab()
{
    auto* page = new QWidget(this);
    QVBoxLayout* layout = tabLayout(page);
    Section section = Section::add(layout);
    auto* version = new QLabel(appVersionText(), section.frame);
    version->setObjectName(QStringLiteral("version"));
    version->setForegroundRole(QPalette::PlaceholderText);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    section.row(QStringLiteral("Quillmar"), version);

    auto* feedback = new QPushButton(QStringLiteral("Send Feedback…"), section.frame);
    feedback->setObjectName(QStringLiteral("sendFeedback"));
    auto* thanks = new QPushButton(QStringLiteral("Acknowledgements…"), section.frame);
    thanks->setObjectName(QStringLiteral("acknowledgements"));
    section.rows->addWidget(feedback, 0, Qt::AlignLeft);
    section.rows->addWidget(thanks, 0, Qt::AlignLeft);
    connect(feedback, &QPushButton::clicked, this, [this] { m_services.sendFeedback(); });
    connect(thanks, &QPushButton::clicked, this, [this] {
        // open() returns at once and leaves the sheet on screen, so the sheet is made with new and
        // deletes itself when closed; a local variable would be gone before the user saw it.
        auto* sheet = new AcknowledgementsView(loadAcknowledgements(), this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    layout->addStretch(1);
    return page;
}

// Runs the refreshers of all the tabs, whichever key changed, so hidden pages are already right
// when their tab is chosen. Refreshers can show or hide rows and change the length of help texts,
// so the height is fitted after the last of them.
void SettingsView::refresh()
{
    for (const auto& refresher : m_refreshers)
        refresher();
    if (m_page)
        fitHeight();
}

} // namespace quillmar
