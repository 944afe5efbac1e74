#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quillmar::bridge::testing {

// Points the group container and the cloud container at folders of this
// test alone, and puts the environment back afterwards.
class BridgeFolders : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString groupContainer() const { return m_root.path() + QStringLiteral("/group"); }
    QString inbox() const { return groupContainer() + QStringLiteral("/Inbox"); }
    QString cloudContainer() const { return m_root.path() + QStringLiteral("/cloud"); }
    QString cloudDocuments() const { return cloudContainer() + QStringLiteral("/Documents"); }
    QString root() const { return m_root.path(); }

    // Signs the user in to the stand-in cloud.
    void useCloud();
    // Makes the group container impossible to create: its path runs through
    // a regular file.
    void breakGroupContainer();

    // Every name in a folder, hidden ones included, sorted.
    static QStringList namesIn(const QString& folder);
    static QString readText(const QString& path);

private:
    QTemporaryDir m_root;
};

// A message with the two required keys and any extra ones.
QJsonObject pageMessage(const QString& url = QStringLiteral("https://example.com/story"),
                        const QString& markdown = QStringLiteral("Some words here."),
                        const QJsonObject& extra = {});

// One frame of the browsers' wire: the length in native byte order, then the bytes.
QByteArray frame(const QByteArray& body);
QByteArray frame(const QJsonObject& message);

// A descriptor holding `bytes`, read from the start; closed by the owner.
int inputHolding(const QByteArray& bytes);
// Every byte a descriptor holds, from the start.
QByteArray contentsOf(int fd);

// The reply frames in a host's output; fails the test on a malformed stream.
QList<QJsonObject> repliesIn(const QByteArray& output);

} // namespace quillmar::bridge::testing
