// A list file the user chose to import: Safari's bookmarks property list, a
// read-later service's CSV export, a bookmarks page or any text. The reader is
// chosen by the file's extension and opening, so each input is read as every
// kind of list. Whatever the format allows, only web links come out.
#include "imports/link_lists.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* extension : {"plist", "csv", "html", "txt"}) {
        const quillmar::LinkList list = quillmar::readLinkList(bytes, QString::fromLatin1(extension));
        for (const quillmar::ImportItem& item : list.items) {
            const QString scheme = item.url.scheme();
            if (!item.url.isValid() || (scheme != u"http" && scheme != u"https"))
                std::abort();
        }
    }
    return 0;
}
