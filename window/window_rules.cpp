/*
 * Works out layout widths, tool bar fading and shared quotes from the arguments alone; no state is
 * kept between calls.
 */
#include "window/window_rules.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace quillmar {

double draggedSidebarWidth(double startWidth, double travel)
{
    // Travel counts from the drag's start: from 300, travel 250 gives 460, and moving back to
    // travel 100 gives 400.
    return std::clamp(startWidth + travel, kMinSidebarWidth, kMaxSidebarWidth);
}

double usableSidebarWidth(double stored, double fallback)
{
    // std::clamp would hand NaN back unchanged and turn an infinity into a limit, so both take the
    // fallback instead.
    if (!std::isfinite(stored))
        return std::clamp(fallback, kMinSidebarWidth, kMaxSidebarWidth);
    return std::clamp(stored, kMinSidebarWidth, kMaxSidebarWidth);
}

bool chromeAwayRule(const ChromeInputs& in)
{
    return in.chromeAway && in.savedArticleOpen && !in.showingText && !in.showingListen && in.speakerIdle;
}

SharedQuote sharedQuote(const Article& article, const QString& text, const QString& before, const QString& after)
{
    SharedQuote quote;
    quote.id = QUuid::createUuid();
    // Replaces in a copy, one space per line feed; before and after keep theirs.
    quote.text = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    quote.before = before;
    quote.after = after;
    quote.title = article.title;
    if (article.site && !article.site->isEmpty()) {
        quote.site = *article.site;
    } else {
        QString host = article.url.host();
        if (host.startsWith(QLatin1String("www.")))
            host.remove(0, 4);
        quote.site = host;
    }
    quote.byline = article.byline;
    quote.url = article.url;
    return quote;
}

} // namespace quillmar
