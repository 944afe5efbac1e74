/*
 * Exercises fetching, checking, unpacking and loading a voice model against a local HTTP server
 * and a temporary folder. Archives are built in memory from a list of entries, served with a
 * matching or deliberately wrong digest, size or status, and the outcome is judged by the error
 * message, the folder's contents and the number of requests. Several voices built in turn over one
 * folder stand for successive runs of the program, so what one leaves on disk decides how the next
 * behaves.
 */
#include "listening/quillmar_voice.h"
#include "listening/voice_model.h"
#include "listening/tests/support/voice_fixtures.h"
#include "platform/testing/local_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using testing::LocalHttpServer;

// Ends in a slash: chopped(1) gives the folder's name, and mid(kTop.size()) turns an entry's path
// into one relative to the model.
const QString kTop = QString::fromLatin1(VoiceModelName) + u'/';

// `content` is written only for the kind `file`; the other kinds consist of a header alone.
struct Entry {
    QString path;
    QByteArray content;
    enum Kind { file, folder, symlink, hardlink, device } kind = file;
};

// A made-up model archive, as tar wrapped in bzip2 unless said otherwise.
QByteArray archiveOf(const QList<Entry>& entries, bool bzip2 = true)
{
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    if (bzip2)
        archive_write_add_filter_bzip2(writer);
    // libarchive keeps a pointer to this count and updates it as it writes, so it must live until
    // the writer is closed.
    size_t used = 0;
    // The memory writer cannot grow its buffer, so the finished archive has to fit into these 64
    // MiB.
    QByteArray out(64 * 1024 * 1024, '\0');
    archive_write_open_memory(writer, out.data(), size_t(out.size()), &used);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.toUtf8().constData());
        archive_entry_set_perm(entry, 0644);
        switch (e.kind) {
        case Entry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.content.size());
            break;
        case Entry::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            // The target lies outside the voices folder, as a harmful link's would.
            archive_entry_set_symlink(entry, "/etc/passwd");
            break;
        case Entry::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The target is a file of the archive itself, so a refusal is not owed to a target
            // that is absent.
            archive_entry_set_hardlink(entry, (kTop + QStringLiteral("tts.json")).toUtf8().constData());
            break;
        case Entry::device:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, 0x0103);
            break;
        }
        archive_write_header(writer, entry);
        if (e.kind == Entry::file && !e.content.isEmpty())
            archive_write_data(writer, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and the end of the tar; only then is `used` the full length
    // to cut the buffer to.
    archive_write_close(writer);
    archive_write_free(writer);
    out.truncate(qsizetype(used));
    return out;
}

// The folder comes first, so the file at position n of voiceModelFiles() is entry n + 1. Each
// file's content holds its own name, which gives every file a different checksum.
QList<Entry> modelEntries()
{
    QList<Entry> entries{{kTop.chopped(1), {}, Entry::folder}};
    for (const QString& file : voiceModelFiles())
        entries.append({kTop + file, "made-up " + file.toUtf8()});
    return entries;
}

// The made-up model's files, pinned as the real voice's are.
QList<VoiceFilePin> madeUpPins()
{
    QList<VoiceFilePin> pins;
    for (const Entry& e : modelEntries()) {
        // The folder entry has no content to pin.
        if (e.kind == Entry::file)
            pins.append({e.path.mid(kTop.size()), e.content.size(),
                         QCryptographicHash::hash(e.content, QCryptographicHash::Sha256).toHex()});
    }
    return pins;
}

// Every name under a folder, hidden ones too.
QStringList contentsOf(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Cutting off only the folder's own length leaves a leading slash on each name, which expected
    // lists must carry too.
    while (it.hasNext())
        names << it.next().mid(folder.size());
    // The iterator promises no order, so lists are sorted to be comparable.
    names.sort();
    return names;
}

