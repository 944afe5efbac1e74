// The actions on one article that the list row's menu, the toolbar's More
// menu and its star share, and those two menus as data.
#include "listening/state/listen_queue.h"
#include "platform/notification_center.h"
#include "reader/highlights_export.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/window_settings.h"
#include "window/window_state.h"

#include <QDir>
#include <QFileInfo>

namespace quillmar {
namespace {

bool isWeb(const Article& article)
{
    // The prefix covers both http and https; an article whose address is a local file fails it and
    // gets the shorter menus below.
    return article.url.scheme().startsWith(u"http");
}

MenuEntry action(const QString& title, std::function<void()> run, bool destructive = false)
{
    return {MenuEntry::Kind::action, title, destructive, std::move(run)};
}

} // namespace

void ContentView::openArticleOriginal(const Article& article)
{
    // Through the guarded opener: a web page, or a kept file inside the library.
    m_opener.open(article.url);
}

void ContentView::copyArticleLink(const Article& article)
{
    // Full encoding keeps the percent escapes, so a path holding "a b" is copied as "a%20b" and
    // survives pasting as one link.
    if (m_commands.copyText)
        m_commands.copyText(article.url.toString(QUrl::FullyEncoded));
}

void ContentView::copyArticleHighlights(const Article& article)
{
    if (m_commands.copyText)
        m_commands.copyText(highlightsMarkdown({article}));
}

void ContentView::editArticleTags(const Article& article)
{
    // The tag editor is reached by notification, under the same name that perform() posts for its
    // editTags command, so both places must change together.
    NotificationCenter::shared().post(QStringLiteral("quillmar.editTags"), article.id);
}

void ContentView::beginRenaming(const Article& article)
{
    // Text and ID are set in one update, so the rename field is not opened for this article while
    // still holding the text of an earlier one.
    m_state.update([&](WindowFields& f) {
        f.renameText = article.title;
        f.renameResumed = false;
        f.renamingID = article.id;
    });
}

void ContentView::resumeRenaming(const Article& article, const QString& typed)
{
    // Differs from beginRenaming() in taking the text typed so far instead of the title, and in
    // setting the flag that tells the two cases apart.
    m_state.update([&](WindowFields& f) {
        f.renameText = typed;
        f.renameResumed = true;
        f.renamingID = article.id;
    });
}

void ContentView::archiveArticle(const Article& article)
{
    // The selection moves on before the library changes, while the article still has its place in
    // the list. deleteArticle() keeps the same order.
    selectNextAfterRemoving(article.id);
    if (m_library)
        m_library->archive(article.id);
}

void ContentView::putBackArticle(const Article& article)
{
    if (m_library)
        m_library->unarchive(article.id);
}

void ContentView::toggleArticleStar(const Article& article)
{
    if (m_library)
        m_library->toggleStar(article.id);
}

void ContentView::queueArticle(const Article& article)
{
    if (m_library)
        m_library->queue().add(article.id, m_library->audio(), m_commands.makeAudio);
}

void ContentView::unqueueArticle(const Article& article)
{
    if (m_library)
        m_library->queue().remove(article.id);
}

void ContentView::deleteArticle(const Article& article)
{
    selectNextAfterRemoving(article.id);
    if (!m_library)
        return;
    // The library's own copy, not the captured one, names the link the
    // Daily shelf is to forget.
    if (const std::optional<Article> current = m_library->article(article.id); current && m_commands.forgetDailyLink)
        m_commands.forgetDailyLink(current->url);
    // Deletion comes last because the lookup above needs the library's record to find the link.
    m_library->deleteArticle(article.id);
}

void ContentView::refetchArticle(const Article& article)
{
    if (m_commands.refetch)
        m_commands.refetch(article.id);
}

// Builds the path from the library folder and the ID: folder "/lib" and ID "a1" give "/lib/a1.md".
// It returns nothing without a library, a folder or a regular file at that path, and the problem
// report is then passed on without an attachment.
std::optional<QString> ContentView::problemAttachment(const QString& id) const
{
    if (!m_library || m_library->folder().isEmpty())
        return std::nullopt;
    const QString path = QDir(m_library->folder()).filePath(id + QStringLiteral(".md"));
    // A file still arriving from the cloud, or removed, is left out.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

void ContentView::reportArticleProblem(const Article& article)
{
    if (m_commands.mailProblemReport)
        m_commands.mailProblemReport(article, problemAttachment(article.id));
}

void ContentView::shareArticle(const Article& article)
{
    if (m_commands.shareArticle)
        m_commands.shareArticle(article);
}

// Builds the menu afresh from the article as it is now. Each action captures its own copy of the
// article, so it works on the values held when the menu was built, and a raw pointer to this view,
// so the menu must not be run after the view is gone.
Menu ContentView::articleMenu(const Article& article)
{
    const bool web = isWeb(article);
    Menu menu;
    if (article.isArchived())
        menu.append(action(QStringLiteral("Put Back"), [this, article] { putBackArticle(article); }));
    else
        menu.append(action(QStringLiteral("Archive"), [this, article] { archiveArticle(article); }));
    menu.append(action(article.starred ? QStringLiteral("Remove Star") : QStringLiteral("Add Star"),
                       [this, article] { toggleArticleStar(article); }));
    // Queue entries appear only with a voice engine chosen and the article fully arrived. Whether
    // the entry adds or removes is settled here, when the menu is built; without a library it
    // reads "Add to Queue" and running it does nothing.
    if (setting::voiceEngine.get() != u"none" && !article.arriving) {
        if (m_library && m_library->queue().ids().contains(article.id))
            menu.append(action(QStringLiteral("Remove from Queue"), [this, article] { unqueueArticle(article); }));
        else
            menu.append(action(QStringLiteral("Add to Queue"), [this, article] { queueArticle(article); }));
    }
    menu.append(MenuEntry::divider());
    menu.append(action(QStringLiteral("Open Original"), [this, article] { openArticleOriginal(article); }));
    if (web) {
        menu.append(action(QStringLiteral("Copy Link"), [this, article] { copyArticleLink(article); }));
        menu.append(action(QStringLiteral("Share…"), [this, article] { shareArticle(article); }));
    }
    if (!article.highlights.isEmpty())
        menu.append(action(QStringLiteral("Copy Highlights"), [this, article] { copyArticleHighlights(article); }));
    menu.append(MenuEntry::divider());
    menu.append(action(article.tags.isEmpty() ? QStringLiteral("Add Tags…") : QStringLiteral("Tags…"),
                       [this, article] { editArticleTags(article); }));
    menu.append(action(QStringLiteral("Rename…"), [this, article] { beginRenaming(article); }));
    if (web) {
        menu.append(MenuEntry::divider());
        // This entry carries only its kind: title and action stay empty, so whoever shows the menu
        // must supply the control. The list options entry below works the same way.
        menu.append({MenuEntry::Kind::sectionButton, {}, false, {}});
        // Sign-in is left out only when the check exists and says yes; with no check set, the
        // entry is offered.
        if (!(m_commands.isSignedIn && m_commands.isSignedIn(article.url)))
            menu.append(action(QStringLiteral("Sign In to Publication…"), [this, article] { signIn(article); }));
        menu.append(action(QStringLiteral("Fetch Again"), [this, article] { refetchArticle(article); }));
    }
    menu.append(MenuEntry::divider());
    // The last argument marks the entry as destructive; the action itself runs without asking
    // first.
    menu.append(action(QStringLiteral("Delete Article"), [this, article] { deleteArticle(article); }, true));
    if (!m_state.fields().showHighlights) {
        menu.append(MenuEntry::divider());
        menu.append({MenuEntry::Kind::listOptions, {}, false, {}});
    }
    return menu;
}

// Offers Put Back and Delete only for an archived article, unlike articleMenu(), which has Delete
// for all. An archived, untagged article kept as a local file gives Open Original, a divider, Add
// Tags…, Rename…, a divider, Put Back, Delete Article, a divider and Report a Problem….
Menu ContentView::moreMenu(const Article& article)
{
    const bool web = isWeb(article);
    Menu menu;
    menu.append(action(QStringLiteral("Open Original"), [this, article] { openArticleOriginal(article); }));
    if (web) {
        menu.append(action(QStringLiteral("Copy Link"), [this, article] { copyArticleLink(article); }));
        menu.append(action(QStringLiteral("Share…"), [this, article] { shareArticle(article); }));
    }
    menu.append(MenuEntry::divider());
    menu.append(action(article.tags.isEmpty() ? QStringLiteral("Add Tags…") : QStringLiteral("Tags…"),
                       [this, article] { editArticleTags(article); }));
    menu.append(action(QStringLiteral("Rename…"), [this, article] { beginRenaming(article); }));
    if (article.isArchived()) {
        menu.append(MenuEntry::divider());
        menu.append(action(QStringLiteral("Put Back"), [this, article] { putBackArticle(article); }));
        menu.append(action(QStringLiteral("Delete Article"), [this, article] { deleteArticle(article); }, true));
    }
    menu.append(MenuEntry::divider());
    if (web)
        menu.append(action(QStringLiteral("Fetch Again"), [this, article] { refetchArticle(article); }));
    menu.append(action(QStringLiteral("Report a Problem…"), [this, article] { reportArticleProblem(article); }));
    return menu;
}

} // namespace quillmar
