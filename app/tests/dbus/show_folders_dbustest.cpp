// "Show Folders" of the extension-folders alert, on a private session bus
// (dbus-run-session): the desktop's file manager gets one call with both
// folders; without one, their parent folder opens once.
#include "app/views/shell_windows.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The file-manager interface desktops offer, recording its calls.
class FakeFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry per call, holding that call's URIs, so size() counts calls and a call per folder
    // would show up as two entries.
    QList<QStringList> shownItems;
    QList<QStringList> shownFolders;

public slots:
    // Qt D-Bus builds the exported method from the slot's name and argument types, here a string
    // list and a string. Changing either would keep callers of the interface from reaching it,
    // even though startup is not used here.
    void ShowItems(const QStringList& uris, const QString& startup) { shownItems << uris; Q_UNUSED(startup) }
    void ShowFolders(const QStringList& uris, const QString& startup) { shownFolders << uris; Q_UNUSED(startup) }
};

// Stands in for the desktop's handler of file: links.
class OpenedLinks final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by the name given to setUrlHandler and passes one QUrl, so
    // name and signature have to stay as they are.
    void open(const QUrl& url) { opened << url; }
};

// dir must stay the first member: the other two are initialised from dir.path(), and members are
// initialised in the order they are declared. The folders exist on disk only while this object
// lives, since QTemporaryDir removes its tree when destroyed.
struct Folders {
    QTemporaryDir dir;
    QString chrome = dir.path() + "/dist/chrome";
    QString firefox = dir.path() + "/dist/firefox";
    Folders()
    {
        QDir().mkpath(chrome);
        QDir().mkpath(firefox);
    }
};

TEST(ShowFolders, OneFileManagerWindowShowsBothFolders)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run under dbus-run-session";
    FakeFileManager manager;
    // The object goes on the bus before the name, so whoever sees the name taken also finds
    // something at the path.
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    OpenedLinks links;
    QDesktopServices::setUrlHandler("file", &links, "open");

    Folders folders;
    EXPECT_EQ(showFoldersTogether({folders.chrome, folders.firefox}), FoldersShown::selected);
    ASSERT_EQ(manager.shownItems.size(), 1) << "one window, both folders selected";
    EXPECT_EQ(manager.shownItems[0], (QStringList{QUrl::fromLocalFile(folders.chrome).toString(),
                                                  QUrl::fromLocalFile(folders.firefox).toString()}));
    EXPECT_TRUE(manager.shownFolders.isEmpty());
    EXPECT_TRUE(links.opened.isEmpty());

    // The session connection is shared by the whole process. A name left registered would fail the
    // next tests, which first assert that nobody owns it.
    bus.unregisterService("org.freedesktop.FileManager1");
    bus.unregisterObject("/org/freedesktop/FileManager1");
    QDesktopServices::unsetUrlHandler("file");
}

TEST(ShowFolders, WithoutAFileManagerTheirFolderOpensOnce)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.FileManager1"));
    OpenedLinks links;
    QDesktopServices::setUrlHandler("file", &links, "open");
    Folders folders;
    EXPECT_EQ(showFoldersTogether({folders.chrome, folders.firefox}), FoldersShown::handedOver);
    // Comparing the whole list pins both the count and the target: chrome and firefox both lie in
    // dist, so dist alone is opened.
    EXPECT_EQ(links.opened, QList<QUrl>{QUrl::fromLocalFile(folders.dir.path() + "/dist")});
    QDesktopServices::unsetUrlHandler("file");
}

// Without the file manager's interface, "Show Folders" ends in an alert
// that says where the folders are, in text the person can select.
TEST(ShowFolders, WithoutAFileManagerAnAlertSaysWhereTheFoldersAre)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.FileManager1"));
    OpenedLinks links;
    QDesktopServices::setUrlHandler("file", &links, "open");
    Folders folders;
    QString said;
    Qt::TextInteractionFlags flags;
    QTimer watch;
    // The alert is modal and holds up the call below until it is closed, so this timer, running in
    // the alert's own event loop, has to read and dismiss it. It must be started before that call.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks that come before the alert is on screen do nothing, and the next one tries again.
        if (!box || !box->isVisible())
            return;
        said = box->text();
        flags = box->textInteractionFlags();
        // Text and flags are copied out first, because accepting ends the alert and the box may
        // not outlive it.
        box->accept();
    });
    watch.start(10);
    showFoldersOrSayWhere(nullptr, {folders.chrome, folders.firefox});
    watch.stop();
    EXPECT_EQ(links.opened.size(), 1);
    EXPECT_EQ(said, QStringLiteral("If no window with the folders opened, you find them here:\n\n") + folders.chrome +
                        QStringLiteral("\n") + folders.firefox);
    EXPECT_TRUE(flags & Qt::TextSelectableByMouse);
    QDesktopServices::unsetUrlHandler("file");
}

} // namespace
} // namespace quillmar

#include "show_folders_dbustest.moc"
