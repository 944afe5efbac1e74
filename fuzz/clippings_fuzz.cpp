// A Kindle export: the clippings file, or one book's notebook page, read as
// the import reads a file's bytes, and the same bytes given to the notebook
// reader directly so its parsing is reached without the class name test.
#include "imports/kindle_import.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto books = quillmar::KindleImport::kindleBooksFromBytes(bytes);
    const auto notebook = quillmar::KindleImport::kindleNotebookBooks(QString::fromUtf8(bytes));
    (void)books;
    (void)notebook;
    return 0;
}
