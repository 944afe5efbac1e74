#pragma once

#include <QString>
#include <QStringList>

namespace quillmar {

// Diagnostics are single lines "area: text" on standard error (which the
// desktop session passes to the journal). Areas are lower case: "library",
// "voice", "follows", "reader".
void logLine(const QString& area, const QString& text);

// Tests: while one of these lives, every line written is also kept here, as
// it went out ("area: text"). One at a time; lines from any thread count.
class CapturedLog final {
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    QStringList lines() const;
    // The lines of one area, each without its "area: ".
    QStringList lines(const QString& area) const;
    void clear();
};

} // namespace quillmar
