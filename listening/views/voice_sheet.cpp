#include "listening/views/voice_sheet.h"

#include "listening/quillmar_voice.h"
#include "listening/speaker.h"
#include "listening/views/listen_look.h"
#include "platform/look/appearance.h"
#include "platform/look/fonts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar {

VoiceSheet::VoiceSheet(Speaker& speaker, QuillmarVoice& voice, QWidget* parent, QString instruction,
                       QString buttonTitle)
    : QDialog(parent), m_speaker(speaker), m_voice(voice), m_instruction(std::move(instruction)),
      m_buttonTitle(std::move(buttonTitle))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Quillmar's voice"));
    setFixedWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Quillmar's voice"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(serifFont(20, QFont::DemiBold));
    layout->addWidget(title);

    auto* body = new QLabel(QStringLiteral("Quillmar has its own voice. It runs on this computer, so it works offline "
                                           "and nothing is sent anywhere. It's a one-time download of about 130 MB."),
                            this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setFont(systemFont(13.5));
    layout->addWidget(body);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    // The progress text or the trouble text: words of the voice, or of a
    // failure, shown as they are.
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(systemFont(13.5));
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->addStretch(1);
    m_notNow = new QPushButton(QStringLiteral("Not Now"), this);
    m_notNow->setAutoDefault(false);
    m_download = new QPushButton(QStringLiteral("Download and Listen"), this);
    m_download->setDefault(true);
    buttons->addWidget(m_notNow);
    buttons->addWidget(m_download);
    layout->addLayout(buttons);

    connect(m_notNow, &QPushButton::clicked, this, &VoiceSheet::notNow);
    connect(m_download, &QPushButton::clicked, this, [this] { download(); });
    connect(&voice, &QuillmarVoice::changed, this, &VoiceSheet::refresh);
    // Its ink and the button's tint are set by hand, so a switch between
    // light and dark while it is open draws them again.
    connect(&SystemAppearance::shared(), &SystemAppearance::changed, this, &VoiceSheet::refresh);
    connect(&speaker, &Speaker::changed, this, [this] {
        // The speaker found a voice after all (a good system voice, on
        // coming back to the application): the sheet has nothing to offer.
        if (!m_speaker.wantsVoice() && !m_leaving) {
            m_leaving = true;
            accept();
        }
    });
    refresh();
}

void VoiceSheet::refresh()
{
    present(m_voice.fetching(), m_voice.trouble());
}

void VoiceSheet::present(std::optional<double> fetching, const std::optional<QString>& trouble)
{
    const QColor secondary = listen::color(listen::secondaryInk);
    listen::setTextColor(*m_status, secondary);
    m_progress->setVisible(fetching.has_value());
    if (fetching) {
        m_progress->setValue(int(std::clamp(*fetching, 0.0, 1.0) * 1000));
        m_status->setText(*fetching < 1 ? QStringLiteral("Fetching the voice…") : QStringLiteral("Loading…"));
    } else if (trouble) {
        m_status->setText(*trouble);
    }
    m_status->setVisible(fetching || trouble);
    m_notNow->setEnabled(!fetching);
    m_download->setEnabled(!fetching);

    // Tinted with the accent while it can be pressed; a disabled button
    // keeps the style's own disabled look.
    QPalette tint = palette();
    const QColor accent = listen::accent();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        tint.setColor(group, QPalette::Button, accent);
        tint.setColor(group, QPalette::ButtonText, accent.lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white));
    }
    m_download->setPalette(tint);
    adjustSize();
}

void VoiceSheet::notNow()
{
    if (m_voice.fetching())
        return;
    m_leaving = true;
    m_speaker.dismissVoiceRequest();
    QDialog::reject();
}

void VoiceSheet::reject()
{
    // Escape is "Not Now", and does nothing while the voice is fetched.
    notNow();
}

void VoiceSheet::closeEvent(QCloseEvent* event)
{
    // Closed by the window frame or by a quit (the application closes its
    // windows first) while the voice is fetched: the download ends with the
    // sheet, leaving the voice as it was, and the voice is declined as by
    // "Not Now". A close refused here would refuse the quit.
    if (m_voice.fetching() && !m_leaving) {
        m_leaving = true;
        m_voice.cancelDownload();
        m_speaker.dismissVoiceRequest();
        QDialog::reject();
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

QCoro::Task<> VoiceSheet::download()
{
    if (m_voice.fetching())
        co_return;
    // Both buttons are disabled while it runs; a second press anywhere else
    // shares this download, since the voice runs one preparation at a time.
    QPointer<VoiceSheet> self(this);
    Speaker* speaker = &m_speaker;
    QuillmarVoice* voice = &m_voice;
    m_download->setEnabled(false);
    m_notNow->setEnabled(false);
    const Result<Done, VoiceError> outcome = co_await voice->prepare();
    if (!outcome) {
        // Cancelled by closing the sheet: nothing to tell.
        if (outcome.error() != VoiceError::cancelled())
            voice->setTrouble(outcome.error().message);
        if (self)
            self->refresh();
        co_return;
    }
    if (self)
        self->m_leaving = true;
    speaker->ownVoiceArrived();
    if (self)
        self->accept();
}

} // namespace quillmar
