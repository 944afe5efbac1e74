/*
 * Builds a mail about an article and hands it to the first way out that accepts it. Pure functions
 * turn one MailRequest into three forms: a map of portal options, an argument list for xdg-email,
 * and a link. The launcher class does the actual calls, and each reports failure as false, which
 * is what moves the two sending functions on to their next choice. The routes are tried one after
 * another on the caller's thread, and the bus calls block it until they answer or time out.
 */
#include "app/problem_mail.h"

#include "app/about.h"
#include "platform/log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace quillmar {

// The title goes in unchanged, quotes included: an article titled Tea gives Quillmar: a problem
// with "Tea".
QString problemMailSubject(const Article& article)
{
    return QStringLiteral("Quillmar: a problem with \"") + article.title + QStringLiteral("\"");
}

QString problemMailBody(const Article& article)
{
    // The blank lines leave room for the person's answer above the details. Full encoding keeps
    // spaces and non-ASCII letters out of the page's address, so it stays one unbroken word in
    // plain text.
    return QStringLiteral("What looks wrong?\n\n\n\n—\nPage: ") + article.url.toString(QUrl::FullyEncoded) +
           QStringLiteral("\nQuillmar ") + appVersionText() + QStringLiteral(" on ") + systemVersionText();
}

MailRequest problemMailRequest(const Article& article, const std::optional<QString>& attachment)
{
    return {feedbackAddress(), problemMailSubject(article), problemMailBody(article), attachment};
}

QVariantMap portalMailOptions(const MailRequest& request)
{
    QVariantMap options;
    // The one recipient goes in under both keys, as a string and as a list, so a portal that reads
    // just one of them still finds it.
    if (request.address) {
        options.insert(QStringLiteral("address"), *request.address);
        options.insert(QStringLiteral("addresses"), QStringList{*request.address});
    }
    options.insert(QStringLiteral("subject"), request.subject);
    options.insert(QStringLiteral("body"), request.body);
    return options;
}

QStringList xdgEmailArguments(const MailRequest& request)
{
    // Each value is its own list entry, so spaces or quotes in a title cannot split it. With
    // neither file nor address the list has five entries, with both it has eight, the address last
    // as the bare argument.
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), request.subject,
                          QStringLiteral("--body"), request.body};
    if (request.attachment)
        arguments << QStringLiteral("--attach") << *request.attachment;
    if (request.address)
        arguments << *request.address;
    return arguments;
}

QUrl mailtoFallback(const MailRequest& request)
{
    return mailtoURL(request.address, request.subject, request.body);
}

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString emailInterface = QStringLiteral("org.freedesktop.portal.Email");

class SystemMailLaunchers final : public MailLaunchers {
public:
    bool portalOffersEmail() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The order matters: the bus interface is asked only once it is known to exist.
        if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(portalService))
            return false;
        QDBusMessage ask = QDBusMessage::createMethodCall(portalService, portalPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        ask << emailInterface << QStringLiteral("version");
        // Any proper reply counts, whatever the version; an error or three seconds of silence
        // means no.
        return bus.call(ask, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
    }

    bool composeWithPortal(const MailRequest& request) override
    {
        QVariantMap options = portalMailOptions(request);
        if (request.attachment) {
            // The portal takes the file as an open descriptor, not a path.
            const int fd = ::open(QFile::encodeName(*request.attachment).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            // Qt can only put this list type into a message once it is registered; registering
            // again on a later call is harmless.
            qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
            // The descriptor object holds its own duplicate, so the one opened above is closed at
            // once and does not leak on any later return.
            const QDBusUnixFileDescriptor descriptor(fd);
            ::close(fd);
            options.insert(QStringLiteral("attachment_fds"),
                           QVariant::fromValue(QList<QDBusUnixFileDescriptor>{descriptor}));
        }
        QDBusMessage compose = QDBusMessage::createMethodCall(portalService, portalPath, emailInterface,
                                                              QStringLiteral("ComposeEmail"));
        compose << QString() << options;
        // A reply means the portal accepted the call, not that the person sent the mail.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(compose, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            logLine(QStringLiteral("mail"), QStringLiteral("the portal did not compose: %1").arg(reply.errorMessage()));
            return false;
        }
        return true;
    }

    bool hasXdgEmail() override { return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty(); }

    bool runXdgEmail(const QStringList& arguments) override
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        // Success means the program started; its exit status is not seen here.
        return !program.isEmpty() && QProcess::startDetached(program, arguments);
    }

    bool openURL(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

MailLaunchers& systemMailLaunchers()
{
    // Built on the first call and shared from then on, so the reference stays valid for callers
    // that keep it.
    static SystemMailLaunchers launchers;
    return launchers;
}

MailRoute mailProblemReport(const Article& article, const std::optional<QString>& attachment, MailLaunchers& launchers)
{
    MailRequest request = problemMailRequest(article, attachment);
    if (!request.address)
        logLine(QStringLiteral("mail"), QStringLiteral("no feedback address in this build: the mail has no recipient"));
    // Without a file the link is enough, so neither the portal nor xdg-email is tried.
    if (request.attachment) {
        if (launchers.portalOffersEmail() && launchers.composeWithPortal(request))
            return MailRoute::portal;
        if (launchers.runXdgEmail(xdgEmailArguments(request)))
            return MailRoute::xdgEmail;
    }
    request.attachment.reset();
    const QUrl url = mailtoFallback(request);
    if (url.isValid() && launchers.openURL(url))
        return MailRoute::mailto;
    return MailRoute::none;
}

bool canMailAttachment(MailLaunchers& launchers)
{
    // Looks only at what the desktop offers, so mailAttachment can still answer none after a true
    // here.
    return launchers.hasXdgEmail() || launchers.portalOffersEmail();
}

MailRoute mailAttachment(const MailRequest& request, MailLaunchers& launchers)
{
    // The attachment is not checked: a request without one would go out as a plain mail, so the
    // caller must set it.
    if (launchers.portalOffersEmail() && launchers.composeWithPortal(request))
        return MailRoute::portal;
    if (launchers.runXdgEmail(xdgEmailArguments(request)))
        return MailRoute::xdgEmail;
    logLine(QStringLiteral("mail"), QStringLiteral("no mail program took the attachment"));
    return MailRoute::none;
}

} // namespace quillmar
