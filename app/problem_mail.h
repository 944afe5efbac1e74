#pragma once

// The problem report for one article: a mail with the article's file
// attached when the desktop can compose one, else a mailto link without it.
// The title, address and text reach a mail program only as separate values
// (a portal call, or xdg-email's arguments with no shell between), or
// percent-encoded in full inside the link.

#include "store/article.h"

#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace quillmar {

struct MailRequest {
    std::optional<QString> address; // none: the mail opens with no recipient
    QString subject;
    QString body;
    std::optional<QString> attachment; // a file path
};

// The report's subject and body for an article.
QString problemMailSubject(const Article& article);
QString problemMailBody(const Article& article);
MailRequest problemMailRequest(const Article& article, const std::optional<QString>& attachment);

// The desktop portal's compose options, without the attachment's descriptor.
QVariantMap portalMailOptions(const MailRequest& request);
// xdg-email's arguments, in order, to be run without a shell.
QStringList xdgEmailArguments(const MailRequest& request);
// The fallback link: no attachment.
QUrl mailtoFallback(const MailRequest& request);

// The ways out to a mail program, behind an interface so tests fake them.
class MailLaunchers {
public:
    virtual ~MailLaunchers() = default;
    // The session bus offers the portal's Email interface.
    virtual bool portalOffersEmail() = 0;
    // True when the portal took the request.
    virtual bool composeWithPortal(const MailRequest& request) = 0;
    // True when xdg-email is on the path.
    virtual bool hasXdgEmail() = 0;
    // True when xdg-email was found and started.
    virtual bool runXdgEmail(const QStringList& arguments) = 0;
    virtual bool openURL(const QUrl& url) = 0;
};

// The desktop's: D-Bus, a program started without a shell, the URL opener.
MailLaunchers& systemMailLaunchers();

enum class MailRoute { portal, xdgEmail, mailto, none };

// With an attachment: the portal, else xdg-email; otherwise (or when both
// fail) the mailto link without the attachment. Answers the way it took.
MailRoute mailProblemReport(const Article& article, const std::optional<QString>& attachment,
                            MailLaunchers& launchers = systemMailLaunchers());

// A mail can carry a file: xdg-email is there (asked first: it costs no
// bus call) or the portal offers Email.
bool canMailAttachment(MailLaunchers& launchers = systemMailLaunchers());
// A mail carrying the request's file: the portal, else xdg-email. A link
// cannot carry a file, so there is no third way: none when both fail.
MailRoute mailAttachment(const MailRequest& request, MailLaunchers& launchers = systemMailLaunchers());

} // namespace quillmar
