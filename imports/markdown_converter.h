#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace quillmar {

// Turns one chapter's HTML into Markdown. The book reader awaits one call at a
// time on the main thread. The web engine's converter (imports/web) is the
// real one; tests pass a converter of their own.
class MarkdownConverter {
public:
    virtual ~MarkdownConverter() = default;

    // The Markdown; the empty text when the conversion failed; none when no
    // answer came within the converter's time-out or before `deadline`, when
    // the conversion outgrew the converter's memory, or when its work passed
    // `workUntil` (a point of `workTime()`).
    virtual QCoro::Task<std::optional<QString>> markdown(QString html, QDeadlineTimer deadline,
                                                         std::optional<std::chrono::milliseconds> workUntil) = 0;

    // The time the converter has spent working, over all its calls: the
    // processor time of what does the work, which other programs keeping the
    // machine busy do not spend. None when the converter cannot tell; its
    // callers then count time as it passes, and `workUntil` is not read.
    virtual std::optional<std::chrono::milliseconds> workTime() { return std::nullopt; }

    // Why the last call that answered none was stopped.
    enum class Stop { time, memory, work };
    Stop lastStop() const { return m_lastStop; }

protected:
    Stop m_lastStop = Stop::time;
};

} // namespace quillmar
