/*
 * Connects the paper catalogue with the user's follows to supply the state and wording of the
 * section controls, and carries out a toggle. The menu and the button both find their sections
 * from an address and ask isSectionFollowed for the current state, so what they return is a
 * snapshot to be rebuilt after a change.
 */
#include "follows/section_controls.h"

#include "follows/state/follows.h"

#include <QCoreApplication>

namespace quillmar {

std::optional<QList<SectionToggle>> sectionMenuToggles(const QString& publication, const QUrl& source,
                                                       const Follows& follows)
{
    const auto paper = paperForURL(source);
    // A list that is returned therefore has at least one toggle.
    if (!paper || paper->sections.isEmpty())
        return std::nullopt;
    QList<SectionToggle> out;
    for (const PaperSection& section : paper->sections)
        out.append({section, isSectionFollowed(publication, section, follows)});
    return out;
}

QString sectionMenuTitle()
{
    return QCoreApplication::translate("SectionMenu", "Follow Sections");
}

std::optional<SectionButton> thisSectionButton(const Article& article, const Follows& follows)
{
    const auto section = sectionForArticle(article.url);
    if (!section)
        return std::nullopt;
    // An empty site counts as a missing one. The name chosen here is used for the lookup, the
    // title and the returned button alike.
    QString name = article.site.value_or(QString());
    if (name.isEmpty()) {
        name = article.url.host();
        if (name.startsWith(QStringLiteral("www.")))
            name = name.mid(4);
    }
    const bool following = isSectionFollowed(name, *section, follows);
    // One pass over both values, so a "%1" inside a site's name stays text.
    const QString title = following
                              ? QCoreApplication::translate("ThisSectionButton", "Stop Following %1’s %2")
                                    .arg(name, section->name)
                              : QCoreApplication::translate("ThisSectionButton", "Follow %1’s %2").arg(name, section->name);
    return SectionButton{name, *section, following, title};
}

QString sectionFollowText(const QString& name, const QString& sectionName)
{
    return name + QStringLiteral("’s ") + sectionName;
}

QString cannotFollowTitle(const QString& text)
{
    return text + QStringLiteral(" can’t be followed");
}

// `follows` is held by reference across the wait and must outlive the task; the other arguments
// are copies kept in the coroutine.
QCoro::Task<> setSectionToggle(Follows& follows, QString name, PaperSection section, bool on,
                               std::function<void(QString)> cannot, FeedReads reads)
{
    if (!on) {
        unfollowSection(follows, name, section);
        co_return;
    }
    // `name` and `section` are not moved, as the failure text needs them afterwards.
    auto task = followSection(follows, name, section, std::move(reads));
    const bool followed = co_await task;
    if (!followed && cannot)
        cannot(sectionFollowText(name, section.name));
}

} // namespace quillmar
