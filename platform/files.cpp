#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace quillmar {

bool writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

namespace {

// Qt's fast decoder turns every bad sequence into U+FFFD, so a text without
// that character decoded cleanly; only a text holding one (which a valid file
// may also hold) needs the decoder that reports errors.
bool decodeStrictly(QByteArrayView bytes, QString* text)
{
    QString decoded = QString::fromUtf8(bytes);
    if (decoded.contains(QChar(QChar::ReplacementCharacter))) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        decoded = decoder.decode(bytes);
        if (decoder.hasError())
            return false;
    }
    if (text)
        *text = std::move(decoded);
    return true;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    return decodeStrictly(bytes, nullptr);
}

bool readUtf8File(const QString& path, QString* text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    return decodeStrictly(bytes, text);
}

bool moveToBin(const QString& path)
{
    return QFile::moveToTrash(path);
}

bool makePrivateFolder(const QString& path)
{
    QDir dir;
    if (!dir.mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace quillmar
