/*
 * Checks how the default browser is found and named, and when the nudge to add the button shows.
 * Lookup runs in stages: the mimeapps lists are searched for an https handler, xdg-settings is
 * asked if none names one, and the resulting desktop id is turned into a display name, with "your
 * browser" as the fallback. Lists and programs are made in temporary folders, so the results do
 * not depend on the machine's own settings. The xdg-settings test changes PATH for the whole
 * process and puts it back at its end.
 */
#include "app/default_browser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

TEST(DefaultBrowser, DesktopIdsMapByPrefix)
{
    // Channel suffixes do not matter, so google-chrome-beta is still Chrome, while chromium must
    // not be taken for Chrome. Unknown and empty ids get the fallback.
    const QList<std::pair<QString, QString>> cases = {
        {"google-chrome.desktop", "Chrome"},     {"google-chrome-beta.desktop", "Chrome"},
        {"firefox.desktop", "Firefox"},          {"firefox-esr.desktop", "Firefox"},
        {"Zen.desktop", "Zen"},                  {"brave-browser.desktop", "Brave"},
        {"microsoft-edge-dev.desktop", "Edge"},  {"vivaldi-stable.desktop", "Vivaldi"},
        {"chromium.desktop", "Chromium"},        {"org.gnome.Epiphany.desktop", "your browser"},
        {"", "your browser"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(browserNameForDesktopId(id), name) << id.toStdString();
}

TEST(DefaultBrowser, TheFirstListThatNamesAHandlerCounts)
{
    QTemporaryDir root;
    MimeAppsPlaces places{root.path() + "/config", {root.path() + "/etc"}, root.path() + "/data",
                          {root.path() + "/usr"}, {"gnome"}};
    // Creates missing parent folders first, as QFile does not. A failed ASSERT_TRUE leaves only
    // this lambda, not the test.
    auto write = [&](const QString& file, const QByteArray& text) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    };
    EXPECT_EQ(defaultHttpsHandler(places), std::nullopt);
    // With several handlers in one entry the first is taken: firefox-esr, not chromium.
    write(root.path() + "/usr/applications/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https=firefox-esr.desktop;chromium.desktop;\n");
    EXPECT_EQ(defaultHttpsHandler(places), "firefox-esr.desktop");
    // This list is searched before the one in usr but gives no https default: vivaldi is only an
    // added association and brave is set for http. The search therefore goes on to usr.
    write(root.path() + "/config/mimeapps.list",
          "[Added Associations]\nx-scheme-handler/https=vivaldi.desktop;\n"
          "[Default Applications]\nx-scheme-handler/http=brave-browser.desktop\n");
    EXPECT_EQ(defaultHttpsHandler(places), "firefox-esr.desktop") << "only the https default counts";
    // The list prefixed with the desktop's name is read too and wins over usr. The spaces around
    // the equals sign must not end up in the id.
    write(root.path() + "/config/gnome-mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https = google-chrome.desktop\n");
    EXPECT_EQ(defaultHttpsHandler(places), "google-chrome.desktop");
    EXPECT_EQ(defaultBrowserKind(places), "Chrome");
}

// Without a list that names a handler, xdg-settings is asked: here a stand-in
// of it first on the search path.
TEST(DefaultBrowser, AsksXdgSettingsWhenNoListNamesAHandler)
{
    QTemporaryDir root;
    const MimeAppsPlaces nowhere{root.path() + "/config", {}, root.path() + "/data", {}, {}};
    const QString program = root.path() + "/xdg-settings";
    auto stand = [&](const QByteArray& script) {
        QFile out(program);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("#!/bin/sh\n" + script + "\n");
        // Closing flushes the buffered script to disk, so a run started afterwards reads all of
        // it.
        out.close();
        ASSERT_TRUE(out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    };
    const QByteArray path = qgetenv("PATH");
    // Put in front rather than in place of the old value, so that sh and sleep are still found.
    qputenv("PATH", QFile::encodeName(root.path()) + ':' + path);

    // Prints an id only when called with exactly these two arguments; otherwise the script fails
    // and prints nothing.
    stand(R"(test "$1 $2" = "get default-web-browser" && echo chromium.desktop)");
    EXPECT_EQ(defaultBrowserKind(nowhere), "Chromium");
    stand("echo firefox.desktop; exit 3");
    EXPECT_EQ(defaultBrowserKind(nowhere), "your browser") << "a failed run names no browser";
    // exec turns the shell into sleep, so stopping the process leaves no child behind. The id
    // printed before the time ran out is dropped with the rest.
    stand("echo firefox.desktop; exec sleep 30");
    EXPECT_EQ(programOutput("xdg-settings", {}, 300), std::nullopt) << "a run past its time is stopped";
    QFile::remove(program);
    EXPECT_EQ(programOutput("xdg-settings-of-nobody", {}, 300), std::nullopt);
    // Output comes back whole, inner line break included, with no newline added at the end.
    EXPECT_EQ(programOutput("sh", {"-c", "printf 'one\\ntwo'"}, 5000), QByteArray("one\ntwo"));

    qputenv("PATH", path);
}

// Either flag alone hides the nudge; the four calls cover each combination.
TEST(BrowserNudge, ShowsUntilSeenOrClosed)
{
    EXPECT_TRUE(nudgeVisible(false, false));
    EXPECT_FALSE(nudgeVisible(true, false));
    EXPECT_FALSE(nudgeVisible(false, true));
    EXPECT_FALSE(nudgeVisible(true, true));
    EXPECT_EQ(nudgeMessage("Chrome"), "To save from Chrome, add the Quillmar button.");
    EXPECT_EQ(nudgeMessage("your browser"), "To save from your browser, add the Quillmar button.");
}

} // namespace
} // namespace quillmar
