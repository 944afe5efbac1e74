// The application's menus and mails from the command line:
//   menus [-key value ...]   the menu bar as JSON lines: menu, title, keys
//                            (portable text), kind and whether the item shows,
//                            under the given settings.
//   problem-mail FILE        for an article file: the fields the desktop
//                            portal would get, xdg-email's arguments and the
//                            mailto fallback. Starts nothing.
#include "tools/probe/probe.h"

#include "app/menu_bar.h"
#include "app/problem_mail.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "store/article_file.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillmar::probe {
namespace {

QString line(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n';
}

int menusCommand(const QStringList& args)
{
    if (args.size() % 2 != 0)
        return 2;
    QStringList settings{QStringLiteral("quillmar-probe")};
    for (qsizetype i = 0; i < args.size(); i += 2) {
        if (!args[i].startsWith(u'-') || args[i].startsWith(QLatin1String("--")))
            return 2;
        settings << args[i] << args[i + 1];
    }
    Defaults::shared().setArguments(settings);
    // The actions this build has; the others' items show as absent.
    const auto none = [] {};
    MenuBarActions actions{none, none, none, none, {}, {}, {}, {}};
    for (const MenuBarMenu& menu : menuBarMenus(actions)) {
        for (const MenuBarItem& item : menu.items) {
            QJsonObject o;
            o.insert("menu", menu.title);
            if (item.kind == MenuBarItem::Kind::divider) {
                o.insert("kind", "divider");
            } else {
                o.insert("title", item.title);
                o.insert("kind", item.kind == MenuBarItem::Kind::toggle ? "toggle" : "action");
                QJsonArray keys;
                for (const QKeySequence& key : item.keys)
                    keys.append(key.toString(QKeySequence::PortableText));
                o.insert("shortcut", keys);
                if (item.kind == MenuBarItem::Kind::toggle)
                    o.insert("checked", item.checked);
            }
            o.insert("shows", item.shown);
            out(line(o));
        }
    }
    return 0;
}

int problemMailCommand(const QStringList& args)
{
    if (args.size() != 1)
        return 2;
    const QString path = args.first();
    QString text;
    if (!readUtf8File(path, &text)) {
        err(QStringLiteral("cannot read %1\n").arg(path));
        return 1;
    }
    const std::optional<Article> article = readArticleFile(text, QFileInfo(path).completeBaseName());
    if (!article) {
        err(QStringLiteral("not an article file: %1\n").arg(path));
        return 1;
    }
    const MailRequest request = problemMailRequest(*article, QFileInfo(path).absoluteFilePath());
    QJsonObject portal = QJsonObject::fromVariantMap(portalMailOptions(request));
    portal.insert("attachment_fds", QJsonArray{request.attachment.value_or(QString())});
    MailRequest fallback = request;
    fallback.attachment.reset();
    QJsonObject o;
    o.insert("portal", portal);
    o.insert("xdg-email", QJsonArray::fromStringList(xdgEmailArguments(request)));
    o.insert("mailto", QString::fromLatin1(mailtoFallback(fallback).toEncoded()));
    out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)));
    return 0;
}

const Registration menus({"menus", "[-key value ...]: the menu bar as JSON lines", menusCommand});
const Registration problemMail({"problem-mail", "FILE: the problem report's mail for an article file, started nowhere",
                                problemMailCommand});

} // namespace
} // namespace quillmar::probe
