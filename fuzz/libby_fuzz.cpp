// A Libby export of a book's highlights: the reading-journey JSON or the CSV
// table, each read from the same bytes.
#include "imports/libby_books.h"
#include "imports/link_lists.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto fromJSON = quillmar::libbyBookFromJSON(bytes);
    const auto fromTable = quillmar::libbyBookFromText(quillmar::decodeListText(bytes), QStringLiteral("libby-highlights-fuzz"));
    (void)fromJSON;
    (void)fromTable;
    return 0;
}
