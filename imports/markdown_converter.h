#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quillmar {

// Turns one chapter's HTML into Markdown. The book reader awaits one call at a
// time on the main thread. The web engine's converter (imports/web) is the
// real one; tests pass a converter of their own.
class MarkdownConverter {
public:
    virtual ~MarkdownConverter() = default;

    // The Markdown; the empty text when the conversion failed; none when no
    // answer came within the converter's time-out or before `deadline`, or
    // when the conversion outgrew the converter's memory.
    virtual QCoro::Task<std::optional<QString>> markdown(QString html, QDeadlineTimer deadline) = 0;

    // Why the last call that answered none was stopped.
    enum class Stop { time, memory };
    Stop lastStop() const { return m_lastStop; }

protected:
    Stop m_lastStop = Stop::time;
};

} // namespace quillmar
