/*
 * A small panel that shows the speaker's state and toggles reading an article aloud, and a sheet
 * that offers the built-in voice. The panel calls the speaker directly, while the sheet only
 * writes the voice engine setting and closes.
 */
#include "window/views/standins.h"

#include "window/window_settings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

ListenPanel::ListenPanel(Speaker& speaker, std::optional<Article> article, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    // Read once, as the panel is built; the label keeps this text while the panel stays open.
    const char* status = speaker.state() == Speaker::State::speaking ? "Listening"
                         : speaker.state() == Speaker::State::paused ? "Paused"
                                                                      : "Not listening";
    layout->addWidget(new QLabel(QString::fromLatin1(status), this));
    auto* listen = new QPushButton(QStringLiteral("Listen"), this);
    listen->setEnabled(article.has_value());
    // The article is copied into the handler, but the speaker is held by reference and must
    // outlive the panel. Without an article the button is disabled.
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
    // Only this button writes the setting. Its accept role also makes the button box emit
    // `accepted`, which closes the sheet; Cancel closes it with the setting untouched.
    connect(use, &QPushButton::clicked, this, [] { setting::voiceEngine.set(QStringLiteral("quillmar")); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 160);
}

} // namespace quillmar
