// The extension-folders alert as a person meets it: what it says after
// trying to tell the browsers, and "Show Folders" opening the extensions'
// folder once.
#include "app/views/shell_windows.h"
#include "platform/resources.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

class OpenedLinks final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

QString shownWhere;

// Shows the alert and presses `button` in it; answers its text.
QString pressInAlert(const QString& button)
{
    QString text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->informativeText();
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == button)
                candidate->click();
        }
    });
    // Without a file manager's interface, the alert that says where the
    // folders are comes next.
    QTimer where;
    QObject::connect(&where, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->objectName() == QLatin1String("foldersWhere")) {
            shownWhere = box->text();
            box->accept();
        }
    });
    where.start(10);
    showExtensionFoldersAlert(nullptr);
    return text;
}

TEST(ExtensionFoldersAlert, SaysWhyNothingWasWrittenAndShowsTheFoldersOnce)
{
    // No file-manager service: the folders open through the desktop's
    // handler of file links, which this test stands in for.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "a session bus is already open in this program";
    OpenedLinks links;
    QDesktopServices::setUrlHandler("file", &links, "open");
    QDir().mkpath(QDir::homePath() + "/.config/chromium");

    // This test program has no host program beside it, so no browser may
    // be pointed at one.
    const QString text = pressInAlert("Show Folders");
    EXPECT_TRUE(text.startsWith("Chrome, Chromium, Brave, Vivaldi: open chrome://extensions")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("Quillmar could not tell the browsers how to reach it, and wrote nothing: there is no "
                              "host program at " + QCoreApplication::applicationDirPath() + "/quillmar-host."))
        << text.toStdString();
    EXPECT_FALSE(QFile::exists(QDir::homePath() + "/.config/chromium/NativeMessagingHosts"));
    EXPECT_EQ(links.opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(resourcePath("dist/chrome")).absolutePath())});
    // The Firefox steps ask for the packed add-on: the alert names it too.
    ASSERT_TRUE(QFileInfo(resourcePath("dist/quillmar-firefox.xpi")).isFile());
    EXPECT_TRUE(shownWhere.endsWith(QFileInfo(resourcePath("dist/chrome")).absoluteFilePath() + "\n" +
                                    QFileInfo(resourcePath("dist/firefox")).absoluteFilePath() + "\n" +
                                    QFileInfo(resourcePath("dist/quillmar-firefox.xpi")).absoluteFilePath()))
        << shownWhere.toStdString();

    links.opened.clear();
    shownWhere.clear();
    pressInAlert("Done");
    EXPECT_TRUE(links.opened.isEmpty());
    EXPECT_TRUE(shownWhere.isEmpty());
    QDesktopServices::unsetUrlHandler("file");
}

} // namespace
} // namespace quillmar

#include "extension_alert_guitest.moc"