// Each test gets its own empty home folder and server, while all voices made within one test share
// both. That is how a test shows what a later voice finds on disk, and why request counts add up
// over a test.
class VoiceDownload : public ::testing::Test {
protected:
    // A voice fetching from the local server; nothing installed.
    std::unique_ptr<QuillmarVoice> voiceFor(const QByteArray& archive, LocalHttpServer::Response response = {},
                                            std::optional<QByteArray> digest = {}, std::optional<qint64> size = {},
                                            QList<VoiceFilePin> pins = {})
    {
        // Only the body is replaced; a status or claimed length set by the test stays as given.
        response.body = archive;
        server.route(QStringLiteral("/model.tar.bz2"), response);
        // Digest and size default to those of the served archive, so a test passes just the one it
        // wants to be wrong. The final `true` permits plain http to the loopback server.
        VoiceSource source{server.url(QStringLiteral("/model.tar.bz2")),
                           digest.value_or(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()),
                           size.value_or(archive.size()), true};
        return std::make_unique<QuillmarVoice>(VoicePlaces{{}, voices(), std::move(pins)}, source, [](const QString&) {
            // Every load gets a new engine, so one voice may load more than once, unlike with
            // FakeVoice.
            return Result<std::unique_ptr<VoiceEngine>, QString>(std::unique_ptr<VoiceEngine>(new FakeVoiceEngine));
        });
    }
    QString voices() const { return home.path() + QStringLiteral("/voices"); }

    QTemporaryDir home;
    LocalHttpServer server;
};

TEST_F(VoiceDownload, AGoodArchiveIsUnpackedWithItsManifestAndLoads)
{
    QList<Entry> entries = modelEntries();
    // The extras separate what is kept from what is ignored: the licence is expected on disk, the
    // samples folder and the notes are not.
    entries.append({kTop + QStringLiteral("LICENSE"), "licence text"});
    entries.append({kTop + QStringLiteral("samples/"), {}, Entry::folder});
    entries.append({kTop + QStringLiteral("samples/a.wav"), "extra"});
    entries.append({kTop + QStringLiteral("NOTES.txt"), "extra"});
    auto voice = voiceFor(archiveOf(entries));
    QList<double> shown;
    QObject::connect(voice.get(), &QuillmarVoice::changed, [&] {
        // The signal may come repeatedly with the same progress; only changes of value are noted,
        // so the list does not depend on how often it is emitted.
        if (voice->fetching() && (shown.isEmpty() || shown.last() != *voice->fetching()))
            shown << *voice->fetching();
    });
    EXPECT_FALSE(voice->ready());
    const auto prepared = testing::await(voice->prepare());
    ASSERT_TRUE(prepared) << prepared.error().message.toStdString();
    EXPECT_TRUE(voice->ready());
    EXPECT_TRUE(voice->loaded());
    EXPECT_FALSE(voice->fetching());
    // Under 1 MiB nothing is shown until the end; then 1 until loaded.
    EXPECT_EQ(shown, (QList<double>{0.0, 1.0}));
    // The list is the folder, the model's files, the licence and the manifest, which the archive
    // does not contain and unpacking has to add.
    QStringList expected{u'/' + kTop.chopped(1)};
    for (const QString& file : voiceModelFiles() + QStringList{QStringLiteral("LICENSE"), QString::fromLatin1(VoiceManifestName)})
        expected << u'/' + kTop + file;
    expected.sort();
    EXPECT_EQ(contentsOf(voices()), expected);
    EXPECT_TRUE(checkAgainstManifest(voices() + u'/' + kTop.chopped(1)));
}

// A quit while an earlier download was checked or unpacked left its archive
// in the voices folder: the next download takes it away.
TEST_F(VoiceDownload, AnArchiveLeftByAnEarlierRunGoesWithTheNextDownload)
{
    ASSERT_TRUE(QDir().mkpath(voices()));
    // The name starts with a dot, so the file is hidden; contentsOf() would list it all the same.
    QFile left(voices() + QStringLiteral("/.download-Ab12Cd.tar.bz2"));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write(QByteArray(4096, 'x'));
    left.close();
    auto voice = voiceFor(archiveOf(modelEntries()));
    const auto prepared = testing::await(voice->prepare());
    ASSERT_TRUE(prepared) << prepared.error().message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(left.fileName())) << qPrintable(contentsOf(voices()).join(u' '));
}

