#pragma once

#include "imports/pdf/pdf_lines.h"

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace quillmar {

// tesseract with its English model, made and used inside one job. The model
// loads on the first page. Runs with one thread: on a busy machine its
// parallel mode was slower.
class TesseractRecognizer final : public TextRecognizer {
public:
    TesseractRecognizer();
    ~TesseractRecognizer() override;
    QList<RecognizedText> recognize(const QImage& grey, int deadlineMilliseconds,
                                    const std::atomic<bool>* stop) override;

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    bool m_ready = false;
    bool m_failed = false;
};

} // namespace quillmar
