/*
 * Gives each bridge test folders of its own and the means to talk to a host in frames. SetUp,
 * useCloud and breakGroupContainer steer the code under test through two environment variables,
 * which belong to the whole process, so tests in one process must not run side by side. For the
 * wire, frame builds the input, inputHolding puts it behind a descriptor, contentsOf reads a
 * descriptor back, and repliesIn splits the bytes into messages.
 */
#include "bridge_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace quillmar::bridge::testing {

// The cloud variable is cleared so that a value from outside cannot reach a test. The folders are
// not created here, which lets a test see whether the code under test made them.
void BridgeFolders::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    qputenv("QUILLMAR_GROUP_CONTAINER", groupContainer().toUtf8());
    qunsetenv("QUILLMAR_CLOUD_CONTAINER");
}

void BridgeFolders::TearDown()
{
    qunsetenv("QUILLMAR_GROUP_CONTAINER");
    qunsetenv("QUILLMAR_CLOUD_CONTAINER");
}

void BridgeFolders::useCloud()
{
    qputenv("QUILLMAR_CLOUD_CONTAINER", cloudContainer().toUtf8());
}

// Only the variable changes: groupContainer() and inbox() go on returning the old paths.
void BridgeFolders::breakGroupContainer()
{
    QFile blocker(m_root.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    qputenv("QUILLMAR_GROUP_CONTAINER", (blocker.fileName() + QStringLiteral("/group")).toUtf8());
}

QStringList BridgeFolders::namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

QString BridgeFolders::readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The two required keys go in last, so they win over the same keys in extra.
QJsonObject pageMessage(const QString& url, const QString& markdown, const QJsonObject& extra)
{
    QJsonObject message = extra;
    message.insert(QStringLiteral("url"), url);
    message.insert(QStringLiteral("markdown"), markdown);
    return message;
}

QByteArray frame(const QByteArray& body)
{
    // The length takes four bytes, so a body of "{}" makes a frame of six.
    const std::uint32_t length = std::uint32_t(body.size());
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + body;
}

QByteArray frame(const QJsonObject& message)
{
    return frame(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

int inputHolding(const QByteArray& bytes)
{
    const int fd = ::memfd_create("bridge-input", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // One write may take fewer bytes than asked, so each round goes on after those already taken.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::lseek(fd, 0, SEEK_SET);
    // The writes left the offset at the end, where a reader would find no input; hence the seek
    // back to the start.
    return fd;
}

QByteArray contentsOf(int fd)
{
    QByteArray bytes;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    return bytes;
}

QList<QJsonObject> repliesIn(const QByteArray& output)
{
    QList<QJsonObject> replies;
    qsizetype at = 0;
    while (at < output.size()) {
        std::uint32_t length = 0;
        if (output.size() - at < qsizetype(sizeof length)) {
            ADD_FAILURE() << "a reply length is cut short";
            break;
        }
        // Copied out because a length can start at any offset: after the 11 bytes of {"ok":true}
        // and their length, the next frame starts at byte 15.
        std::memcpy(&length, output.constData() + at, sizeof length);
        at += sizeof length;
        if (output.size() - at < qsizetype(length)) {
            ADD_FAILURE() << "a reply is cut short";
            break;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(output.mid(at, length), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << "a reply is no JSON";
        EXPECT_TRUE(document.isObject());
        // A body that is no object fails the test but is still added, as an empty object, so later
        // replies keep their places.
        replies.append(document.object());
        at += length;
    }
    return replies;
}

} // namespace quillmar::bridge::testing
