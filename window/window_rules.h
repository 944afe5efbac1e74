#pragma once

// Small rules of the main window's layout and reader pane, over plain values.

#include "store/article.h"
#include "reader/shared_quote.h"

#include <QString>

#include <optional>

namespace quillmar {

// The list column's width while the divider is dragged: the width the drag
// started from plus its horizontal travel, kept between 200 and 460.
inline constexpr double kMinSidebarWidth = 200;
inline constexpr double kMaxSidebarWidth = 460;
double draggedSidebarWidth(double startWidth, double travel);
// The stored width as the column takes it: kept in the same range, and
// `fallback` for a value that is no finite number (a hand-edited or
// damaged settings file).
double usableSidebarWidth(double stored, double fallback);

// What the chrome rule looks at.
struct ChromeInputs {
    bool chromeAway = false;      // the reader asked for the tool bars to go
    bool savedArticleOpen = false; // the selection is a library article (not a preview)
    bool showingText = false;
    bool showingListen = false;
    bool speakerIdle = true;
};
// The tool bars fade only while the reader asked and nothing needs them:
// no preview, no open panel, no listening.
bool chromeAwayRule(const ChromeInputs& in);

// The quote a reader selection shares: line feeds become spaces; the site
// is the article's, else its host without "www.".
SharedQuote sharedQuote(const Article& article, const QString& text, const QString& before, const QString& after);

} // namespace quillmar
