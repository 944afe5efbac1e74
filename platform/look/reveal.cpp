/*
 * The bus call comes first because it can select a file inside its folder; it blocks the caller
 * for up to three seconds before the fallback gets its turn.
 */
#include "platform/look/reveal.h"

#include "platform/log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace quillmar {

bool revealInFileManager(const QString& path)
{
    const QFileInfo info(path);
    const bool folder = info.isDir();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage show = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"),
            folder ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
        // The method takes a list of URIs and a startup id, which stays empty here. The path is
        // made absolute before it becomes a file URL.
        show << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
        if (bus.call(show, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    // For a file /a/b.txt this is /a: opening the file itself would start its default application.
    const QString shown = folder ? info.absoluteFilePath() : info.absolutePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(shown)))
        return true;
    logLine(QStringLiteral("desktop"), QStringLiteral("no file manager showed %1").arg(shown));
    return false;
}

} // namespace quillmar
