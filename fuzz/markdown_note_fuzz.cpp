// A Markdown note file as a notes application writes it. The note sits two
// folders down in a scratch folder holding a picture, so the picture search
// walks real folders and never leaves the scratch folder's tree.
#include "imports/markdown_note.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QString notePath()
{
    static QTemporaryDir scratch;
    static const QString path = [] {
        const QString folder = scratch.path() + QStringLiteral("/vault/notes/day");
        QDir().mkpath(folder);
        QDir().mkpath(scratch.path() + QStringLiteral("/vault/attachments"));
        // The smallest PNG: a signature and a header are all the search reads.
        QFile picture(scratch.path() + QStringLiteral("/vault/attachments/pic.png"));
        if (picture.open(QIODevice::WriteOnly))
            picture.write(QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                                              "1f15c4890000000d4944415478da63f8ffff3f0005fe02fea7d6a0ce00"
                                              "00000049454e44ae426082"));
        return folder + QStringLiteral("/note.md");
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const quillmar::ImportedNote note = quillmar::importNoteBytes(bytes, notePath());
    (void)note;
    return 0;
}
