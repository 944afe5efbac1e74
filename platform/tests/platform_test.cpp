#include "platform/address.h"
#include "platform/clock.h"
#include "platform/defaults.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/testing/main_thread_watchdog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace quillmar;

TEST(Address, OnlyAbsoluteWebAddressesPass)
{
    struct Case { const char* url; bool web; };
    const Case cases[] = {
        {"https://example.com/a", true},
        {"HTTP://Example.com", true},
        {"ftp://example.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"quillmar-file:Originals/a.jpg", false},
        {"/relative/path", false},
        {"https://", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isWebAddress(QUrl(QString::fromUtf8(c.url))), c.web) << c.url;
}

TEST(Address, HostsOfThisMachineAndItsNetwork)
{
    struct Case {
        const char* url;
        bool local;
    };
    const Case cases[] = {
        {"http://localhost/", true},        {"http://LOCALHOST./", true},       {"http://printer.localhost/", true},
        {"http://127.0.0.1:631/", true},     {"http://127.1/", true},            {"http://2130706433/", true},
        {"http://0x7f.0.0.1/", true},        {"http://0177.0.0.1/", true},       {"http://0.0.0.0/", true},
        {"http://10.1.2.3/", true},          {"http://172.16.0.1/", true},       {"http://172.31.255.255/", true},
        {"http://192.168.1.1/", true},       {"http://169.254.169.254/", true},  {"http://[::1]/", true},
        {"http://[fe80::1]/", true},         {"http://[fd00::5]/", true},        {"http://[::ffff:192.168.0.1]/", true},
        {"http://[::]/", true},              {"http://notlocalhost/", true},     {"http://printer.local/", true},
        {"http://db.internal./", true},      {"http://intranet./", true},
        // Near misses.
        {"http://172.32.0.1/", false},       {"http://11.0.0.1/", false},        {"http://192.169.0.1/", false},
        {"http://localhost.example.com/", false}, {"http://local.example.com/", false}, {"http://[2001:db8::1]/", false},
        {"http://example.internal.com/", false},
        {"http://[::ffff:8.8.8.8]/", false}, {"https://example.org/", false},    {"http://1.2.3.4.5/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLocalNetworkHost(QUrl(QString::fromUtf8(c.url)).host()), c.local) << c.url;
    EXPECT_TRUE(hostIsWithin(QStringLiteral("a.Example.com"), QStringLiteral("example.com")));
    EXPECT_FALSE(hostIsWithin(QStringLiteral("notexample.com"), QStringLiteral("example.com")));
}

TEST(Address, LoadsNoPersonAskedForReachThisMachineOnlyAtAdmittedHosts)
{
    const QSet<QString> admitted{QStringLiteral("nas.local"), QStringLiteral("192.168.1.5")};
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://example.org/a", true},        {"http://127.0.0.1:8080/", false},
        {"http://localhost/", false},           {"http://192.168.1.5/feed", true},
        {"http://NAS.local/x", true},           {"http://printer.local/", false},
        {"http://192.168.1.6/", false},         {"ftp://example.org/", false},
        {"file:///etc/passwd", false},          {"http://2130706433/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(automaticLoadAllowed(QUrl(QString::fromUtf8(c.url)), admitted), c.allowed) << c.url;
        EXPECT_EQ(automaticAddressTest(admitted)(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
    }
    {
        const PublicHostsForTesting web({QStringLiteral("127.0.0.1")});
        EXPECT_TRUE(automaticLoadAllowed(QUrl(QStringLiteral("http://127.0.0.1/"))));
        EXPECT_FALSE(automaticLoadAllowed(QUrl(QStringLiteral("http://localhost/"))));
    }
    EXPECT_FALSE(automaticLoadAllowed(QUrl(QStringLiteral("http://127.0.0.1/"))));
}

TEST(Address, AnAdmittedOriginAdmitsItsSchemeHostAndPortAlone)
{
    const QSet<QString> admitted{webOrigin(QUrl(QStringLiteral("http://127.0.0.1:28802/feed.xml"))),
                                 webOrigin(QUrl(QStringLiteral("https://NAS.local/")))};
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:28802/post", true},  {"http://127.0.0.1:28803/secret.html", false},
        {"https://127.0.0.1:28802/post", false}, {"http://127.0.0.1/", false},
        {"https://nas.local:443/x", true},       {"https://nas.local/y", true},
        {"http://nas.local/", false},            {"https://nas.local:8443/", false},
        {"http://localhost:28802/", false},      {"https://example.org/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(automaticLoadAllowed(QUrl(QString::fromUtf8(c.url)), admitted), c.allowed) << c.url;
    EXPECT_EQ(webOrigin(QUrl(QStringLiteral("HTTP://Example.ORG/a?b"))), QStringLiteral("http://example.org:80"));
    EXPECT_EQ(webOrigin(QUrl(QStringLiteral("file:///etc/passwd"))), QString());
}

TEST(Files, AtomicWriteReplacesWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.md"));
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    ASSERT_TRUE(writeFileAtomically(path, "second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(Files, AtomicWriteIntoMissingFolderFails)
{
    QTemporaryDir dir;
    EXPECT_FALSE(writeFileAtomically(dir.filePath(QStringLiteral("no/such/a.md")), "x"));
}

TEST(Files, Utf8ReadRejectsBadBytes)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good"));
    const QString bad = dir.filePath(QStringLiteral("bad"));
    ASSERT_TRUE(writeFileAtomically(good, "caf\xc3\xa9"));
    ASSERT_TRUE(writeFileAtomically(bad, "caf\xe9"));
    QString text;
    EXPECT_TRUE(readUtf8File(good, &text));
    EXPECT_EQ(text, QStringLiteral("café"));
    EXPECT_FALSE(readUtf8File(bad, &text));
    EXPECT_FALSE(readUtf8File(dir.filePath(QStringLiteral("missing")), &text));
    EXPECT_FALSE(isValidUtf8("\xed\xa0\x80")); // an encoded surrogate
    EXPECT_FALSE(isValidUtf8("\xc0\xaf"));     // an overlong slash
    EXPECT_TRUE(isValidUtf8("keeps \xef\xbf\xbd as written")); // U+FFFD itself is fine
}

// Whatever sits in the library under a file's name, a read answers at once:
// only regular files of at most the limit are read.
TEST(Files, ReadsOnlyRegularFilesWithinTheLimit)
{
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    ASSERT_TRUE(writeFileAtomically(at("plain.md"), "text"));
    ASSERT_TRUE(writeFileAtomically(at("big.md"), QByteArray(11, 'x')));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe.md")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at("zero.md")));
    ASSERT_TRUE(QFile::link(at("plain.md"), at("linked.md")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.md")));

    const struct {
        const char* name;
        bool read;
    } cases[] = {
        {"plain.md", true}, {"linked.md", true}, {"big.md", false}, {"pipe.md", false},
        {"zero.md", false}, {"folder.md", false}, {"missing.md", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> bytes = readRegularFile(at(c.name), 10);
        EXPECT_EQ(bytes.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(*bytes, "text");
        }
        QString text;
        EXPECT_EQ(readUtf8File(at(c.name), &text, 10), c.read);
    }
}

// A read takes room for the file as it is, not for the limit: a library
// read file by file under the article limit would otherwise map and drop
// that much memory for every file. A child process whose address space has
// room for little more than it holds reads files under that limit.
TEST(Files, AReadNeedsRoomForTheFileNotForTheLimit)
{
    // GCC says so with its own macros, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
#endif
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.md"));
    const QString large = dir.filePath(QStringLiteral("large.md"));
    ASSERT_TRUE(writeFileAtomically(small, QByteArray(2000, 's')));
    ASSERT_TRUE(writeFileAtomically(large, QByteArray(8 << 20, 'l')));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        try {
            long pages = 0;
            if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1)
                    pages = 0;
                std::fclose(statm);
            }
            // Room for what the process maps now, the 8 MiB file and a
            // little more: far less than the 64 MiB limit.
            const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (40 << 20);
            const struct rlimit limit {room, room};
            if (pages > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0) {
                status = 0;
                for (int round = 0; round < 3; ++round) {
                    const std::optional<QByteArray> bytes = readRegularFile(small, ArticleFileLimit);
                    QString text;
                    if (!bytes || bytes->size() != 2000 || !readUtf8File(large, &text) || text.size() != (8 << 20))
                        status = 2;
                }
            }
        } catch (...) {
            status = 3;
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

// A file whose size says less than it holds (one that grew since it was
// opened, or a kernel file that reports none) is read whole, and refused
// when it holds more than the limit.
TEST(Files, AFileLongerThanItsSizeIsReadWholeWithinTheLimit)
{
    const QString status = QStringLiteral("/proc/self/status");
    ASSERT_EQ(QFileInfo(status).size(), 0);
    const std::optional<QByteArray> bytes = readRegularFile(status, SideFileLimit);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->startsWith("Name:"));
    EXPECT_TRUE(bytes->contains("\nVmRSS:")) << bytes->size();
    EXPECT_FALSE(readRegularFile(status, 64));
}

TEST(Files, CopyNeverReplacesAFileAndLeavesNothingBehindOnFailure)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("book.epub"));
    ASSERT_TRUE(writeFileAtomically(source, QByteArray(3 << 20, 'b')));
    const QString target = dir.filePath(QStringLiteral("Originals/2025-01-01-book.epub"));
    QDir(dir.path()).mkpath(QStringLiteral("Originals"));

    EXPECT_EQ(copyFileWithoutReplacing(source, target), 0);
    EXPECT_EQ(readRegularFile(target, 4 << 20), QByteArray(3 << 20, 'b'));

    // The name is taken: the old file stays whole, and no temporary is left.
    ASSERT_TRUE(writeFileAtomically(target, "earlier book"));
    EXPECT_EQ(copyFileWithoutReplacing(source, target), EEXIST);
    EXPECT_EQ(readRegularFile(target, 100), QByteArray("earlier book"));
    EXPECT_EQ(copyFileWithoutReplacing(dir.filePath(QStringLiteral("missing")), target + u'2'), ENOENT);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Originals"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("2025-01-01-book.epub")});
}

// A reader that stops to take a signal now and then: each signal cuts the
// blocked write short, and the rest must still follow.
TEST(Files, WriteAllGoesOnAfterAnInterruptedWrite)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    struct sigaction quiet {};
    quiet.sa_handler = +[](int) {}; // no SA_RESTART: the write comes back early
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &before), 0);

    const QByteArray bytes(4 << 20, 'x');
    const pthread_t writer = ::pthread_self();
    qsizetype received = 0;
    std::thread reader([&] {
        char chunk[16384];
        qsizetype nextSignal = 256 << 10;
        ssize_t n;
        while ((n = ::read(ends[0], chunk, sizeof chunk)) > 0) {
            received += n;
            if (received >= nextSignal) {
                ::pthread_kill(writer, SIGUSR1);
                nextSignal += 256 << 10;
            }
        }
    });
    EXPECT_TRUE(writeAll(ends[1], bytes));
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(received, bytes.size());
    EXPECT_FALSE(writeAll(-1, "x"));
}

TEST(Defaults, ArgumentsOverrideStoredValuesAndAreNeverWritten)
{
    Defaults& d = Defaults::shared();
    d.resetForTesting();
    d.registerDefaults({{QStringLiteral("voiceSpeaker"), 6}});
    EXPECT_EQ(d.integer(QStringLiteral("voiceSpeaker")), 6);

    QSignalSpy spy(&d, &Defaults::changed);
    d.setValue(QStringLiteral("libraryPath"), QStringLiteral("~/Lib"));
    EXPECT_EQ(spy.count(), 1);
    d.setArguments({QStringLiteral("quillmar"), QStringLiteral("-libraryPath"), QStringLiteral("/tmp/x"),
                    QStringLiteral("--webEngineArgs"), QStringLiteral("-listenOnOpen"), QStringLiteral("YES")});
    EXPECT_EQ(d.string(QStringLiteral("libraryPath")), QStringLiteral("/tmp/x"));
    EXPECT_TRUE(d.boolean(QStringLiteral("listenOnOpen")));
    d.setArguments({});
    EXPECT_EQ(d.string(QStringLiteral("libraryPath")), QStringLiteral("~/Lib"));
    d.resetForTesting();
}

namespace {

// Named by hand: a second QSettings on the file would write the first one's
// pending changes as it opens.
QString settingsFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quillmar/Quillmar.ini");
}

QByteArray settingsOnDisk()
{
    QFile file(settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the writes of one file as the file system reports them: QSaveFile
// links its new copy in under the name, or renames it onto the old one.
class FileWrites {
public:
    explicit FileWrites(const QString& path) : m_name(QFileInfo(path).fileName().toUtf8())
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ::inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            IN_CREATE | IN_MOVED_TO);
    }
    ~FileWrites() { ::close(m_fd); }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    int count()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t got;
        while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && QByteArray(event->name) == m_name)
                    ++m_count;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return m_count;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_count = 0;
};

} // namespace

// The listening position and a divider drag set values many times a second;
// each write rewrites the whole file.
TEST(Defaults, ManyChangesReachTheDiskInOneWrite)
{
    Defaults& d = Defaults::shared();
    d.resetForTesting();
    FileWrites writes(settingsFile());
    for (int i = 0; i < 50; ++i) {
        d.setValue(QStringLiteral("listenPosition"), i);
        // What the event loop hands out between two changes, timers aside.
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_EQ(d.integer(QStringLiteral("listenPosition")), 49); // seen at once
    EXPECT_EQ(writes.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return settingsOnDisk().contains("listenPosition=49"); }, 10000));
    EXPECT_EQ(writes.count(), 1);
    d.resetForTesting();
}

TEST(Defaults, UnwrittenChangesAreWrittenByAFlushAndAtQuit)
{
    Defaults& d = Defaults::shared();
    d.resetForTesting();
    d.setValue(QStringLiteral("readerSize"), 19);
    EXPECT_FALSE(settingsOnDisk().contains("readerSize=19"));
    d.flush();
    EXPECT_TRUE(settingsOnDisk().contains("readerSize=19"));

    d.remove(QStringLiteral("readerSize"));
    d.setValue(QStringLiteral("dividerWidth"), 312);
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    const QByteArray onDisk = settingsOnDisk();
    EXPECT_TRUE(onDisk.contains("dividerWidth=312"));
    EXPECT_FALSE(onDisk.contains("readerSize"));
    d.resetForTesting();
}

// The write within a second waits for the file's lock and the disk; a busy
// disk, or another program holding the lock, must not hold up the window.
TEST(Defaults, AWriteWaitingForTheFileLeavesTheMainThreadFree)
{
    Defaults& d = Defaults::shared();
    d.resetForTesting();
    d.setValue(QStringLiteral("readerSize"), 18);
    d.flush();
    QLockFile held(settingsFile() + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));
    std::atomic<bool> stalled{false};
    {
        // Stands in for the disk finishing: a main thread stuck on the lock
        // is let go, and the test says so.
        quillmar::testing::MainThreadWatchdog watchdog(std::chrono::milliseconds(400), [&] {
            stalled = true;
            held.unlock();
        });
        d.setValue(QStringLiteral("readerSize"), 19);
        // Long enough for the write's turn to come while the lock is held.
        QTest::qWait(1500);
        d.setValue(QStringLiteral("readerSize"), 20);
        EXPECT_EQ(d.integer(QStringLiteral("readerSize")), 20);
        EXPECT_EQ(d.integer(QStringLiteral("dividerWidth"), 7), 7);
        QTest::qWait(200);
    }
    EXPECT_FALSE(stalled) << "the main thread waited for the settings file's lock";
    EXPECT_TRUE(settingsOnDisk().contains("readerSize=18"));
    held.unlock();
    // Once the lock is free the writes go on, the last change last.
    EXPECT_TRUE(QTest::qWaitFor([] { return settingsOnDisk().contains("readerSize=20"); }, 10000));
    EXPECT_EQ(d.integer(QStringLiteral("readerSize")), 20);
    d.resetForTesting();
}

TEST(Folders, GroupContainerIsPrivateAndOverridable)
{
    QTemporaryDir dir;
    const QString container = dir.filePath(QStringLiteral("group"));
    qputenv("QUILLMAR_GROUP_CONTAINER", container.toUtf8());
    const QString inbox = folders::inboxFolder();
    EXPECT_EQ(inbox, container + QStringLiteral("/Inbox"));
    EXPECT_EQ(QFileInfo(inbox).permissions() & 0x0077, 0); // nothing for group or others
    EXPECT_EQ(QFileInfo(container).permissions() & 0x0077, 0);

    // A container that cannot be created answers none.
    ASSERT_TRUE(writeFileAtomically(dir.filePath(QStringLiteral("file")), "x"));
    qputenv("QUILLMAR_GROUP_CONTAINER", dir.filePath(QStringLiteral("file/group")).toUtf8());
    EXPECT_TRUE(folders::inboxFolder().isEmpty());
    qunsetenv("QUILLMAR_GROUP_CONTAINER");
}

TEST(Folders, PrivateTemporaryFolderIsOwnerOnly)
{
    const QString tmp = folders::privateTemporaryFolder();
    ASSERT_FALSE(tmp.isEmpty());
    EXPECT_EQ(QFileInfo(tmp).permissions() & 0x0077, 0);
    EXPECT_EQ(folders::privateTemporaryFolder(), tmp);
}

TEST(Clock, FakeClockMovesTimeAndRestores)
{
    const QDateTime start = QDateTime::fromString(QStringLiteral("2025-03-07T09:15:00Z"), Qt::ISODate);
    {
        FakeClock clock(start);
        EXPECT_EQ(Clock::now(), start);
        clock.advance(1500);
        EXPECT_EQ(Clock::now(), start.addMSecs(1500));
    }
    EXPECT_GT(Clock::now().date().year(), 2025);
}
