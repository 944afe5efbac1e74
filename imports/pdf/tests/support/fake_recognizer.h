#pragma once

#include "imports/pdf/pdf_lines.h"

namespace quillmar::testing {

// Answers the same lines for every page and remembers what it was given.
class FakeRecognizer final : public TextRecognizer {
public:
    explicit FakeRecognizer(QList<RecognizedText> answer = {}) : m_answer(std::move(answer)) {}
    QList<RecognizedText> recognize(const QImage& grey, int deadlineMilliseconds, const std::atomic<bool>*) override
    {
        ++calls;
        deadlines.append(deadlineMilliseconds);
        sizes.append(grey.size());
        return m_answer;
    }

    int calls = 0;
    QList<int> deadlines;
    QList<QSize> sizes;

private:
    QList<RecognizedText> m_answer;
};

} // namespace quillmar::testing
