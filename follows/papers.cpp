/*
 * Turns a constant table of newspapers, their web hosts and their section feeds into lookups from
 * an address to a paper, a section or a home page. The rows are converted once, on first use, into
 * a list in table order, and a second step groups that list by host; both results are const and
 * shared by later calls. An article address goes through the host lookup to find its paper, then
 * has its path segments compared with that paper's slugs. A feed address goes the other way and is
 * searched for in the list itself. The lookups rely on bare, lower-case hosts and lower-case slugs
 * in the table.
 */
#include "follows/papers.h"

#include <QSet>

#include <initializer_list>

namespace quillmar {
namespace {

// Plain pointers to literals, so the table can be written as constants; the Qt strings and
// addresses are made later by appendSection. There is no column for a feed that carries whole
// issues: that flag is passed in when the row is converted.
struct SectionRow {
    const char16_t* name;
    // Must be lower case, because sectionForArticle lower-cases the address's segments but not the
    // slug. It follows the site's addresses and not the displayed name: the Guardian's "Opinion"
    // has the slug "commentisfree".
    const char16_t* slug;
    // Parsed strictly, so a space has to be written as %20, as in the "Middle East" feed of
    // Foreign Affairs. A feed that does not parse loses its whole row.
    const char16_t* feed;
};

// The order of these rows is the order of the catalogue. Two rows may share a host only if at most
// one of them has no prefix, since paperForURL returns the first row without one and a second
// could not be reached.
struct PaperRow {
    const char16_t* name;
    const char16_t* host;
    // Null when the paper owns its host outright. Otherwise a path with a slash at both ends: the
    // leading one lets it follow the host in the home address, and the closing one keeps "/en/"
    // from matching a path such as "/entertainment/".
    const char16_t* prefix;
    bool paid;
    // An initializer_list only points at an array held elsewhere. The rows are constants at
    // namespace scope, so those arrays last as long as the program; a row built inside a function
    // and returned from it would point at an array that is gone.
    std::initializer_list<SectionRow> sections;
};

// The Economist's print edition arrives as one feed, a whole issue at a time;
// it leads that paper's sections.
const SectionRow weeklyEdition = {u"Weekly Edition", u"weekly-edition", u"https://www.economist.com/printedition/rss.xml"};

// Web hosts are the papers' own domains. Feeds live on the paper's site or on
// a feed host of its own (the New York Times, the BBC, Bloomberg, Politico;
// the Wall Street Journal's on its publisher's content-feed domain).
const PaperRow paperRows[] = {
    {u"The Economist", u"economist.com", nullptr, true, {
        {u"The World This Week", u"the-world-this-week", u"https://www.economist.com/the-world-this-week/rss.xml"},
        {u"Leaders", u"leaders", u"https://www.economist.com/leaders/rss.xml"},
        {u"Briefing", u"briefing", u"https://www.economist.com/briefing/rss.xml"},
        {u"Britain", u"britain", u"https://www.economist.com/britain/rss.xml"},
        {u"Europe", u"europe", u"https://www.economist.com/europe/rss.xml"},
        {u"United States", u"united-states", u"https://www.economist.com/united-states/rss.xml"},
        {u"The Americas", u"the-americas", u"https://www.economist.com/the-americas/rss.xml"},
        {u"Asia", u"asia", u"https://www.economist.com/asia/rss.xml"},
        {u"China", u"china", u"https://www.economist.com/china/rss.xml"},
        {u"Middle East & Africa", u"middle-east-and-africa", u"https://www.economist.com/middle-east-and-africa/rss.xml"},
        {u"International", u"international", u"https://www.economist.com/international/rss.xml"},
        {u"Business", u"business", u"https://www.economist.com/business/rss.xml"},
        {u"Finance & Economics", u"finance-and-economics", u"https://www.economist.com/finance-and-economics/rss.xml"},
        {u"Science & Technology", u"science-and-technology", u"https://www.economist.com/science-and-technology/rss.xml"},
        {u"Culture", u"culture", u"https://www.economist.com/culture/rss.xml"},
        {u"Graphic Detail", u"graphic-detail", u"https://www.economist.com/graphic-detail/rss.xml"},
        {u"Obituary", u"obituary", u"https://www.economist.com/obituary/rss.xml"},
        {u"1843", u"1843", u"https://www.economist.com/1843/rss.xml"},
    }},
    {u"Financial Times", u"ft.com", nullptr, true, {
        {u"The Big Read", u"the-big-read", u"https://www.ft.com/the-big-read?format=rss"},
        {u"Lex", u"lex", u"https://www.ft.com/lex?format=rss"},
        {u"Opinion", u"opinion", u"https://www.ft.com/opinion?format=rss"},
        {u"World", u"world", u"https://www.ft.com/world?format=rss"},
        {u"UK", u"uk", u"https://www.ft.com/uk?format=rss"},
        {u"Companies", u"companies", u"https://www.ft.com/companies?format=rss"},
        {u"Markets", u"markets", u"https://www.ft.com/markets?format=rss"},
        {u"Technology", u"technology", u"https://www.ft.com/technology?format=rss"},
        {u"Life & Arts", u"life-arts", u"https://www.ft.com/life-arts?format=rss"},
        {u"Sport", u"sport", u"https://www.ft.com/sport?format=rss"},
    }},
    {u"The Guardian", u"theguardian.com", nullptr, false, {
        {u"The Long Read", u"the-long-read", u"https://www.theguardian.com/news/series/the-long-read/rss"},
        {u"World", u"world", u"https://www.theguardian.com/world/rss"},
        {u"UK News", u"uk-news", u"https://www.theguardian.com/uk-news/rss"},
        {u"Business", u"business", u"https://www.theguardian.com/business/rss"},
        {u"Technology", u"technology", u"https://www.theguardian.com/technology/rss"},
        {u"Opinion", u"commentisfree", u"https://www.theguardian.com/commentisfree/rss"},
        {u"Science", u"science", u"https://www.theguardian.com/science/rss"},
        {u"Environment", u"environment", u"https://www.theguardian.com/environment/rss"},
        {u"Books", u"books", u"https://www.theguardian.com/books/rss"},
        {u"Life & Style", u"lifeandstyle", u"https://www.theguardian.com/lifeandstyle/rss"},
        {u"Politics", u"politics", u"https://www.theguardian.com/politics/rss"},
        {u"Culture", u"culture", u"https://www.theguardian.com/culture/rss"},
        {u"Sport", u"sport", u"https://www.theguardian.com/sport/rss"},
        {u"Football", u"football", u"https://www.theguardian.com/football/rss"},
    }},
    {u"The New York Times", u"nytimes.com", nullptr, true, {
        {u"Magazine", u"magazine", u"https://rss.nytimes.com/services/xml/rss/nyt/Magazine.xml"},
        {u"Opinion", u"opinion", u"https://rss.nytimes.com/services/xml/rss/nyt/Opinion.xml"},
        {u"World", u"world", u"https://rss.nytimes.com/services/xml/rss/nyt/World.xml"},
        {u"Business", u"business", u"https://rss.nytimes.com/services/xml/rss/nyt/Business.xml"},
        {u"Technology", u"technology", u"https://rss.nytimes.com/services/xml/rss/nyt/Technology.xml"},
        {u"Science", u"science", u"https://rss.nytimes.com/services/xml/rss/nyt/Science.xml"},
        {u"Books", u"books", u"https://rss.nytimes.com/services/xml/rss/nyt/Books.xml"},
    }},
    {u"The Athletic", u"nytimes.com", u"/athletic/", true, {
        {u"Football", u"football", u"https://www.nytimes.com/athletic/rss/football/"},
        {u"Premier League", u"premier-league", u"https://www.nytimes.com/athletic/rss/premier-league/"},
        {u"Women's Football", u"womens-football", u"https://www.nytimes.com/athletic/rss/womens-football/"},
        {u"Cricket", u"cricket", u"https://www.nytimes.com/athletic/rss/cricket/"},
        {u"Formula 1", u"formula-1", u"https://www.nytimes.com/athletic/rss/formula-1/"},
        {u"Tennis", u"tennis", u"https://www.nytimes.com/athletic/rss/tennis/"},
        {u"Golf", u"golf", u"https://www.nytimes.com/athletic/rss/golf/"},
        {u"Boxing", u"boxing", u"https://www.nytimes.com/athletic/rss/boxing/"},
        {u"NFL", u"nfl", u"https://www.nytimes.com/athletic/rss/nfl/"},
        {u"NBA", u"nba", u"https://www.nytimes.com/athletic/rss/nba/"},
        {u"MLB", u"mlb", u"https://www.nytimes.com/athletic/rss/mlb/"},
        {u"NHL", u"nhl", u"https://www.nytimes.com/athletic/rss/nhl/"},
    }},
    {u"BBC News", u"bbc.co.uk", nullptr, false, {
        {u"World", u"world", u"https://feeds.bbci.co.uk/news/world/rss.xml"},
        {u"UK", u"uk", u"https://feeds.bbci.co.uk/news/uk/rss.xml"},
        {u"Business", u"business", u"https://feeds.bbci.co.uk/news/business/rss.xml"},
        {u"Technology", u"technology", u"https://feeds.bbci.co.uk/news/technology/rss.xml"},
        {u"Science & Environment", u"science-environment", u"https://feeds.bbci.co.uk/news/science_and_environment/rss.xml"},
        {u"Politics", u"politics", u"https://feeds.bbci.co.uk/news/politics/rss.xml"},
        {u"Health", u"health", u"https://feeds.bbci.co.uk/news/health/rss.xml"},
        {u"Sport", u"sport", u"https://feeds.bbci.co.uk/sport/rss.xml"},
        {u"Football", u"football", u"https://feeds.bbci.co.uk/sport/football/rss.xml"},
    }},
    {u"Bloomberg", u"bloomberg.com", nullptr, true, {
        {u"Markets", u"markets", u"https://feeds.bloomberg.com/markets/news.rss"},
        {u"Economics", u"economics", u"https://feeds.bloomberg.com/economics/news.rss"},
        {u"Technology", u"technology", u"https://feeds.bloomberg.com/technology/news.rss"},
        {u"Politics", u"politics", u"https://feeds.bloomberg.com/politics/news.rss"},
    }},
    {u"The Wall Street Journal", u"wsj.com", nullptr, true, {
        {u"Opinion", u"opinion", u"https://feeds.content.dowjones.io/public/rss/RSSOpinion"},
        {u"World", u"world", u"https://feeds.content.dowjones.io/public/rss/RSSWorldNews"},
        {u"Business", u"business", u"https://feeds.content.dowjones.io/public/rss/WSJcomUSBusiness"},
        {u"Markets", u"finance", u"https://feeds.content.dowjones.io/public/rss/RSSMarketsMain"},
    }},
    {u"The Atlantic", u"theatlantic.com", nullptr, true, {
        {u"Ideas", u"ideas", u"https://www.theatlantic.com/feed/channel/ideas/"},
        {u"Politics", u"politics", u"https://www.theatlantic.com/feed/channel/politics/"},
        {u"Global", u"international", u"https://www.theatlantic.com/feed/channel/international/"},
        {u"Technology", u"technology", u"https://www.theatlantic.com/feed/channel/technology/"},
        {u"Culture", u"culture", u"https://www.theatlantic.com/feed/channel/culture/"},
        {u"Books", u"books", u"https://www.theatlantic.com/feed/channel/books/"},
        {u"Science", u"science", u"https://www.theatlantic.com/feed/channel/science/"},
        {u"Health", u"health", u"https://www.theatlantic.com/feed/channel/health/"},
    }},
    {u"The New Yorker", u"newyorker.com", nullptr, true, {
        {u"Magazine", u"magazine", u"https://www.newyorker.com/feed/magazine"},
        {u"News", u"news", u"https://www.newyorker.com/feed/news"},
        {u"Culture", u"culture", u"https://www.newyorker.com/feed/culture"},
        {u"Humor", u"humor", u"https://www.newyorker.com/feed/humor"},
    }},
    {u"Foreign Affairs", u"foreignaffairs.com", nullptr, true, {
        {u"United States", u"united-states", u"https://www.foreignaffairs.com/feeds/region/United%20States/rss.xml"},
        {u"China", u"china", u"https://www.foreignaffairs.com/feeds/region/China/rss.xml"},
        {u"Russia", u"russia", u"https://www.foreignaffairs.com/feeds/region/Russia/rss.xml"},
        {u"Europe", u"europe", u"https://www.foreignaffairs.com/feeds/region/Europe/rss.xml"},
        {u"Middle East", u"middle-east", u"https://www.foreignaffairs.com/feeds/region/Middle%20East/rss.xml"},
        {u"Security", u"security", u"https://www.foreignaffairs.com/feeds/topic/Security/rss.xml"},
        {u"Economics", u"economics", u"https://www.foreignaffairs.com/feeds/topic/Economics/rss.xml"},
        {u"Politics & Society", u"politics-society", u"https://www.foreignaffairs.com/feeds/topic/Politics%20%26%20Society/rss.xml"},
    }},
    {u"Foreign Policy", u"foreignpolicy.com", nullptr, true, {
        {u"Analysis", u"analysis", u"https://foreignpolicy.com/category/analysis/feed/"},
        {u"Argument", u"argument", u"https://foreignpolicy.com/category/argument/feed/"},
        {u"Review", u"review", u"https://foreignpolicy.com/category/review/feed/"},
        {u"News", u"news", u"https://foreignpolicy.com/category/news/feed/"},
    }},
    {u"Wired", u"wired.com", nullptr, true, {
        {u"Backchannel", u"backchannel", u"https://www.wired.com/feed/category/backchannel/latest/rss"},
        {u"Business", u"business", u"https://www.wired.com/feed/category/business/latest/rss"},
        {u"Security", u"security", u"https://www.wired.com/feed/category/security/latest/rss"},
        {u"Politics", u"politics", u"https://www.wired.com/feed/category/politics/latest/rss"},
        {u"Science", u"science", u"https://www.wired.com/feed/category/science/latest/rss"},
        {u"Culture", u"culture", u"https://www.wired.com/feed/category/culture/latest/rss"},
        {u"AI", u"ai", u"https://www.wired.com/feed/tag/ai/latest/rss"},
    }},
    {u"MIT Technology Review", u"technologyreview.com", nullptr, true, {
        {u"Artificial Intelligence", u"artificial-intelligence", u"https://www.technologyreview.com/topic/artificial-intelligence/feed"},
        {u"Climate Change and Energy", u"climate-change", u"https://www.technologyreview.com/topic/climate-change/feed"},
        {u"Biotechnology and Health", u"biotechnology", u"https://www.technologyreview.com/topic/biotechnology/feed"},
    }},
    {u"The Verge", u"theverge.com", nullptr, false, {
        {u"Features", u"features", u"https://www.theverge.com/rss/features/index.xml"},
        {u"Reviews", u"reviews", u"https://www.theverge.com/rss/reviews/index.xml"},
        {u"Policy", u"policy", u"https://www.theverge.com/rss/policy/index.xml"},
        {u"Science", u"science", u"https://www.theverge.com/rss/science/index.xml"},
        {u"AI", u"ai-artificial-intelligence", u"https://www.theverge.com/rss/ai-artificial-intelligence/index.xml"},
        {u"Transportation", u"transportation", u"https://www.theverge.com/rss/transportation/index.xml"},
        {u"Entertainment", u"entertainment", u"https://www.theverge.com/rss/entertainment/index.xml"},
    }},
    {u"Politico", u"politico.com", nullptr, false, {
        {u"Magazine", u"magazine", u"https://rss.politico.com/magazine.xml"},
        {u"Playbook", u"playbook", u"https://rss.politico.com/playbook.xml"},
        {u"Technology", u"technology", u"https://rss.politico.com/technology.xml"},
        {u"Defense", u"defense", u"https://rss.politico.com/defense.xml"},
        {u"Energy & Environment", u"energy", u"https://rss.politico.com/energy.xml"},
        {u"Health Care", u"healthcare", u"https://rss.politico.com/healthcare.xml"},
        {u"Congress", u"congress", u"https://rss.politico.com/congress.xml"},
    }},
    {u"Politico Europe", u"politico.eu", nullptr, false, {
        {u"Opinion", u"opinion", u"https://www.politico.eu/section/opinion/feed/"},
        {u"Financial Services", u"financial-services", u"https://www.politico.eu/section/financial-services/feed/"},
        {u"Technology", u"technology", u"https://www.politico.eu/section/technology/feed/"},
        {u"Trade", u"trade", u"https://www.politico.eu/section/trade/feed/"},
        {u"Competition", u"competition", u"https://www.politico.eu/section/competition/feed/"},
        {u"Energy", u"energy", u"https://www.politico.eu/section/energy/feed/"},
        {u"Defense", u"defense", u"https://www.politico.eu/section/defense/feed/"},
        {u"Health Care", u"health-care", u"https://www.politico.eu/section/health-care/feed/"},
    }},
    {u"Le Monde in English", u"lemonde.fr", u"/en/", true, {
        {u"Opinion", u"opinion", u"https://www.lemonde.fr/en/opinion/rss_full.xml"},
        {u"M Le Mag", u"m-le-mag", u"https://www.lemonde.fr/en/m-le-mag/rss_full.xml"},
        {u"Economy", u"economy", u"https://www.lemonde.fr/en/economy/rss_full.xml"},
        {u"Culture", u"culture", u"https://www.lemonde.fr/en/culture/rss_full.xml"},
        {u"Environment", u"environment", u"https://www.lemonde.fr/en/environment/rss_full.xml"},
        {u"Science", u"science", u"https://www.lemonde.fr/en/science/rss_full.xml"},
        {u"Europe", u"europe", u"https://www.lemonde.fr/en/europe/rss_full.xml"},
        {u"United States", u"united-states", u"https://www.lemonde.fr/en/united-states/rss_full.xml"},
    }},
    {u"South China Morning Post", u"scmp.com", nullptr, false, {
        {u"Opinion", u"opinion", u"https://www.scmp.com/rss/93/feed/"},
        {u"China Economy", u"economy", u"https://www.scmp.com/rss/318421/feed/"},
        {u"Business", u"business", u"https://www.scmp.com/rss/92/feed/"},
        {u"Tech", u"tech", u"https://www.scmp.com/rss/36/feed/"},
        {u"Big Tech", u"big-tech", u"https://www.scmp.com/rss/320663/feed/"},
        {u"Culture", u"lifestyle", u"https://www.scmp.com/rss/322296/feed/"},
        {u"PostMag", u"postmag", u"https://www.scmp.com/rss/71/feed/"},
    }},
    {u"Aeon", u"aeon.co", nullptr, false, {
        {u"Essays", u"essays", u"https://aeon.co/essays/feed.rss"},
    }},
};

// BBC News answers on a second domain too.
constexpr char16_t bbcSecondDomain[] = u"bbc.com";

// Copies up to the terminating zero, so it suits the literals of the table and no unterminated
// buffer. A null pointer would give an empty string, which is why an absent prefix is tested
// before the call.
QString text(const char16_t* chars)
{
    return QString::fromUtf16(chars);
}

// Converts one row and adds it at the end, so the order of calls is the order of display. `whole`
// goes unchanged into the section's flag.
void appendSection(QList<PaperSection>& sections, const SectionRow& row, bool whole)
{
    const QUrl feed(text(row.feed), QUrl::StrictMode);
    // A row with a bad feed address is left out without a message: it then appears in no menu, and
    // neither an article nor a feed address can lead to it.
    if (feed.isValid())
        sections.append(PaperSection{text(row.name), text(row.slug), feed, whole});
}

// Runs once, from allPapers. It keeps the order of the table for papers and for sections, which
// the header promises and which also settles which section wins when several match an address.
QList<Paper> buildPapers()
{
    QList<Paper> papers;
    for (const PaperRow& row : paperRows) {
        Paper paper;
        paper.name = text(row.name);
        paper.host = text(row.host);
        // The prefix has to stay unset when the row has none. An empty string in its place would
        // match the start of every path, and The New York Times, listed before The Athletic, would
        // then take the addresses under "/athletic/" as well.
        if (row.prefix)
            paper.prefix = text(row.prefix);
        paper.paid = row.paid;
        // The test is on the displayed name, so renaming that row would drop the weekly edition.
        // It is added before the loop to come first, and it is the one section marked as bringing
        // whole issues.
        if (paper.name == u"The Economist")
            appendSection(paper.sections, weeklyEdition, true);
        for (const SectionRow& section : row.sections)
            appendSection(paper.sections, section, false);
        papers.append(std::move(paper));
    }
    return papers;
}

// Groups the finished list by host. Papers sharing a host stay in catalogue order: "nytimes.com"
// maps to The New York Times, then The Athletic, while "ft.com" maps to a list of one.
QHash<QString, QList<Paper>> buildIndex()
{
    QHash<QString, QList<Paper>> index;
    for (const Paper& paper : allPapers()) {
        // The first use of a host creates its empty list, so no check for a missing key is needed.
        index[paper.host].append(paper);
        // The copy keeps the name, sections and feeds and changes only the host. An address on
        // bbc.com therefore gives a paper still called "BBC News", whose home page is on bbc.com.
        // It lives in the index alone, so allPapers lists the paper once.
        if (paper.name == u"BBC News") {
            Paper second = paper;
            second.host = text(bbcSecondDomain);
            index[second.host] = {second};
        }
    }
    return index;
}

} // namespace

// The list is built on the first call, and the language guarantees that happens once even if
// several threads arrive together. Callers get a reference to the one shared list, which stays
// valid until the program's statics are destroyed.
const QList<Paper>& allPapers()
{
    static const QList<Paper> papers = buildPapers();
    return papers;
}

// Building the index calls allPapers, so the list is complete before the index is, and is
// destroyed after it. Code in buildPapers must not call back into this function, as that would
// re-enter the initialisation of a static.
const QHash<QString, QList<Paper>>& papersByHost()
{
    static const QHash<QString, QList<Paper>> index = buildIndex();
    return index;
}

std::optional<Paper> paperForURL(const QUrl& url)
{
    QString host = url.host().toLower();
    if (host.startsWith(u"www."))
        host = host.mid(4);
    // A relative address, or one typed without a scheme such as "ft.com/lex", has no host and so
    // belongs to no paper.
    if (host.isEmpty())
        return std::nullopt;
    const QHash<QString, QList<Paper>>& index = papersByHost();
    const QList<Paper>* papers = nullptr;
    // The host itself, or the key it is a sub-domain of. Keys are never
    // sub-domains of each other, so at most one can match.
    for (auto it = index.constBegin(); it != index.constEnd(); ++it) {
        // The added dot makes the match end at a label boundary: "markets.ft.com" ends with
        // ".ft.com" and matches, while "notft.com" does not. The walk is needed because a hash can
        // look up whole keys only; its order is arbitrary, which does no harm as long as one key
        // at most can match.
        if (host == it.key() || host.endsWith(u'.' + it.key())) {
            // Points into the shared index, which is const and outlives this call, so the pointer
            // stays good after the loop.
            papers = &it.value();
            break;
        }
    }
    if (!papers)
        return std::nullopt;
    const QString path = url.path();
    // Papers with a prefix are tried before the one without. In a single pass The New York Times,
    // first in its group, would claim The Athletic's addresses. The comparison respects case and
    // needs the closing slash, so "/athletic" alone falls through to the next loop.
    for (const Paper& paper : *papers) {
        if (paper.prefix && path.startsWith(*paper.prefix))
            return paper;
    }
    for (const Paper& paper : *papers) {
        if (!paper.prefix)
            return paper;
    }
    return std::nullopt;
}

std::optional<PaperSection> sectionForArticle(const QUrl& url)
{
    // A set forgets the order of the segments, which is not needed: the order of the paper's
    // sections decides.
    QSet<QString> segments;
    // Empty parts, such as the one before the leading slash, are skipped, and the rest are
    // lower-cased to suit the slugs.
    for (const QString& segment : url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts))
        segments.insert(segment.toLower());
    const std::optional<Paper> paper = paperForURL(url);
    if (!paper)
        return std::nullopt;
    // If several slugs occur in the path, the section listed first wins. For BBC News,
    // "/sport/football/123" contains both "sport" and "football" and gives Sport, so reordering
    // rows can change the result.
    for (const PaperSection& section : paper->sections) {
        if (segments.contains(section.slug))
            return section;
    }
    return std::nullopt;
}

// A linear search through the catalogue itself and not the host index, because a feed often lives
// on another host than its paper: the feeds of The Wall Street Journal are not on wsj.com. Going
// through the index would also meet BBC News twice.
std::optional<std::pair<QString, QString>> paperAndSectionForFeed(const QUrl& feed)
{
    for (const Paper& paper : allPapers()) {
        for (const PaperSection& section : paper.sections) {
            // The whole address has to be equal, so a different scheme, query or closing slash
            // counts as another feed. The first match in catalogue order is returned.
            if (section.feed == feed)
                return std::make_pair(paper.name, section.name);
        }
    }
    return std::nullopt;
}

QUrl paperHomeURL(const Paper& paper)
{
    return QUrl(QStringLiteral("https://www.") + paper.host + paper.prefix.value_or(QStringLiteral("/")));
}

} // namespace quillmar
