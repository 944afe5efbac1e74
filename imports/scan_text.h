#pragma once

// Hand scanners for the import patterns whose regular expressions rescan to
// the end of the text from every start ("![" a million times, no "]"): the
// same answers in one pass.

#include "imports/import_text.h"
#include "platform/text.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillmar::detail {

// The first position at or after `from` whose character passes `wanted`, or
// -1. Asked with non-decreasing positions, it scans every character once:
// an answer stays valid for every later question that starts before it.
template <typename Wanted>
class NextOf {
public:
    NextOf(QStringView text, Wanted wanted) : m_text(text), m_wanted(wanted) {}

    qsizetype from(qsizetype position)
    {
        if (m_asked >= 0 && position >= m_asked && (m_answer < 0 || position <= m_answer))
            return m_answer;
        m_asked = position;
        m_answer = -1;
        for (qsizetype i = position; i < m_text.size(); ++i) {
            if (m_wanted(m_text[i])) {
                m_answer = i;
                break;
            }
        }
        return m_answer;
    }

private:
    QStringView m_text;
    Wanted m_wanted;
    qsizetype m_asked = -1;
    qsizetype m_answer = -1;
};

inline auto nextOfChar(QStringView text, QChar c)
{
    return NextOf(text, [c](QChar x) { return x == c; });
}

// collapseSpaces, without its cost for the usual text that has nothing to
// collapse: words apart by single spaces, no blanks at either end.
inline QString collapsedText(const QString& text)
{
    bool plain = text.isEmpty() || (!isBlank(text.front()) && !isBlank(text.back()));
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u' ')
            plain = i + 1 < text.size() && !text[i + 1].isSpace();
        else if (c.isSpace())
            plain = false;
    }
    return plain ? text : collapseSpaces(text);
}

// A note added to a passage's earlier note, one space apart.
inline std::optional<QString> joinedNote(const std::optional<QString>& earlier, const QString& text)
{
    return earlier ? *earlier + u' ' + text : text;
}

} // namespace quillmar::detail
