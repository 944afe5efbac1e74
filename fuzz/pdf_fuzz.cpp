// A PDF file the user imports: opened by poppler within the size and page
// limits, its text layer made lines, running lines removed, figures found
// and the Markdown written, as the import's background job does. Pages
// without text go to a recogniser that finds nothing.
#include "imports/pdf/pdf_convert.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

class BlankRecognizer final : public quillmar::TextRecognizer {
public:
    QList<quillmar::RecognizedText> recognize(const QImage&, int, const std::atomic<bool>*) override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("paper.pdf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    BlankRecognizer recognizer;
    const auto pdf = quillmar::convertPDF(path, recognizer);
    (void)pdf;
    return 0;
}
