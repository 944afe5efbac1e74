// A book given to the real quillmar program at launch, killed while it is
// still being read: nothing of it is in the library, and the next start
// says, once, that it was not added.
#include "app/views/app_wiring.h"
#include "app/views/imports_under_way.h"
#include "app/views/main_scene.h"
#include "imports/tests/support/honest_books.h"
#include "platform/testing/ci.h"
#include "store/library.h"
#include "window/views/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace quillmar;
using quillmar::testing::testDeadlineMs;

namespace {

const QString kImportProgram = QStringLiteral(QUILLMAR_PROGRAM);

QStringList keptLines()
{
    QFile file(ImportsUnderWay::path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The Import alert up over the window, if any.
QMessageBox* importAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && box->windowTitle() == u"Import")
            return box;
    return nullptr;
}

// A start of Quillmar over `folder`, wired as the program wires it; what
// its Import alert says once the window is up (empty for none).
QString nextStartSays(const QString& folder)
{
    Library library(folder);
    MainScene scene([&library] {
        auto* window = new MainWindow(&library);
        window->setAnimated(false);
        wireMainWindow(*window, library);
        return window;
    });
    ImportsUnderWay imports(scene);
    // The alert comes up with the window.
    scene.ensure();
    QCoreApplication::processEvents();
    QMessageBox* alert = importAlert();
    const QString said = alert ? alert->text() : QString();
    if (alert)
        alert->accept();
    return said;
}

} // namespace

TEST(ImportAtKill, ABookStillBeingReadAtAKillIsNamedAtTheNextStartOnce)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(QStringLiteral("Library"));
    QDir().mkpath(folder);
    // Thousands of chapters: read for many seconds.
    const QString book = home.filePath(QStringLiteral("The Long Voyage.epub"));
    {
        QFile out(book);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(quillmar::testing::epicBook(3000, 400));
    }
    QFile::remove(ImportsUnderWay::path());

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(kImportProgram, {QStringLiteral("-libraryPath"), folder, QStringLiteral("-addPDF"), book});
    // Killed while the book is being read.
    const bool reading = QTest::qWaitFor([&] { return keptLines().contains(book); }, testDeadlineMs(60000));
    ::kill(pid_t(program.processId()), SIGKILL);
    program.waitForFinished(testDeadlineMs(30000));
    ASSERT_TRUE(reading) << "the book was never read, or its reading was not written down";
    // Nothing of the book: no article, no copy of the file.
    Library after(folder);
    after.loadNow();
    for (const Article& article : after.articles())
        EXPECT_FALSE(article.title.contains(QStringLiteral("The Long War"))) << "something half-made";
    EXPECT_TRUE(QDir(folder + QStringLiteral("/Originals")).isEmpty()) << "something half-made";

    EXPECT_EQ(nextStartSays(folder).toStdString(), ImportsUnderWay::unfinishedNote({book}).toStdString());
    EXPECT_EQ(nextStartSays(folder).toStdString(), "") << "said again at a later start";
    EXPECT_FALSE(QFile::exists(ImportsUnderWay::path()));
}

// What the note names: each file by its name, in the order they came.
TEST(ImportAtKill, TheNoteNamesEachFileNotAdded)
{
    EXPECT_EQ(ImportsUnderWay::unfinishedNote({QStringLiteral("/books/A Voyage.pdf")}).toStdString(),
              "“A Voyage.pdf” was not added: Quillmar ended while it was being read. Add it again to read it.");
    EXPECT_EQ(ImportsUnderWay::unfinishedNote({QStringLiteral("/a/one.pdf"), QStringLiteral("/b/two.epub"),
                                               QStringLiteral("/c/three.pdf")})
                  .toStdString(),
              "“one.pdf”, “two.epub” and “three.pdf” were not added: Quillmar ended while they were being read. "
              "Add them again to read them.");
}
