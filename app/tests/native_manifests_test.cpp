#include "app/native_manifests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillmar {
namespace {

const QString kHost = QStringLiteral(QUILLMAR_HOST_PROGRAM);
const QString kFirefoxId = QStringLiteral("quillmar@brackenshore.com");

unsigned modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// The build tree's host must pass the check itself: a build inside the
// temporary folder cannot be named by a manifest.
#define NEEDS_TRUSTED_BUILD_TREE()                                                                                     \
    if (const std::optional<QString> problem = hostPathProblem(kHost))                                                \
        GTEST_SKIP() << problem->toStdString();

struct Home {
    QTemporaryDir dir;
    ManifestPlaces places{dir.path(), dir.path() + "/.config"};
    void make(const QString& relative) { ASSERT_TRUE(QDir().mkpath(dir.path() + '/' + relative)); }
    QStringList relative(const QStringList& files) const
    {
        QStringList out;
        for (const QString& file : files)
            out << QDir(dir.path()).relativeFilePath(file);
        return out;
    }
};

TEST(NativeManifests, OnlyExistingBrowsersGetOne)
{
    NEEDS_TRUSTED_BUILD_TREE()
    struct Case {
        QStringList folders;
        QString firefoxId;
        QStringList written;
    };
    const QString chrome = ".config/google-chrome/NativeMessagingHosts/com.brackenshore.quillmar.json";
    const QString mozilla = ".mozilla/native-messaging-hosts/com.brackenshore.quillmar.json";
    const QList<Case> cases = {
        {{}, kFirefoxId, {}},
        {{".config/google-chrome"}, kFirefoxId, {chrome}},
        {{".config/google-chrome/NativeMessagingHosts", ".config/vivaldi", ".config/google-chrome-unstable"},
         kFirefoxId,
         {chrome, ".config/vivaldi/NativeMessagingHosts/com.brackenshore.quillmar.json",
          ".config/google-chrome-unstable/NativeMessagingHosts/com.brackenshore.quillmar.json"}},
        {{".config/Arc"}, kFirefoxId, {}},
        {{".mozilla"}, kFirefoxId, {mozilla}},
        {{".zen"}, kFirefoxId, {mozilla}}, // Zen reads Mozilla's folder, made for it
        {{".mozilla", ".config/chromium"}, QString(), // no extension identifier: no Firefox file
         {".config/chromium/NativeMessagingHosts/com.brackenshore.quillmar.json"}},
    };
    for (const Case& c : cases) {
        Home home;
        for (const QString& folder : c.folders)
            home.make(folder);
        const QStringList written = writeNativeMessagingManifests(kHost, home.places, c.firefoxId);
        EXPECT_EQ(home.relative(written), c.written) << c.folders.join(' ').toStdString();
        for (const QString& file : written)
            EXPECT_EQ(modeOf(file), 0644u) << file.toStdString();
        if (c.folders.isEmpty()) {
            EXPECT_EQ(QDir(home.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList()) << "no browser folder is ever made";
        }
    }
}

TEST(NativeManifests, ManifestsNameTheHostWithSortedKeys)
{
    NEEDS_TRUSTED_BUILD_TREE()
    Home home;
    home.make(".config/chromium");
    home.make(".mozilla");
    const QStringList written = writeNativeMessagingManifests(kHost, home.places, kFirefoxId);
    ASSERT_EQ(written.size(), 2);
    QFile chromium(written[0]);
    ASSERT_TRUE(chromium.open(QIODevice::ReadOnly));
    const QByteArray text = chromium.readAll();
    EXPECT_LT(text.indexOf("allowed_origins"), text.indexOf("description"));
    EXPECT_LT(text.indexOf("name"), text.indexOf("path"));
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(object.value("path").toString(), kHost);
    EXPECT_EQ(object.value("type").toString(), "stdio");
    EXPECT_EQ(object.value("allowed_origins").toArray().at(0).toString(),
              "chrome-extension://mfhbcoapleogdnkjibhpafcmgdkeolni/");
    QFile firefox(written[1]);
    ASSERT_TRUE(firefox.open(QIODevice::ReadOnly));
    const QJsonObject other = QJsonDocument::fromJson(firefox.readAll()).object();
    EXPECT_EQ(other.value("allowed_extensions").toArray().at(0).toString(), kFirefoxId);
    EXPECT_FALSE(other.contains("allowed_origins"));
}

TEST(NativeManifests, AHostAnotherUserCouldChangeIsRefused)
{
    NEEDS_TRUSTED_BUILD_TREE()
    QTemporaryDir dir; // inside the temporary folder, writable by everyone
    const QString inTemp = dir.path() + "/quillmar-host";
    ASSERT_TRUE(QFile::copy(kHost, inTemp));
    struct Case {
        QString path;
        bool refused;
    };
    const QList<Case> cases = {
        {kHost, false},
        {"quillmar-host", true},
        {kHost + "-missing", true},
        {QFileInfo(kHost).absolutePath(), true}, // a folder
        {inTemp, true},
        {QStringLiteral(QUILLMAR_HOST_PROGRAM) + "/../CMakeCache.txt", true}, // not executable
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostPathProblem(c.path).has_value(), c.refused) << c.path.toStdString();

    Home home;
    home.make(".config/google-chrome");
    EXPECT_TRUE(writeNativeMessagingManifests(inTemp, home.places, kFirefoxId).isEmpty());
    EXPECT_FALSE(QFile::exists(home.dir.path() + "/.config/google-chrome/NativeMessagingHosts"));
}

TEST(NativeManifests, HostPathFollowsTheInstalledLayout)
{
    EXPECT_EQ(hostProgramPath("/usr/local/bin/quillmar"), "/usr/local/libexec/quillmar/quillmar-host");
    EXPECT_EQ(hostProgramPath("/work/build/quillmar"), "/work/build/quillmar-host");
}

} // namespace
} // namespace quillmar
