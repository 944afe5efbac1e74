// A book file the user imports: the archive, its XML documents, the spine and
// the contents list, read as the import reads them. The chapters' HTML goes
// back unchanged as their Markdown, so every step after the conversion runs
// over text the book chose.
#include "imports/epub_book.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

namespace {

class PassingConverter final : public quillmar::MarkdownConverter {
public:
    QCoro::Task<std::optional<QString>> markdown(QString html, QDeadlineTimer,
                                                 std::optional<std::chrono::milliseconds>) override
    {
        co_return html;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_epub";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static QTemporaryDir folder;
    // The reader takes a path: the input becomes the one book file.
    const QString path = folder.filePath(QStringLiteral("book.epub"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    PassingConverter converter;
    quillmar::EPUBLimits limits;
    // Smaller than a real book's allowance, so the runs stay quick; the same
    // checks apply whatever the sizes.
    limits.documentBytes = qint64(4) * 1024 * 1024;
    limits.readingBytes = qint64(16) * 1024 * 1024;
    auto run = [&]() -> QCoro::Task<> { (void)co_await quillmar::readEPUB(path, converter, limits); };
    QCoro::waitFor(run());
    return 0;
}