TEST_F(VoiceDownload, RefusalsLeaveNothingBehind)
{
    QList<Entry> withoutVoice = modelEntries();
    // The last entry is voice.bin, so every other model file is still there.
    withoutVoice.removeLast();
    // Adds one offending entry to an otherwise complete model, so that a refusal is due to that
    // entry alone.
    const auto with = [](Entry extra) {
        QList<Entry> entries = modelEntries();
        entries.append(extra);
        return entries;
    };
    const QByteArray good = archiveOf(modelEntries());
    QList<Entry> bomb = modelEntries();
    bomb[4].content = QByteArray(3 * 1024 * 1024, '\0'); // tts.json, past the test's small cap below
    const QString unpacked = QStringLiteral("The voice could not be unpacked.");
    const QString offline = QStringLiteral("The voice could not be downloaded. Try again when you're online.");
    const QString other = QStringLiteral("The downloaded voice was not the expected file.");
    const QString notOnServer = QStringLiteral("The voice could not be downloaded from its server.");
    // The defaults let each case state only what differs from a good download. The 404 and 503
    // cases still send the good archive as their body, so the status has to decide, and the size
    // case keeps the right digest, so only the announced size, 10 bytes too small, can refuse it.
    struct Case {
        const char* name;
        QByteArray archive;
        QString message;
        LocalHttpServer::Response response = {};
        std::optional<QByteArray> digest = {};
        std::optional<qint64> size = {};
    } cases[] = {
        {"wrong digest", good, other, {}, QByteArray(64, 'a')},
        {"larger than announced", good, other, {}, {}, good.size() - 10},
        {"404 with a body", good, notOnServer, {404}},
        {"server error", good, notOnServer, {503}},
        {"no content length, cut short", good, offline, {.claimedLength = good.size() / 2}},
        {"not bzip2", archiveOf(modelEntries(), false), unpacked},
        {"..", archiveOf(with({kTop + QStringLiteral("../escape"), "x"})), unpacked},
        {"absolute path", archiveOf(with({QStringLiteral("/tmp/escape"), "x"})), unpacked},
        {"symbolic link", archiveOf(with({kTop + QStringLiteral("LICENSE"), {}, Entry::symlink})), unpacked},
        {"hard link", archiveOf(with({kTop + QStringLiteral("README.md"), {}, Entry::hardlink})), unpacked},
        {"device", archiveOf(with({kTop + QStringLiteral("README.md"), {}, Entry::device})), unpacked},
        {"two top folders", archiveOf(with({QStringLiteral("other/voice.bin"), "x"})), unpacked},
        {"voice.bin missing", archiveOf(withoutVoice), unpacked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created beforehand, so the comparison below is about what the attempt leaves in the
        // folder and not about the folder itself.
        QDir().mkpath(voices());
        const QStringList before = contentsOf(voices());
        auto voice = voiceFor(c.archive, c.response, c.digest, c.size);
        const auto prepared = testing::await(voice->prepare());
        ASSERT_FALSE(prepared);
        EXPECT_EQ(prepared.error().message, c.message);
        EXPECT_EQ(contentsOf(voices()), before);
        EXPECT_FALSE(voice->fetching());
        EXPECT_FALSE(voice->ready());
    }

    // Nothing listening where the archive should be: as a machine offline.
    QTcpServer closed;
    // Listening for a moment obtains a port that was free, and closing gives an address where a
    // connection is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // Built directly, since voiceFor() would point it at the fixture's running server.
    QuillmarVoice refused(VoicePlaces{{}, voices()},
                          VoiceSource{QUrl(QStringLiteral("http://127.0.0.1:%1/model.tar.bz2").arg(port)),
                                      QCryptographicHash::hash(good, QCryptographicHash::Sha256).toHex(), good.size(), true},
                          [](const QString&) {
                              return Result<std::unique_ptr<VoiceEngine>, QString>(
                                  std::unique_ptr<VoiceEngine>(new FakeVoiceEngine));
                          });
    const auto prepared = testing::await(refused.prepare());
    ASSERT_FALSE(prepared);
    EXPECT_EQ(prepared.error().message, offline);
    // Holds for the whole table as well: the same folder served every case before this one.
    EXPECT_TRUE(contentsOf(voices()).isEmpty());

    // Caps on what an archive unpacks to, with small caps standing in for the real ones.
    const QString archivePath = home.path() + QStringLiteral("/bomb.tar.bz2");
    // Lies beside the voices folder, not in it, so the emptiness check below does not count it.
    QFile file(archivePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(archiveOf(bomb));
    file.close();
    // Each of the three calls lowers a single cap and leaves the others roomy: 1 MiB and then 2
    // MiB against a file of 3 MiB, and last 5 against an archive with more entries than that. So
    // each refusal can come only from the lowered cap.
    EXPECT_FALSE(unpackVoiceArchive(archivePath, voices(), {qint64(1) << 20, qint64(100) << 20, 1000}));
    EXPECT_FALSE(unpackVoiceArchive(archivePath, voices(), {qint64(100) << 20, qint64(2) << 20, 1000}));
    EXPECT_FALSE(unpackVoiceArchive(archivePath, voices(), {qint64(100) << 20, qint64(100) << 20, 5}));
    EXPECT_TRUE(contentsOf(voices()).isEmpty());
    // The same archive passes with the default caps, which shows that the refusals above came from
    // the caps and not from a fault in the archive.
    EXPECT_TRUE(unpackVoiceArchive(archivePath, voices()));
}

TEST_F(VoiceDownload, TwoPreparesShareOneDownload)
{
    auto voice = voiceFor(archiveOf(modelEntries()));
    auto first = voice->prepare();
    // QCoro tasks start running when called, so the second prepare joins while the first is still
    // under way; awaiting the first before this call would test something else.
    auto second = voice->prepare();
    EXPECT_TRUE(testing::await(std::move(first)));
    EXPECT_TRUE(testing::await(std::move(second)));
    EXPECT_EQ(server.hits(QStringLiteral("/model.tar.bz2")), 1);
}

TEST_F(VoiceDownload, AnIncompleteOrDamagedFolderIsFetchedAgain)
{
    // An interrupted unpacking left the vocoder but no manifest.
    const QString model = voices() + u'/' + kTop.chopped(1);
    QDir().mkpath(model);
    // Opening for writing is enough to create the file; it stays empty and closes with the
    // temporary object.
    QFile(model + QStringLiteral("/vocoder.int8.onnx")).open(QIODevice::WriteOnly);
    auto voice = voiceFor(archiveOf(modelEntries()));
    EXPECT_FALSE(voice->ready());
    ASSERT_TRUE(testing::await(voice->prepare()));
    EXPECT_EQ(server.hits(QStringLiteral("/model.tar.bz2")), 1);

    // A model file changed after unpacking never reaches the engine.
    QFile damaged(model + QStringLiteral("/tts.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{}");
    damaged.close();
    auto fresh = voiceFor(archiveOf(modelEntries()));
    // Still ready, although a file has changed: ready() does not notice the new content, and only
    // load() below does.
    EXPECT_TRUE(fresh->ready());
    const auto loaded = testing::await(fresh->load());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, QStringLiteral("The voice could not be loaded."));
    // The failed load withdraws readiness, which is what makes the next prepare() download instead
    // of trying the same files again.
    EXPECT_FALSE(fresh->ready());
    ASSERT_TRUE(testing::await(fresh->prepare()));
    // The count includes the first download of this test, so 2 means exactly one more.
    EXPECT_EQ(server.hits(QStringLiteral("/model.tar.bz2")), 2);
}

// A model copied into the voices folder by hand (as the README says, where
// nothing can be downloaded) has no manifest of ours: its files' match with
// the pinned sizes and checksums is what makes it installed.
TEST_F(VoiceDownload, AModelPlacedByHandIsUsedWithoutADownload)
{
    const QString model = voices() + u'/' + kTop.chopped(1);
    QDir().mkpath(model);
    // Truncating lets a later call replace a file whole. The lambda must return nothing, because
    // ASSERT_TRUE leaves it with a plain return.
    const auto place = [&](const QString& name, const QByteArray& content) {
        QFile file(model + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    // Half copied: not installed yet.
    for (const Entry& e : modelEntries().mid(0, 4))
        if (e.kind == Entry::file)
            place(e.path.mid(kTop.size()), e.content);
    EXPECT_FALSE(voiceFor(archiveOf(modelEntries()), {}, {}, {}, madeUpPins())->ready());
    for (const Entry& e : modelEntries())
        if (e.kind == Entry::file)
            place(e.path.mid(kTop.size()), e.content);

    auto voice = voiceFor(archiveOf(modelEntries()), {}, {}, {}, madeUpPins());
    EXPECT_TRUE(voice->ready());
    const auto prepared = testing::await(voice->prepare());
    ASSERT_TRUE(prepared) << prepared.error().message.toStdString();
    EXPECT_TRUE(voice->loaded());
    // The server had the archive ready throughout, so zero requests means the placed files alone
    // were enough.
    EXPECT_EQ(server.hits(QStringLiteral("/model.tar.bz2")), 0);
    // The files were found whole once; that is remembered with their stamps.
    EXPECT_TRUE(QFileInfo::exists(voices() + u'/' + QString::fromLatin1(VoiceCheckName)));
    // Another voice over the same folder must also load, now with the remembered check on disk.
    // The unnamed voice lives until the full expression ends, and so through the await.
    EXPECT_TRUE(testing::await(voiceFor(archiveOf(modelEntries()), {}, {}, {}, madeUpPins())->load()));

    // A file changed since, at the same size, is judged again and never
    // reaches the engine; the damaged folder is no longer installed, and
    // the voice is fetched again over it.
    place(QStringLiteral("tts.json"), "made-up tts.jsoX");
    // Old and new content are both 16 bytes long, so the pinned size still fits and only the
    // checksum can tell them apart.
    auto damaged = voiceFor(archiveOf(modelEntries()), {}, {}, {}, madeUpPins());
    const auto loaded = testing::await(damaged->load());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, QStringLiteral("The voice could not be loaded."));
    EXPECT_FALSE(damaged->ready());
    auto later = voiceFor(archiveOf(modelEntries()), {}, {}, {}, madeUpPins());
    // A voice created after the failure is not ready either, so the verdict does not depend on the
    // object that ran into it.
    EXPECT_FALSE(later->ready());
    ASSERT_TRUE(testing::await(later->prepare()));
    // The first request of the whole test: neither the placed model nor the failed load caused
    // one.
    EXPECT_EQ(server.hits(QStringLiteral("/model.tar.bz2")), 1);
    EXPECT_TRUE(later->loaded());
}

TEST_F(VoiceDownload, OnlySecureAddressesAreFetched)
{
    const QByteArray archive = archiveOf(modelEntries());
    server.route(QStringLiteral("/model.tar.bz2"), LocalHttpServer::Response{200, archive});
    // The address leads to the archive by a redirect, so the permitted run also has to accept the
    // redirect's target.
    server.route(QStringLiteral("/moved"), LocalHttpServer::Response::redirect(server.url(QStringLiteral("/model.tar.bz2")).toString()));
    const QByteArray digest = QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex();
    for (const bool loopbackAllowed : {false, true}) {
        // Without the test's allowance, plain http is refused before any request.
        QuillmarVoice voice(VoicePlaces{{}, voices()},
                            VoiceSource{server.url(QStringLiteral("/moved")), digest, archive.size(), loopbackAllowed},
                            [](const QString&) {
                                return Result<std::unique_ptr<VoiceEngine>, QString>(
                                    std::unique_ptr<VoiceEngine>(new FakeVoiceEngine));
                            });
        // Digest and size are right in both runs, so the allowance alone decides the result.
        EXPECT_EQ(bool(testing::await(voice.download())), loopbackAllowed);
    }
    // Two attempts but one request: the refused run did not reach the server.
    EXPECT_EQ(server.hits(QStringLiteral("/moved")), 1);
    // A source left at its defaults does not accept plain http to an ordinary host.
    EXPECT_FALSE(VoiceSource{}.allows(QUrl(QStringLiteral("http://example.org/model"))));
    // The real source has to satisfy its own rule, or no voice could be fetched from it.
    EXPECT_TRUE(VoiceSource::standard().allows(VoiceSource::standard().url));
}

} // namespace
} // namespace quillmar
