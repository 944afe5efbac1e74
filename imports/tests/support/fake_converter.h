#pragma once

#include "imports/markdown_converter.h"

#include <QStringList>

#include <chrono>
#include <functional>

#include <optional>

namespace quillmar::testing {

// A converter that answers at once with a rough Markdown of the HTML:
// headings, pictures with a source, paragraphs; other tags dropped. It keeps
// what it was given, and answers none (a time-out) when told to.
class FakeConverter final : public MarkdownConverter {
public:
    QCoro::Task<std::optional<QString>> markdown(QString html, QDeadlineTimer deadline,
                                                 std::optional<std::chrono::milliseconds> workUntil) override;

    static QString convert(const QString& html);

    QStringList given;
    bool timesOut = false;
    // The deadline of the last call.
    QDeadlineTimer lastDeadline;
    // Called at each call, before it answers.
    std::function<void()> onCall;
    // A call whose chapter this answers true for answers the empty text, as
    // a converter whose page died does.
    std::function<bool(const QString& html)> fails;
    // The time it takes over each tag and character reference, as a web
    // engine's parser builds an element or a character of each. A chapter
    // that would take past the deadline waits for it and answers none.
    std::chrono::microseconds costPerTag{0};
    // When set, the converter tells its work, which each tag and character
    // reference adds `workPerTag` to, at once, however long the call takes;
    // a call whose work would pass its `workUntil` answers none there.
    std::optional<std::chrono::microseconds> work;
    std::chrono::microseconds workPerTag{0};

    std::optional<std::chrono::milliseconds> workTime() override
    {
        if (!work)
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*work);
    }
};

// Runs a task to its end, for answers that have no empty value (waitFor
// needs one).
template <typename T>
T finish(QCoro::Task<T> task)
{
    std::optional<T> answer;
    auto run = [&]() -> QCoro::Task<> { answer.emplace(co_await std::move(task)); };
    QCoro::waitFor(run());
    return std::move(*answer);
}

} // namespace quillmar::testing
