#include "imports/pdf/pdf_tesseract.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <omp.h>

namespace quillmar {
namespace {

bool cancelled(void* flag, int)
{
    const auto* stop = static_cast<const std::atomic<bool>*>(flag);
    return stop && stop->load(std::memory_order_relaxed);
}

} // namespace

TesseractRecognizer::TesseractRecognizer() : m_api(std::make_unique<tesseract::TessBaseAPI>()) {}

TesseractRecognizer::~TesseractRecognizer()
{
    if (m_ready)
        m_api->End();
}

QList<RecognizedText> TesseractRecognizer::recognize(const QImage& grey, int deadlineMilliseconds,
                                                     const std::atomic<bool>* stop)
{
    if (!m_ready && !m_failed) {
        m_failed = m_api->Init(nullptr, "eng") != 0;
        m_ready = !m_failed;
    }
    if (!m_ready || grey.format() != QImage::Format_Grayscale8)
        return {};
    // tesseract's parallel parts ran up to seven times slower on a busy
    // machine than on one thread. They ask for their own thread counts, so
    // the runtime may lower them only when dynamic: it then takes the load
    // into account. Both settings are this thread's own.
    omp_set_num_threads(1);
    omp_set_dynamic(1);
    m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    m_api->SetSourceResolution(300);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &cancelled;
    monitor.cancel_this = const_cast<std::atomic<bool>*>(stop);
    monitor.set_deadline_msecs(deadlineMilliseconds);
    const bool failed = m_api->Recognize(&monitor) != 0;
    QList<RecognizedText> lines;
    // A page that ran out of time or was stopped gives nothing, like a
    // failed recognition.
    if (failed || monitor.deadline_exceeded() || cancelled(monitor.cancel_this, 0)) {
        m_api->Clear();
        return lines;
    }
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            // A line ends in a line break, the last of a paragraph in two.
            QString line = QString::fromUtf8(text.get());
            while (line.endsWith(QLatin1Char('\n')))
                line.chop(1);
            int left = 0, top = 0, right = 0, bottom = 0;
            it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            lines.append({line, (top + bottom) / 2.0});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    m_api->Clear();
    return lines;
}

} // namespace quillmar
