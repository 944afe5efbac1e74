#pragma once

#include <QString>

#include <optional>

namespace quillmar {

// When the reader page is loaded again after its rendering process died.
// The page comes back at once, showing the same article; but an article that
// kills the renderer each time it is shown would start one process after
// another for as long as it stays selected, so after a few deaths in a row on
// one article, with no reading in between, the page stays empty until
// another article is chosen.
class RendererRestarts final {
public:
    static constexpr int MostInARow = 3;

    // The renderer died while the page showed `shownID` (none when it showed
    // nothing). True when the page is to be loaded again now.
    [[nodiscard]] bool stopped(const std::optional<QString>& shownID);

    // The page reported the reader moving through the article: it works.
    void working() { m_inARow = 0; }

    // The window asks for `id` (none for no article). True when a page that
    // was given up on is to be loaded again for it.
    [[nodiscard]] bool chosen(const std::optional<QString>& id);

    bool givenUp() const { return m_givenUp; }
    int inARow() const { return m_inARow; }

private:
    std::optional<QString> m_stoppedOn;
    int m_inARow = 0;
    bool m_givenUp = false;
};

} // namespace quillmar
