#pragma once

// The sheet that offers the built-in voice when no voice can read the
// article yet: it downloads and loads the voice, then reads the shown
// article with it, or is declined. Shown while the speaker wants a voice;
// it closes itself once the speaker no longer does. Escape and "Not Now" do
// nothing while the voice is fetched; closing it then (its frame, a quit)
// cancels the download and declines as "Not Now" does. Main thread only.

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quillmar {

class QuillmarVoice;
class Speaker;

class VoiceSheet final : public QDialog {
    Q_OBJECT
public:
    // `instruction` and `buttonTitle` are a way to a better system voice
    // that a window may pass; the sheet offers only the built-in voice and
    // keeps them for the caller.
    VoiceSheet(Speaker& speaker, QuillmarVoice& voice, QWidget* parent = nullptr, QString instruction = {},
               QString buttonTitle = {});

    QPushButton* notNowButton() const { return m_notNow; }
    QPushButton* downloadButton() const { return m_download; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* statusLabel() const { return m_status; }
    const QString& instruction() const { return m_instruction; }
    const QString& buttonTitle() const { return m_buttonTitle; }

    void reject() override;
    // Draws the sheet for this progress and trouble, whatever the voice's
    // own (pictures of each state).
    void present(std::optional<double> fetching, const std::optional<QString>& trouble);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void notNow();
    QCoro::Task<> download();

    Speaker& m_speaker;
    QuillmarVoice& m_voice;
    QString m_instruction;
    QString m_buttonTitle;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_notNow = nullptr;
    QPushButton* m_download = nullptr;
    // Closing by "Not Now" or by a finished download, not by the speaker.
    bool m_leaving = false;
};

} // namespace quillmar
