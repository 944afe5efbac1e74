/*
 * Checks how browsers are told which host program they may start: the manifests written for them,
 * the rules on the host's path, and the alert that reports the outcome. The tests that write build
 * a throwaway home with chosen browser folders or programs, call writeNativeMessagingManifests on
 * it, and compare both the returned report and the files on disk. That report is also what
 * extensionFoldersText turns into words, so one test feeds it hand-made reports and another
 * follows a refusal from a real install through the alert's command to success. The extension
 * identifiers are checked against the extensions' own manifests, so that the constants and the
 * shipped files cannot drift apart.
 */
#include "app/native_manifests.h"
#include "platform/testing/ci.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillmar {
namespace {

const QString kHost = QStringLiteral(QUILLMAR_HOST_PROGRAM);
const QString kFirefoxId = QStringLiteral("quillmar@brackenshore.com");

// Masks away the file type and keeps the permission, set-id and sticky bits: st_mode 0100644 gives
// 0644. When stat fails, the zeroed struct makes the result 0 and the test is marked failed, but
// it runs on, since a fatal assertion cannot be used in a function that returns a value.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// The build tree's host must pass the check itself: a build in a folder
// another user could change cannot be named by a manifest. Under CI that
// fails, as a skip would read as a pass.
#define NEEDS_TRUSTED_BUILD_TREE()                                                                                     \
    if (const std::optional<QString> problem = hostPathProblem(kHost)) {                                              \
        if (testing::underCi())                                                                                        \
            FAIL() << "no browser can be told of this build's host: " << problem->toStdString();                      \
        GTEST_SKIP() << problem->toStdString();                                                                        \
    }

// A throwaway home, deleted with the object. Members are initialised in the order they are
// declared, and places is built from dir.path(), so dir must stay first.
struct Home {
    QTemporaryDir dir;
    ManifestPlaces places{dir.path(), dir.path() + "/.config", QString()};
    // A failed assertion here returns from make alone; the calling test is marked failed but goes
    // on.
    void make(const QString& relative) { ASSERT_TRUE(QDir().mkpath(dir.path() + '/' + relative)); }
    QStringList relative(const QStringList& files) const
    {
        // Cuts off the random temporary path so that a report's files can be compared with fixed
        // strings. The order is kept, so the comparisons also check the order of writing.
        QStringList out;
        for (const QString& file : files)
            out << QDir(dir.path()).relativeFilePath(file);
        return out;
    }
};

TEST(NativeManifests, OnlyExistingBrowsersGetOne)
{
    // Must come before the rest of the test: both the failure and the skip return from the test
    // body. It expands to a whole if statement, hence no semicolon.
    NEEDS_TRUSTED_BUILD_TREE()
    struct Case {
        // Made under the home before the call; they stand for browsers that have run there.
        QStringList folders;
        QStringList programs; // on the search path
        QString firefoxId;
        // Compared in order with the report's files, so an entry added here must stand where the
        // writer puts it.
        QStringList written;
        // Can be longer than the list of files, as Firefox and Zen share one: with
        // .mozilla/firefox and .zen both present, one file is written and two names are told.
        QStringList told;
    };
    const QString chrome = ".config/google-chrome/NativeMessagingHosts/com.brackenshore.quillmar.json";
    const QString mozilla = ".mozilla/native-messaging-hosts/com.brackenshore.quillmar.json";
    const QList<Case> cases = {
        {{}, {}, kFirefoxId, {}, {}},
        {{".config/google-chrome"}, {}, kFirefoxId, {chrome}, {"Chrome"}},
        {{".config/google-chrome/NativeMessagingHosts", ".config/vivaldi", ".config/google-chrome-unstable"},
         {},
         kFirefoxId,
         {chrome, ".config/vivaldi/NativeMessagingHosts/com.brackenshore.quillmar.json",
          ".config/google-chrome-unstable/NativeMessagingHosts/com.brackenshore.quillmar.json"},
         {"Chrome", "Vivaldi", "Chrome Dev"}},
        {{".config/Arc"}, {}, kFirefoxId, {}, {}},
        {{".mozilla"}, {}, kFirefoxId, {mozilla}, {"Firefox"}},
        // A current Firefox on a fresh home keeps its profile in the
        // configuration folder, yet reads Mozilla's hosts folder.
        {{".config/mozilla/firefox"}, {}, kFirefoxId, {mozilla}, {"Firefox"}},
        {{".zen"}, {}, kFirefoxId, {mozilla}, {"Zen"}}, // Zen reads Mozilla's folder, made for it
        {{}, {"firefox"}, kFirefoxId, {mozilla}, {"Firefox"}},
        {{}, {"firefox-esr"}, kFirefoxId, {mozilla}, {"Firefox"}},
        {{}, {"zen"}, kFirefoxId, {mozilla}, {"Zen"}},
        {{".mozilla/firefox", ".zen"}, {}, kFirefoxId, {mozilla}, {"Firefox", "Zen"}},
        // The hosts folder alone was made here for a Zen since removed.
        {{".mozilla/native-messaging-hosts"}, {}, kFirefoxId, {}, {}},
        {{".mozilla", ".config/chromium"}, {}, QString(), // no extension identifier: no Firefox file
         {".config/chromium/NativeMessagingHosts/com.brackenshore.quillmar.json"}, {"Chromium"}},
    };
    for (const Case& c : cases) {
        // A new home for each case, or folders and manifests of an earlier case would count as
        // browsers in the next.
        Home home;
        for (const QString& folder : c.folders)
            home.make(folder);
        QTemporaryDir programs;
        for (const QString& program : c.programs) {
            // An empty file is enough, as the program is looked for and not run. Opening it
            // creates it, and the execute bit set below is what makes it count as a program.
            QFile file(programs.path() + '/' + program);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // The first entry does not exist, so the search has to pass over it and go on to the next
        // one.
        home.places.searchPath = "/nonexistent:" + programs.path();
        const ManifestReport report = writeNativeMessagingManifests(kHost, home.places, c.firefoxId);
        const std::string name = (c.folders + c.programs).join(' ').toStdString();
        EXPECT_EQ(home.relative(report.files), c.written) << name;
        EXPECT_EQ(report.told, c.told) << name;
        EXPECT_TRUE(report.failed.isEmpty()) << name;
        EXPECT_FALSE(report.refused.has_value()) << name;
        // 0644 lets the owner write and everyone read. modeOf keeps the special bits too, so a
        // stray set-id bit would also fail here.
        for (const QString& file : report.files)
            EXPECT_EQ(modeOf(file), 0644u) << file.toStdString();
        // Holds for the case with neither folders nor programs. Hidden entries must be listed,
        // since .config and .mozilla begin with a dot and would otherwise be missed.
        if (c.folders.isEmpty() && c.written.isEmpty()) {
            EXPECT_EQ(QDir(home.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList()) << "no browser folder is ever made";
        }
    }
}

TEST(NativeManifests, AProgramNotOnTheSearchPathIsNoBrowser)
{
    NEEDS_TRUSTED_BUILD_TREE()
    Home home;
    QTemporaryDir programs;
    // Opening it for writing creates the file, and new files get no execute bit, so the name
    // matches but the program cannot be run.
    QFile notRunnable(programs.path() + "/firefox");
    ASSERT_TRUE(notRunnable.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir().mkpath(programs.path() + "/zen")); // a folder, not a program
    home.places.searchPath = programs.path();
    // The home holds no browser folders, so a manifest could come from the search path alone.
    EXPECT_TRUE(writeNativeMessagingManifests(kHost, home.places, kFirefoxId).files.isEmpty());
    home.places.searchPath.clear(); // looks nowhere, not at this process's own PATH
    EXPECT_TRUE(writeNativeMessagingManifests(kHost, home.places, kFirefoxId).files.isEmpty());
}

TEST(NativeManifests, ManifestsNameTheHostWithSortedKeys)
{
    NEEDS_TRUSTED_BUILD_TREE()
    Home home;
    home.make(".config/chromium");
    home.make(".mozilla");
    const QStringList written = writeNativeMessagingManifests(kHost, home.places, kFirefoxId).files;
    // Fatal, because both entries are indexed below: the Chromium file comes first, Mozilla's
    // second.
    ASSERT_EQ(written.size(), 2);
    QFile chromium(written[0]);
    ASSERT_TRUE(chromium.open(QIODevice::ReadOnly));
    // The raw bytes are kept for the order of the keys: a QJsonObject sorts its keys itself, so
    // the parsed object would look sorted whatever the file held.
    const QByteArray text = chromium.readAll();
    EXPECT_LT(text.indexOf("allowed_origins"), text.indexOf("description"));
    EXPECT_LT(text.indexOf("name"), text.indexOf("path"));
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(object.value("name").toString(), "com.brackenshore.quillmar");
    EXPECT_EQ(object.value("path").toString(), kHost);
    EXPECT_EQ(object.value("type").toString(), "stdio");
    // The published extension and the one among Quillmar's own files.
    EXPECT_EQ(object.value("allowed_origins").toArray(),
              (QJsonArray{"chrome-extension://mfhbcoapleogdnkjibhpafcmgdkeolni/", kOwnChromeOrigin}));
    QFile firefox(written[1]);
    ASSERT_TRUE(firefox.open(QIODevice::ReadOnly));
    const QJsonObject other = QJsonDocument::fromJson(firefox.readAll()).object();
    // Firefox's format lists bare extension identifiers, where Chromium's lists origins; neither
    // key may turn up in the other's place, so the absence of the origins is checked as well.
    EXPECT_EQ(other.value("allowed_extensions").toArray(), QJsonArray{kFirefoxId});
    EXPECT_FALSE(other.contains("allowed_origins"));
}

// An unreadable or malformed file marks the test failed and yields an empty object, whose values
// read as empty strings and arrays, so the callers' own checks fail too instead of crashing.
QJsonObject manifestIn(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
    return document.object();
}

// Chrome names an unpacked extension after the public key in its manifest:
// the first 16 bytes of the key's SHA-256, each half-byte as a letter a-p.
QString chromeExtensionId(const QString& base64Key)
{
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromBase64(base64Key.toLatin1()), QCryptographicHash::Sha256);
    QString id;
    // The digest has 32 bytes; 16 of them give 32 letters, high half first. A char may be signed,
    // so the shift can carry sign bits in, and the mask drops them: 0xb7 has the halves 11 and 7
    // and gives "lh".
    for (const char byte : digest.left(16)) {
        id += QChar('a' + ((byte >> 4) & 0xf));
        id += QChar('a' + (byte & 0xf));
    }
    return id;
}

TEST(NativeManifests, TheManifestsAdmitTheExtensionsAmongQuillmarsFiles)
{
    // Both the extensions in the source tree and those built into the dist folder are checked,
    // since a build step that changed the key or the identifier would cut the extension off from
    // the host.
    for (const QString& folder : {QStringLiteral(QUILLMAR_SOURCE_DIR "/resources/extensions"),
                                  QStringLiteral(QUILLMAR_RESOURCE_DIR "/dist")}) {
        const QJsonObject chrome = manifestIn(folder + "/chrome/manifest.json");
        const QString key = chrome.value("key").toString();
        // Fatal, since the hash of an empty key would still give a well-formed identifier and a
        // misleading comparison below.
        ASSERT_FALSE(key.isEmpty()) << "a fixed key keeps the unpacked extension's identifier";
        EXPECT_EQ("chrome-extension://" + chromeExtensionId(key) + "/", kOwnChromeOrigin) << folder.toStdString();
        // Without this permission the browser gives the extension no access to native messaging,
        // however right the host's manifest is.
        EXPECT_TRUE(chrome.value("permissions").toArray().contains("nativeMessaging"));

        const QJsonObject firefox = manifestIn(folder + "/firefox/manifest.json");
        // A missing level reads as an empty object, so a manifest without the identifier ends as
        // an empty string and fails the comparison below.
        const QString gecko = firefox.value("browser_specific_settings").toObject().value("gecko").toObject()
                                  .value("id").toString();
        EXPECT_EQ(gecko, builtFirefoxExtension()) << folder.toStdString();
        EXPECT_TRUE(firefox.value("permissions").toArray().contains("nativeMessaging"));
    }
    // Ties the literal used by the other tests to the identifier the program was built with.
    EXPECT_EQ(builtFirefoxExtension(), kFirefoxId);
}

TEST(NativeManifests, AFolderThatCannotBeWrittenIsReportedAndTheOthersStillAre)
{
    NEEDS_TRUSTED_BUILD_TREE()
    Home home;
    home.make(".config/chromium");
    home.make(".config/microsoft-edge");
    home.make(".mozilla");
    // A file where Edge's hosts folder belongs.
    QFile blocker(home.dir.path() + "/.config/microsoft-edge/NativeMessagingHosts");
    // Creating a plain file under the folder's name blocks the folder whoever runs the test;
    // taking away write permission would not stop root.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ManifestReport report = writeNativeMessagingManifests(kHost, home.places, kFirefoxId);
    // Each browser lands in one list: Edge, which sorts between the two in neither, is in failed
    // and not in told, and a failure in the middle does not stop the run.
    EXPECT_EQ(report.told, (QStringList{"Chromium", "Firefox"}));
    EXPECT_EQ(report.failed, QStringList{"Edge"});
    EXPECT_EQ(report.files.size(), 2);
}

TEST(NativeManifests, AHostAnotherUserCouldChangeIsRefused)
{
    NEEDS_TRUSTED_BUILD_TREE()
    // The temporary folder is root's and writable by everyone, but its
    // sticky bit keeps our folder in it ours.
    QTemporaryDir dir;
    const QString inTemp = dir.path() + "/quillmar-host";
    // QFile::copy carries the permissions over, so the copy is executable like the original and is
    // judged by its folders.
    ASSERT_TRUE(QFile::copy(kHost, inTemp));
    // An install made under umask 002, and one in a folder anyone may change.
    const auto hostIn = [&](const QString& name, unsigned mode) {
        // The mode goes on the outer folder, two levels above the host, so a refusal shows that
        // the check climbs past the folder that directly holds the program. chmod is used because,
        // unlike the mode of a newly made folder, its mode is not cut by the umask.
        const QString folder = dir.path() + '/' + name;
        EXPECT_TRUE(QDir().mkpath(folder + "/bin"));
        EXPECT_TRUE(QFile::copy(kHost, folder + "/bin/quillmar-host"));
        EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
        return folder + "/bin/quillmar-host";
    };
    // The three modes differ just in who else may write: 0775 adds the group, 0777 the group and
    // everyone, and 0755 neither.
    const QString groupWritable = hostIn("group", 0775);
    const QString worldWritable = hostIn("world", 0777);
    const QString ownSafe = hostIn("safe", 0755);
    struct Case {
        QString path;
        bool refused;
    };
    // Besides folders others can write to, a relative path, a missing file, a folder and a file
    // that is not executable are refused. The host in the temporary folder and the one under 0755
    // are accepted, so the check does not simply refuse all copies.
    const QList<Case> cases = {
        {kHost, false},
        {"quillmar-host", true},
        {kHost + "-missing", true},
        {QFileInfo(kHost).absolutePath(), true}, // a folder
        {inTemp, false},
        {ownSafe, false},
        {groupWritable, true},
        {worldWritable, true},
        {QStringLiteral(QUILLMAR_HOST_PROGRAM) + "/../CMakeCache.txt", true}, // not executable
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostPathProblem(c.path).has_value(), c.refused) << c.path.toStdString();

    Home home;
    home.make(".config/google-chrome");
    home.make(".mozilla");
    // Both browsers are present in this home, so it is the refused host, and not a lack of
    // browsers, that keeps the report empty.
    const ManifestReport report = writeNativeMessagingManifests(groupWritable, home.places, kFirefoxId);
    EXPECT_TRUE(report.files.isEmpty());
    EXPECT_TRUE(report.told.isEmpty());
    // Fatal, as the optional is dereferenced on the next line. Just the ending is compared,
    // because the text starts with a path that is different on each run.
    ASSERT_TRUE(report.refused.has_value());
    EXPECT_TRUE(report.refused->endsWith(" could be changed by another user")) << report.refused->toStdString();
    // A refusal comes before any change to the home: not even an empty hosts folder is left
    // behind.
    EXPECT_FALSE(QFile::exists(home.dir.path() + "/.config/google-chrome/NativeMessagingHosts"));
    EXPECT_FALSE(QFile::exists(home.dir.path() + "/.mozilla/native-messaging-hosts"));
}

TEST(NativeManifests, TheAlertSaysWhatWritingTheManifestsDid)
{
    // The same for all reports, and it ends with a space because the outcome follows on directly.
    const QString howTo =
        "Chrome, Chromium, Brave, Vivaldi: open chrome://extensions (Edge: edge://extensions), turn on Developer "
        "mode, choose Load unpacked, and pick the chrome folder. Then pin the button: open the Extensions menu (the "
        "puzzle piece) and choose the pin beside Quillmar, so that its \u2713 and ! show.\n\n"
        "Firefox ESR keeps the button: open about:config and set xpinstall.signatures.required to false, then open "
        "about:addons, choose Install Add-on From File in its gear menu, and pick quillmar-firefox.xpi beside the "
        "folders. Other Firefox builds and Zen refuse it: open about:debugging, choose This Firefox (or This Zen), "
        "then Load Temporary Add-on, and pick manifest.json in the firefox folder; they forget it when they quit."
        "\n\n"
        "The folders are among Quillmar's own files. ";
    struct Case {
        const char* name;
        // Filled by position: refusal, told, failed, files, then the command that mends the modes.
        // Told, failed and files are all string lists, so reordering those fields would still
        // compile and mix them up here.
        ManifestReport report;
        QString outcome;
    };
    // Names are joined as a person would write them: "Chromium", "Chrome and Firefox", "Chrome,
    // Chromium and Firefox". An empty report means no browser was found. A refusal gives the
    // advice to install again unless the report carries a command, which then takes its place.
    const QList<Case> cases = {
        {"one browser told", {std::nullopt, {"Chromium"}, {}, {"a"}}, "Quillmar has told Chromium how to reach it."},
        {"several told",
         {std::nullopt, {"Chrome", "Chromium", "Firefox"}, {}, {"a", "b"}},
         "Quillmar has told Chrome, Chromium and Firefox how to reach it."},
        {"told and failed",
         {std::nullopt, {"Chrome", "Firefox"}, {"Edge"}, {"a", "b"}},
         "Quillmar has told Chrome and Firefox how to reach it, but could not write the file that tells Edge."},
        {"only failed",
         {std::nullopt, {}, {"Edge", "Brave"}, {}},
         "Quillmar could not write the file that tells Edge and Brave how to reach it."},
        {"no browser found",
         {},
         "Quillmar found none of these browsers, so it has told none of them how to reach it. Start your browser "
         "once, then open this window again."},
        {"host refused",
         {QString("/opt/quillmar/libexec/quillmar could be changed by another user"), {}, {}, {}},
         "Quillmar could not tell the browsers how to reach it, and wrote nothing: /opt/quillmar/libexec/quillmar "
         "could be changed by another user. Browsers only start a program that no one else can change: install "
         "Quillmar with umask 022 into a folder of your own, such as ~/.local, then start it again."},
        {"host refused, mended by a change of mode",
         {QString("/opt/q/libexec could be changed by another user"), {}, {}, {},
          QString("chmod g-w,o-w /opt/q /opt/q/libexec")},
         "Quillmar could not tell the browsers how to reach it, and wrote nothing: /opt/q/libexec could be changed "
         "by another user. Browsers only start a program that no one else can change: run chmod g-w,o-w /opt/q "
         "/opt/q/libexec in a terminal, then open this window again."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extensionFoldersText(c.report), howTo + c.outcome) << c.name;
}

// `cmake --install` into `prefix` under `mask`, as a person runs it.
void installUnder(mode_t mask, const QString& prefix)
{
    // The umask belongs to the whole process and is inherited by the child when it starts, so it
    // is set just before the start and put back right after, before the wait, to leave the test's
    // own files unaffected.
    const mode_t before = ::umask(mask);
    QProcess install;
    // Merged so that readAll below shows errors and normal output together when the install fails.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUILLMAR_CMAKE_COMMAND),
                  {"--install", QStringLiteral(QUILLMAR_BINARY_DIR), "--prefix", prefix});
    ::umask(before);
    // Waits up to five minutes. The assertions return from this helper alone, so a caller goes on
    // after a failure.
    ASSERT_TRUE(install.waitForFinished(300000)) << "cmake --install did not finish";
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
}

// Installed under umask 002, then again under umask 022 over the same
// prefix: the folders keep their group's write access, so the host is still
// refused. The alert gives the command that mends it, and after running it
// the browsers are told.
TEST(NativeManifests, AnInstallUnderUmask002IsMendedByTheCommandTheAlertGives)
{
    NEEDS_TRUSTED_BUILD_TREE()
    QTemporaryDir scratch;
    // A space in the prefix: the command must still name it as one word.
    const QString prefix = scratch.path() + "/my apps";
    // The masks are octal. A folder asked for with 0777 under 002 becomes 0775; the second run
    // under 022 would give 0755, but finds the folder already there and leaves its mode alone.
    installUnder(002, prefix);
    installUnder(022, prefix);
    const QString host = hostProgramPath(prefix + "/bin/quillmar");
    ASSERT_TRUE(QFileInfo(host).isExecutable()) << host.toStdString();
    // The mask leaves out the set-group bit, which a new folder can inherit from its parent and
    // which does not matter here.
    EXPECT_EQ(modeOf(prefix + "/libexec/quillmar") & 0777, 0775u);

    Home home;
    home.make(".config/chromium");
    const ManifestReport refused = writeNativeMessagingManifests(host, home.places, kFirefoxId);
    ASSERT_TRUE(refused.refused.has_value());
    EXPECT_TRUE(refused.files.isEmpty());
    // Names each writable folder on the way to the host, outermost first, each in its own quotes
    // because of the space. The bin folder is left out, as the host is not below it.
    const QString command = "chmod g-w,o-w '" + prefix + "' '" + prefix + "/libexec' '" + prefix +
                            "/libexec/quillmar'";
    const QString text = extensionFoldersText(refused);
    // The refusal names one folder, the innermost, while the command covers all three; mending the
    // named one alone would leave the host refused because of its parents.
    EXPECT_TRUE(text.endsWith("wrote nothing: " + prefix + "/libexec/quillmar could be changed by another user. "
                              "Browsers only start a program that no one else can change: run " + command +
                              " in a terminal, then open this window again."))
        << text.toStdString();

    // The person runs the command as the alert gives it.
    QProcess shell;
    // Run through a shell so that the quoting is put to the test: without it, "my apps" would fall
    // into two words and chmod would fail.
    shell.start("sh", {"-c", command});
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // The same host and home as before; nothing but the folder modes has changed, so the success
    // comes from the command.
    const ManifestReport told = writeNativeMessagingManifests(host, home.places, kFirefoxId);
    EXPECT_FALSE(told.refused.has_value()) << told.refused.value_or(QString()).toStdString();
    EXPECT_EQ(told.told, QStringList{"Chromium"});
    EXPECT_TRUE(QFile::exists(home.dir.path() + "/.config/chromium/NativeMessagingHosts/" + kHostName + ".json"));
}

TEST(NativeManifests, HostPathFollowsTheInstalledLayout)
{
    // For a program in a bin folder the host is looked for in the neighbouring libexec/quillmar;
    // for one in a build folder, right beside the program.
    EXPECT_EQ(hostProgramPath("/usr/local/bin/quillmar"), "/usr/local/libexec/quillmar/quillmar-host");
    EXPECT_EQ(hostProgramPath("/work/build/quillmar"), "/work/build/quillmar-host");
}

} // namespace
} // namespace quillmar
