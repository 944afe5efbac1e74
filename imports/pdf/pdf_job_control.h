#pragma once

// What bounds one PDF job: its deadlines and the stop flag the application
// raises when it quits. Every stage checks them between pages, never inside
// a poppler call (which cannot be interrupted).

#include <QDeadlineTimer>

#include <atomic>

namespace quillmar {

struct PDFJobControl {
    // The text layer, then the figures with whatever time the text left.
    QDeadlineTimer textDeadline = QDeadlineTimer(5 * 60 * 1000);
    // Each recognised page, and every recognised page together (counted
    // from the first page's start).
    int recognitionPageMilliseconds = 30 * 1000;
    qint64 recognitionTotalMilliseconds = 15 * 60 * 1000;
    // Raised from another thread; read between pages and by the recogniser.
    const std::atomic<bool>* stop = nullptr;

    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
};

} // namespace quillmar
