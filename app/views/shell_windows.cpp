#include "app/views/shell_windows.h"

#include "app/native_manifests.h"
#include "platform/log.h"
#include "platform/look/reveal.h"
#include "platform/resources.h"

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar {

void showExtensionFoldersAlert(QWidget* parent)
{
    writeNativeMessagingManifests();
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quillmar in Chrome, Firefox and Zen"),
                    QStringLiteral("Quillmar in Chrome, Firefox and Zen"), QMessageBox::NoButton, parent);
    box.setInformativeText(
        QStringLiteral("Chrome, Brave, Edge, Vivaldi: open chrome://extensions, turn on Developer mode, choose Load "
                       "unpacked, and pick the chrome folder.\n\n"
                       "Firefox and Zen: open about:debugging, choose This Firefox (or This Zen), then Load Temporary "
                       "Add-on, and pick manifest.json in the firefox folder. Firefox forgets temporary add-ons when it "
                       "quits; a signed build will follow.\n\n"
                       "The folders are among Quillmar's own files. Quillmar has already told these browsers how to "
                       "reach it."));
    QPushButton* show = box.addButton(QStringLiteral("Show Folders"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Done"), QMessageBox::RejectRole);
    box.setDefaultButton(show);
    box.exec();
    if (box.clickedButton() != show)
        return;
    const QString chrome = resourcePath(QStringLiteral("dist/chrome"));
    const QString firefox = resourcePath(QStringLiteral("dist/firefox"));
    if (!QFileInfo(chrome).isDir() || !QFileInfo(firefox).isDir()) {
        logLine(QStringLiteral("extensions"), QStringLiteral("This build has no browser extension folders to show"));
        return;
    }
    revealInFileManager(chrome);
    revealInFileManager(firefox);
}

} // namespace quillmar
