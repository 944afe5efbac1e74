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
    auto write = [&](const QString& file, const QByteArray& text) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    };
    EXPECT_EQ(defaultHttpsHandler(places), std::nullopt);
    write(root.path() + "/usr/applications/mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https=firefox-esr.desktop;chromium.desktop;\n");
    EXPECT_EQ(defaultHttpsHandler(places), "firefox-esr.desktop");
    write(root.path() + "/config/mimeapps.list",
          "[Added Associations]\nx-scheme-handler/https=vivaldi.desktop;\n"
          "[Default Applications]\nx-scheme-handler/http=brave-browser.desktop\n");
    EXPECT_EQ(defaultHttpsHandler(places), "firefox-esr.desktop") << "only the https default counts";
    write(root.path() + "/config/gnome-mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https = google-chrome.desktop\n");
    EXPECT_EQ(defaultHttpsHandler(places), "google-chrome.desktop");
    EXPECT_EQ(defaultBrowserKind(places), "Chrome");
}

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
