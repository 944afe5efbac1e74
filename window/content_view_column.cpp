// The list column's behaviour around the list: the tabs and tags, the
// footer and the empty state, the fold-all actions, the highlights hint and
// the highlight rows' actions.

#include "window/content_view.h"

#include "listening/audio_maker.h"
#include "platform/defaults.h"
#include "store/library.h"
#include "suggestions/state/daily.h"
#include "window/window_rules.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <algorithm>

namespace quillmar {
namespace {

// Both flags are read with false as the fallback, and the code here writes only true. A renamed
// key would read as false again, forgetting that the hint was used or closed.
const QString kHighlightsOpened = QStringLiteral("highlightsOpened");
const QString kHighlightsHintClosed = QStringLiteral("highlightsHintClosed");

} // namespace

QStringList ContentView::tabNames()
{
    // One match is enough for each flag, so the scans stop at the first; an empty list gives false
    // for both.
    const QList<Article>& articles = m_state.list().articles();
    const bool starred = std::any_of(articles.begin(), articles.end(), [](const Article& a) { return a.starred; });
    const bool highlights =
        std::any_of(articles.begin(), articles.end(), [](const Article& a) { return !a.highlights.isEmpty(); });
    // The namespace must be spelled out: inside the member an unqualified tabNames finds the
    // member itself, which takes no arguments. The other calls written this way need it for the
    // same reason.
    return quillmar::tabNames(m_state.list().state(), starred, highlights);
}

QString ContentView::currentTabName()
{
    return quillmar::currentTabName(m_state.list().state());
}

void ContentView::showTab(const QString& title)
{
    // At most one flag ends up true. A title that matches none of the three, such as the "Tag"
    // passed by chooseTag, clears them all.
    m_state.update([&](WindowFields& f) {
        f.showHighlights = title == QLatin1String("Highlights");
        f.showStarred = title == QLatin1String("Starred");
        f.showArchive = title == QLatin1String("Archive");
        f.tagged.reset();
    });
}

void ContentView::chooseTag(const QString& tag)
{
    // Leaving a tab first: its handlers clear the selection of their own
    // accord, and the tag's list then starts with none.
    showTab(QStringLiteral("Tag"));
    // Set after showTab, which resets the tag; the other way round the choice would be lost.
    m_state.update([&](WindowFields& f) {
        f.tagged = tag;
        f.selection.reset();
    });
}

QStringList ContentView::tagNames() const
{
    QStringList names;
    if (!m_library)
        return names;
    for (const auto& [tag, count] : m_library->countTags())
        names << tag;
    return names;
}

QString ContentView::footerText()
{
    ListModel& list = m_state.list();
    // Held in a local because the inputs keep a pointer to it, which must stay valid until
    // footerText returns.
    const QList<HighlightGroup> groups = highlightGroups();
    FooterInputs in;
    in.state = list.state();
    in.groups = &groups;
    in.visible = &list.visibleArticles();
    in.runs = &list.runs();
    // Counts run over all the articles, not just the visible ones, and a star counts on archived
    // ones too. One archived and starred, one unread and one read article give starred 1, archived
    // 1, unarchived 2 and toRead 1.
    for (const Article& article : list.articles()) {
        in.starred += article.starred ? 1 : 0;
        if (article.archivedAt) {
            ++in.archived;
        } else {
            ++in.unarchived;
            if (!article.readAt && !article.arriving)
                ++in.toRead;
        }
    }
    in.archiveKeepDays = setting::archiveKeepDays.get();
    in.wordsPerMinute = Defaults::shared().number(setting::wordsPerMinute.name(), 0);
    in.compactList = setting::compactList.get();
    in.sidebarWidth = sidebarWidthSetting();
    in.searching = list.searching();
    return quillmar::footerText(in);
}

QString ContentView::statusLine()
{
    const std::optional<QString> status = m_services.libraryStatus ? m_services.libraryStatus() : std::nullopt;
    const bool makingAudio = AudioMaker::shared().making().has_value();
    // The footer is worked out only when neither a status nor audio in the making is there, which
    // spares its walk over the articles.
    return quillmar::statusLine(status, makingAudio, status || makingAudio ? QString() : footerText());
}

bool ContentView::showsCopyAll()
{
    // The tab is tested first, so the groups are not built on other tabs.
    return m_state.fields().showHighlights && quillmar::showsCopyAll(m_state.list().state(), highlightGroups().size());
}

std::optional<EmptyState> ContentView::emptyState()
{
    const WindowFields& fields = m_state.fields();
    // For example, a search with no articles but two highlight groups is not empty, while without
    // a query having no visible articles is enough. On the Highlights tab only the groups count.
    EmptyStateInputs in;
    in.state = m_state.list().state();
    // A search lists matching passages under the articles too: nothing
    // matches only when neither turned up.
    in.listEmpty = fields.showHighlights ? highlightGroups().isEmpty()
                                         : m_state.list().visibleArticles().isEmpty() &&
                                               (!m_state.list().trimmedQuery() || highlightGroups().isEmpty());
    in.adding = fields.adding;
    in.searching = m_state.list().searching();
    // Without a library both flags keep the defaults of EmptyStateInputs.
    if (m_library) {
        in.anyPending = !m_library->pending().isEmpty();
        in.dailyOffers = !m_library->daily().items().isEmpty();
    }
    return quillmar::emptyState(in);
}

void ContentView::clearNarrowing()
{
    // Only the query and the budget are handed over, so the tab, the tag and the selection stay as
    // they are.
    m_state.update([](WindowFields& f) { quillmar::clearNarrowing(f.query, f.budget); });
}

QStringList ContentView::foldablePublicationNames()
{
    return quillmar::foldablePublicationNames(m_state.list().publicationGroups());
}

void ContentView::foldAll()
{
    // Both settings change inside the one callback, so the publications and the Daily shelf fold
    // in the same animation.
    withFoldAnimation([this] {
        setting::closedPublications.set(foldedAll(setting::closedPublications.get(), foldablePublicationNames()));
        setting::dailyFolded.set(true);
    });
}

void ContentView::unfoldAll()
{
    withFoldAnimation([this] {
        setting::closedPublications.set(unfoldedAll(setting::closedPublications.get(), foldablePublicationNames()));
        setting::dailyFolded.set(false);
    });
}

bool ContentView::highlightsHintShows() const
{
    const Defaults& defaults = Defaults::shared();
    return quillmar::highlightsHintShows(m_state.list().articles(), defaults.boolean(kHighlightsOpened, false),
                                         defaults.boolean(kHighlightsHintClosed, false));
}

void ContentView::showHighlightsFromHint()
{
    // Written before the tab changes, so a redraw caused by showTab already reads the flag as
    // true.
    Defaults::shared().setValue(kHighlightsOpened, true);
    showTab(QStringLiteral("Highlights"));
}

void ContentView::closeHighlightsHint()
{
    Defaults::shared().setValue(kHighlightsHintClosed, true);
}

bool ContentView::isHighlightOn(const Article& article, const Highlight& highlight) const
{
    const WindowFields& f = m_state.fields();
    // The passage is matched by its text, so identical passages in one article are on together.
    // With no selection the first comparison is false.
    return f.selection == article.id && f.jumpTo == highlight.t;
}

void ContentView::openHighlight(const Highlight& highlight, const Article& article)
{
    // Chosen again after the person read on: the reader brings it back.
    if (isHighlightOn(article, highlight)) {
        // Selection and passage would keep their values here, so the counter is what changes and
        // tells the reader to jump again.
        m_state.update([](WindowFields& f) { ++f.jumpAgain; });
        return;
    }
    // The passage first: the reader looks for it as the article opens.
    m_state.update([&](WindowFields& f) { f.jumpTo = highlight.t; });
    m_state.update([&](WindowFields& f) { f.selection = article.id; });
}

void ContentView::shareHighlight(const Highlight& highlight, const Article& article)
{
    // The passage goes through oneLine for sharing, whereas copyHighlight hands over its text as
    // it is.
    const SharedQuote quote = sharedQuote(article, oneLine(highlight.t), QString(), QString());
    m_state.update([&](WindowFields& f) { f.sharing = quote; });
}

void ContentView::copyHighlight(const Highlight& highlight)
{
    if (m_services.copyText)
        m_services.copyText(highlight.t);
}

void ContentView::removeHighlight(const Highlight& highlight, const Article& article)
{
    if (!m_library)
        return;
    // The stored highlights, not the list's copy: the row may be older.
    const std::optional<Article> stored = m_library->article(article.id);
    // The article may have left the library since the row was drawn; then there is nothing to
    // change.
    if (!stored)
        return;
    // The whole list is written back, so starting from an outdated copy would drop highlights
    // added since.
    m_library->setHighlights(article.id, withoutHighlight(stored->highlights, highlight));
}

void ContentView::copyAllHighlights()
{
    if (m_services.copyText)
        m_services.copyText(allHighlightsText(highlightGroups()));
}

} // namespace quillmar
