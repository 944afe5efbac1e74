// The head of a page a suggestion links to, from a site the user never chose.
#include "suggestions/page_metadata.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto metadata = quillmar::parsePageMetadata(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)metadata;
    return 0;
}
