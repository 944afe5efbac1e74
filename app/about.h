#pragma once

// Who made what, and the ways back to us: the version text, the feedback
// mail, the acknowledgements text cut into blocks. No widgets.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// "0.1.0 (57)": the project version and the build number; the version alone
// ("0.1.0") when the build has no number, "?" when it has no version.
QString appVersionText(const std::optional<QString>& version, const std::optional<QString>& build);
// This build's.
QString appVersionText();
// The running system's name and version, for the mails.
QString systemVersionText();
// The recipient of feedback and problem reports: the build's setting, none
// when it was left empty.
std::optional<QString> feedbackAddress();

// A mailto link whose every value is percent-encoded in full, so a title
// holding "&", "%41", "+" or line breaks stays whole in its field.
// No address: the mail opens with no recipient.
QUrl mailtoURL(const std::optional<QString>& address, const QString& subject, const QString& body);

// The feedback mail.
QUrl feedbackMailURL();
// Opens it with the desktop's mail program.
void sendFeedback();

struct AcknowledgementBlock {
    enum class Kind { licence, credit, text };
    Kind kind;
    QString text;
    bool operator==(const AcknowledgementBlock&) const = default;
};

// The acknowledgements resource (legal/Acknowledgements.txt) as text, or a
// line saying it could not be found.
QString loadAcknowledgements();
// "# " lines are licences, "## " lines credits, other non-blank lines text;
// each line trimmed first.
QList<AcknowledgementBlock> acknowledgementBlocks(const QString& text);

} // namespace quillmar
