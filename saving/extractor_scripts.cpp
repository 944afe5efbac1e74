#include "saving/extractor_scripts.h"

#include "platform/resources.h"
#include "saving/extracted.h"
#include "saving/signed_in.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace quillmar {

const QString& extractionScript()
{
    static const QString script = [] {
        QStringList parts;
        for (const char* name :
             {"readability.js", "turndown.js", "turndown-plugin-gfm.js", "markup-text.js", "extract.js"}) {
            QFile file(resourcePath(QStringLiteral("web/") + QLatin1String(name)));
            parts << (file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
        }
        return guardedScript(parts.join(u'\n'));
    }();
    return script;
}

QString guardedScript(const QString& script)
{
    // Evaluated as text, so that a script that does not parse is caught like
    // one that throws. The page's content security policy governs only its
    // own world, not the isolated one these scripts run in.
    const QByteArray source = QJsonDocument(QJsonArray{script}).toJson(QJsonDocument::Compact);
    return QStringLiteral(R"JS((function (source) {
  try {
    return (0, eval)(source);
  } catch (error) {
    var reason = "";
    try { reason = String(error); } catch (ignored) {}
    return { %1: reason };
  }
})(%2[0]);
)JS").arg(QLatin1String(EvaluationErrorKey), QString::fromUtf8(source));
}

const QString& signInLinkScript()
{
    static const QString script = QStringLiteral(R"JS(
(function () {
  var signIn = "%1/sign-in";
  function offers(value) {
    return typeof value === "string" && value.indexOf(signIn) >= 0 && value.indexOf("for_pub=") >= 0;
  }
  var nodes = document.querySelectorAll("[data-href], a[href]");
  for (var i = 0; i < nodes.length; i++) {
    var node = nodes[i];
    var isLink = node.tagName === "A";
    if (!offers(node.getAttribute("data-href")) && !(isLink && offers(node.getAttribute("href"))))
      continue;
    var link = node.getAttribute("data-href") || (isLink ? node.href : "") || "";
    return link.indexOf("change_user") >= 0 ? "" : link;
  }
  return "";
})();
)JS").arg(QString::fromUtf16(NewsletterDomain));
    return script;
}

QString loadFailureText(int errorCode, const QString& engineText)
{
    switch (errorCode) {
    case -105: // name not resolved
    case -137: // name resolution failed
        return QStringLiteral("A server with the specified hostname could not be found.");
    case -102: // connection refused
    case -104: // connection failed
    case -109: // address unreachable
    case -100: // connection closed
    case -101: // connection reset
        return QStringLiteral("Could not connect to the server.");
    case -106: // internet disconnected
        return QStringLiteral("The Internet connection appears to be offline.");
    case -7:   // timed out
    case -118: // connection timed out
        return QStringLiteral("The request timed out.");
    case -324: // empty response
        return QStringLiteral("The network connection was lost.");
    case -310: // too many redirects
        return QStringLiteral("Too many redirects occurred trying to open the page.");
    default:
        break;
    }
    if (errorCode <= -200 && errorCode > -300)
        return QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
    QString name = engineText.trimmed();
    if (name.isEmpty())
        name = QString::number(errorCode);
    return QStringLiteral("The page could not be loaded (%1).").arg(name);
}

} // namespace quillmar
