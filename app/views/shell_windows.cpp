/*
 * Leads a person from the manifests' report to the browser extensions' folders on disk. The first
 * alert's button goes on to showFoldersOrSayWhere, which calls showFoldersTogether and follows any
 * result but a confirmed selection with a second alert giving the paths as text.
 * showFoldersTogether tries the session bus first, then opens one common parent folder. No state
 * is kept between calls, and both alerts and the bus call hold up the caller until they are done.
 */
#include "app/views/shell_windows.h"

#include "app/native_manifests.h"
#include "platform/log.h"
#include "platform/resources.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace quillmar {

void showExtensionFoldersAlert(QWidget* parent)
{
    // Written before the box is built, since its text is made from the report; so the manifests
    // are renewed even when the person only presses Done.
    const ManifestReport report = writeNativeMessagingManifests();
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quillmar in Chrome, Firefox and Zen"),
                    QStringLiteral("Quillmar in Chrome, Firefox and Zen"), QMessageBox::NoButton, parent);
    box.setInformativeText(extensionFoldersText(report));
    QPushButton* show = box.addButton(QStringLiteral("Show Folders"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Done"), QMessageBox::RejectRole);
    box.setDefaultButton(show);
    box.exec();
    // Closing the box with Escape counts as Done, its one button with the reject role, so only a
    // press of Show Folders goes on.
    if (box.clickedButton() != show)
        return;
    const QString chrome = resourcePath(QStringLiteral("dist/chrome"));
    const QString firefox = resourcePath(QStringLiteral("dist/firefox"));
    // Both folders must be there: with one missing, neither is shown and only the log says so.
    if (!QFileInfo(chrome).isDir() || !QFileInfo(firefox).isDir()) {
        logLine(QStringLiteral("extensions"), QStringLiteral("This build has no browser extension folders to show"));
        return;
    }
    QStringList shown{chrome, firefox};
    // The Firefox steps ask for the packed add-on beside the folders.
    const QString xpi = resourcePath(QStringLiteral("dist/quillmar-firefox.xpi"));
    if (QFileInfo(xpi).isFile())
        shown << xpi;
    showFoldersOrSayWhere(parent, shown);
}

QString foldersWhereText(FoldersShown shown, const QStringList& folders)
{
    QStringList paths;
    for (const QString& folder : folders)
        paths << QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
    const QString lead = shown == FoldersShown::nothing
                             ? QStringLiteral("No file manager could show the folders. You find them here:")
                             : QStringLiteral("If no window with the folders opened, you find them here:");
    return lead + QStringLiteral("\n\n") + paths.join(QLatin1Char('\n'));
}

void showFoldersOrSayWhere(QWidget* parent, const QStringList& folders)
{
    const FoldersShown shown = showFoldersTogether(folders);
    if (shown == FoldersShown::selected)
        return;
    // Without the file manager's interface nothing tells whether a window
    // came up, so the folders' places are given in any case.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Browser Extension Folders"),
                    foldersWhereText(shown, folders), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("foldersWhere"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

FoldersShown showFoldersTogether(const QStringList& folders)
{
    if (folders.isEmpty())
        return FoldersShown::nothing;
    QStringList items;
    for (const QString& folder : folders)
        items << QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()).toString(QUrl::FullyEncoded);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << items << QString();
        // Waits at most three seconds. A timeout comes back as an error message like any other
        // refusal, so it also ends in the parent folder below.
        const QDBusMessage answer = bus.call(call, QDBus::Block, 3000);
        if (answer.type() == QDBusMessage::ReplyMessage)
            return FoldersShown::selected;
        logLine(QStringLiteral("desktop"), QStringLiteral("the file manager did not show the folders: %1")
                                               .arg(answer.errorMessage()));
    }
    // Without the interface, one window of the folder that holds them all.
    QString parent = QFileInfo(folders.first()).absolutePath();
    // Climbs until the parent holds each folder: for /a/x/one and /a/y/two it starts at /a/x and
    // ends at /a. The added slash keeps /a/x from matching /a/xy/two. The root needs its own test,
    // because "//" is no prefix of these paths and the root's parent is the root again, so the
    // loop would not end.
    for (const QString& folder : folders) {
        while (!QFileInfo(folder).absoluteFilePath().startsWith(parent + QLatin1Char('/')) && parent != QLatin1String("/"))
            parent = QFileInfo(parent).absolutePath();
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(parent)))
        return FoldersShown::handedOver;
    logLine(QStringLiteral("desktop"), QStringLiteral("no file manager showed %1").arg(parent));
    return FoldersShown::nothing;
}

} // namespace quillmar
