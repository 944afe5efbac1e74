// A book's archive: the entry table read, then every entry inflated within
// the limits one reading of a book has.
#include "imports/zip_archive.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quillmar;
    const std::optional<ZipArchive> archive = readZipDirectory(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!archive)
        return 0;
    // A smaller allowance than a book's keeps the runs quick; the limits are
    // checked the same way whatever their size.
    constexpr qint64 entryLimit = qint64(4) * 1024 * 1024;
    ZipBudget budget;
    budget.left = qint64(16) * 1024 * 1024;
    for (auto it = archive->entries.cbegin(); it != archive->entries.cend(); ++it) {
        const ZipEntryBytes entry = readZipEntry(it.key(), *archive, entryLimit, budget);
        if (entry.bytes && entry.bytes->size() > entryLimit)
            std::abort();
        bool overLimit = false;
        const std::optional<QString> text = readZipText(it.key(), *archive, entryLimit, budget, &overLimit);
        (void)text;
    }
    if (budget.left < 0)
        std::abort();
    return 0;
}
