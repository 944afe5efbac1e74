#include "window/views/window_sheets.h"

#include "listening/quillmar_voice.h"
#include "listening/views/voice_sheet.h"
#include "store/library.h"
#include "reader/views/share_sheet.h"
#include "saving/views/sign_in_sheet.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// The "Rename" alert. Only Rename (or Return) renames. Closed by the window
// frame, the platform's dismissal, it is cancelled, as by Cancel or Escape.
// Closed as the application quits (which closes its windows first, the
// platform never does so), it renames nothing and what is typed stays for
// the next start, as after a kill.
class RenameAlert final : public QDialog {
public:
    using QDialog::QDialog;

    // Whether it closed as the application quit.
    bool leftForQuit() const { return m_leftForQuit; }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (isVisible()) {
            m_leftForQuit = !event->spontaneous();
            reject();
        }
        event->accept();
    }

private:
    bool m_leftForQuit = false;
};

} // namespace

WindowSheets::WindowSheets(QWidget& window, WindowState& state, ContentView& content, Speaker& speaker,
                           Library* library, std::function<void(const QString&)> copyText)
    : QObject(&window), m_window(window), m_state(state), m_content(content), m_speaker(speaker),
      m_library(library), m_copyText(std::move(copyText))
{
    // A publication's address from anywhere in the application opens the
    // sign-in sheet there.
    new SignInOpener([this](const SignInRequest& request) { m_state.update([&](WindowFields& f) { f.signingIn = request; }); },
                     this);
    connect(&m_speaker, &Speaker::changed, this, &WindowSheets::refresh);
}

QDialog* WindowSheets::sheet(const QString& name) const
{
    if (name == u"share")
        return m_share;
    if (name == u"signIn")
        return m_signIn;
    if (name == u"voice")
        return m_voice;
    if (name == u"rename")
        return m_rename;
    return nullptr;
}

void WindowSheets::alert(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, &m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void WindowSheets::setMailCard(std::function<void(const QString&, const QString&)> mail)
{
    m_mailCard = std::move(mail);
}

void WindowSheets::refresh()
{
    const WindowFields& f = m_state.fields();

    // A new request (a new id) replaces the open sheet.
    if (f.sharing && (!m_share || m_shareID != f.sharing->id)) {
        if (m_share)
            m_share->close();
        m_shareID = f.sharing->id;
        std::function<void(const QString&)> email;
        if (m_mailCard)
            email = [mail = m_mailCard, title = f.sharing->title](const QString& file) { mail(title, file); };
        auto* sheet = new ShareSheet(*f.sharing, &m_window, QString(), std::move(email));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, [this, id = m_shareID] {
            if (m_state.fields().sharing && m_state.fields().sharing->id == id)
                m_state.update([](WindowFields& fields) { fields.sharing.reset(); });
        });
        m_share = sheet;
        sheet->open();
    } else if (!f.sharing && m_share) {
        m_share->close();
    }

    if (f.signingIn && (!m_signIn || m_signInID != f.signingIn->id)) {
        if (m_signIn)
            m_signIn->close();
        m_signInID = f.signingIn->id;
        auto* sheet = new SignInSheet(*f.signingIn, {}, &m_window, m_library);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Every way of closing it is its done.
        connect(sheet, &QDialog::finished, this, [this, id = m_signInID] {
            if (m_state.fields().signingIn && m_state.fields().signingIn->id == id)
                m_content.signInDone();
        });
        m_signIn = sheet;
        sheet->open();
    } else if (!f.signingIn && m_signIn) {
        m_signIn->close();
    }

    // A word from listening (the built-in voice could not be loaded), once.
    if (const std::optional<QString> notice = m_speaker.takeNotice())
        alert(*notice);

    if (m_speaker.wantsVoice() && !m_voice) {
        auto* sheet = new VoiceSheet(m_speaker, QuillmarVoice::shared(), &m_window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_voice = sheet;
        sheet->open();
    }

    if (f.renamingID && !m_rename) {
        const QString id = *f.renamingID;
        const bool resumed = f.renameResumed;
        auto* dialog = new RenameAlert(&m_window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setWindowTitle(QStringLiteral("Rename"));
        auto* layout = new QVBoxLayout(dialog);
        auto* field = new QLineEdit(f.renameText, dialog);
        field->setPlaceholderText(QStringLiteral("Title"));
        field->selectAll();
        connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { m_content.setRenameText(text); });
        connect(field, &QLineEdit::textEdited, this, [this, id](const QString& text) { emit renameTyped(id, text); });
        layout->addWidget(field);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
        QPushButton* rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
        rename->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        layout->addWidget(buttons);
        connect(dialog, &QDialog::finished, this, [this, dialog, id](int result) {
            m_content.finishRenaming(result == QDialog::Accepted);
            if (!dialog->leftForQuit())
                emit renameTyped(id, QString());
        });
        dialog->resize(360, dialog->sizeHint().height());
        m_rename = dialog;
        dialog->open();
        // The dialog's first focus selects the whole field: a text typed
        // before takes the next key after it instead.
        if (resumed) {
            field->deselect();
            field->end(false);
        }
    } else if (!f.renamingID && m_rename && m_rename->isVisible()) {
        m_rename->reject();
    }
}

} // namespace quillmar
