#include "window/views/standins.h"

#include "platform/web_profile.h"
#include "reader/size_steps.h"
#include "window/window_settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace quillmar {

ContentsList::ContentsList(const QList<Heading>& headings, int current, std::function<void(int)> choose,
                           QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* list = new QListWidget(this);
    list->setAccessibleName(QStringLiteral("Contents"));
    for (const Heading& heading : headings) {
        auto* item = new QListWidgetItem(QString(std::max(0, heading.level - 1) * 2, u' ') + heading.text, list);
        item->setData(Qt::UserRole, heading.id);
    }
    if (current >= 0 && current < list->count())
        list->setCurrentRow(current);
    connect(list, &QListWidget::itemClicked, this,
            [choose](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toInt()); });
    layout->addWidget(list);
    setMinimumSize(260, std::min(360, 40 + 24 * int(headings.size())));
}

namespace {

// A row of choices written to a text setting.
QComboBox* settingChoice(const WindowSetting<QString>& setting, const QStringList& values, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(values);
    box->setCurrentText(setting.get());
    QObject::connect(box, &QComboBox::currentTextChanged, box, [setting](const QString& value) { setting.set(value); });
    return box;
}

} // namespace

TextPanel::TextPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* size = new QSlider(Qt::Horizontal, this);
    size->setAccessibleName(QStringLiteral("Text size"));
    size->setRange(0, int(readerSizeSteps.size()) - 1);
    size->setPageStep(1);
    size->setTickPosition(QSlider::TicksBelow);
    size->setValue(nearestSizeStep(setting::readerSize.get()));
    // The stored size changes only when the user moves the rail.
    connect(size, &QSlider::valueChanged, this, [](int step) { setting::readerSize.set(readerSizeSteps[step]); });
    layout->addWidget(size);
    layout->addWidget(settingChoice(setting::appearance, {"system", "light", "dark"}, this));
    layout->addWidget(settingChoice(setting::readingMode, {"scroll", "pages"}, this));
    layout->addWidget(settingChoice(setting::look, {"paper", "open"}, this));
    auto* wide = new QCheckBox(QStringLiteral("Wide page"), this);
    wide->setChecked(readSetting(QStringLiteral("wideReading"), false));
    connect(wide, &QCheckBox::toggled, this, [](bool on) { writeSetting(QStringLiteral("wideReading"), on); });
    layout->addWidget(wide);
    setMinimumWidth(240);
}

ListenPanel::ListenPanel(Speaker& speaker, std::optional<Article> article, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    const char* status = speaker.state() == Speaker::State::speaking ? "Listening"
                         : speaker.state() == Speaker::State::paused ? "Paused"
                                                                      : "Not listening";
    layout->addWidget(new QLabel(QString::fromLatin1(status), this));
    auto* listen = new QPushButton(QStringLiteral("Listen"), this);
    listen->setEnabled(article.has_value());
    connect(listen, &QPushButton::clicked, this, [&speaker, article] {
        if (article)
            speaker.toggle(article->lang);
    });
    layout->addWidget(listen);
    setMinimumWidth(220);
}

const QString VoiceSheet::instruction = QStringLiteral(
    "No voice on this computer reads this article well yet. Install a speech voice for your language "
    "through your system's package manager (for example espeak-ng or a Piper voice), or use the built-in "
    "Quillmar voice.");
const QString VoiceSheet::buttonTitle = QStringLiteral("Use the Quillmar Voice");

VoiceSheet::VoiceSheet(Speaker& speaker, QWidget* parent) : QDialog(parent)
{
    Q_UNUSED(speaker);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(instruction, this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    auto* use = buttons->addButton(buttonTitle, QDialogButtonBox::AcceptRole);
    connect(use, &QPushButton::clicked, this, [] { setting::voiceEngine.set(QStringLiteral("quillmar")); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 160);
}

ShareSheet::ShareSheet(const SharedQuote& quote, std::function<void(const QString&)> copy, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Share"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("“") + quote.text + QStringLiteral("”"), this);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* source = new QLabel(quote.title + (quote.site.isEmpty() ? QString() : QStringLiteral(" · ") + quote.site), this);
    source->setWordWrap(true);
    layout->addWidget(source);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto* copyButton = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
    const QString copied = QStringLiteral("“") + quote.text + QStringLiteral("” ") + quote.title +
                           (quote.url.isEmpty() ? QString() : QStringLiteral(" ") + quote.url.toString());
    connect(copyButton, &QPushButton::clicked, this, [copy, copied] { copy(copied); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(440, 220);
}

SignInSheet::SignInSheet(const SignInRequest& request, QWidget* parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Sign In"));
    auto* layout = new QVBoxLayout(this);
    m_address = new QLineEdit(this);
    m_address->setPlaceholderText(QStringLiteral("Address"));
    m_address->setText(request.start ? request.start->host() : QString());
    layout->addWidget(m_address);
    m_page = new QWebEngineView(this);
    m_page->setPage(new QWebEnginePage(&webProfile(), m_page));
    if (request.start)
        m_page->load(*request.start);
    layout->addWidget(m_page, 1);
    connect(m_address, &QLineEdit::returnPressed, this, [this] {
        const QUrl typed = QUrl::fromUserInput(m_address->text().trimmed());
        // Only web pages open in the sign-in browser.
        if (typed.scheme() == u"https" || typed.scheme() == u"http")
            m_page->load(typed);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Done"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(900, 680);
}

} // namespace quillmar
