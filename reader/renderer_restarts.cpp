/*
 * Counts renderer deaths on one article to decide between loading the page again and giving up.
 */
#include "reader/renderer_restarts.h"

namespace quillmar {

bool RendererRestarts::stopped(const std::optional<QString>& shownID)
{
    if (shownID != m_stoppedOn)
        m_inARow = 0;
    m_stoppedOn = shownID;
    ++m_inARow;
    // Deaths one to three in a row reload; the fourth gives up.
    m_givenUp = m_inARow > MostInARow;
    return !m_givenUp;
}

bool RendererRestarts::chosen(const std::optional<QString>& id)
{
    if (!m_givenUp || id == m_stoppedOn)
        return false;
    m_givenUp = false;
    m_inARow = 0;
    return true;
}

} // namespace quillmar
