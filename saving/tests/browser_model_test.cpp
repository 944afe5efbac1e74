/*
 * Drives a browser model through a fake page and checks which addresses it loads, which pages
 * count as articles, and how the saving state follows navigation. A test sets the fake page's
 * address or busy flag, calls refresh(), and then reads the model's host, piece and saving state.
 * Loads run the other way, from go() or openInPlace() into the fake page's list.
 */
#include "saving/browser_model.h"

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

// Records requested loads without performing them. load() leaves the address and the busy flag as
// they were, so a test sets those itself and calls refresh() to play a navigation.
class FakePage final : public BrowserPage {
public:
    QUrl address;
    bool back = false;
    bool busy = false;
    QList<QUrl> loads;

    QUrl url() const override { return address; }
    bool canGoBack() const override { return back; }
    bool isLoading() const override { return busy; }
    void load(const QUrl& a) override { loads.append(a); }
};

const QUrl article(QStringLiteral("https://news.example/2024/a-long-story"));

} // namespace

TEST(BrowserModel, TypedAddresses)
{
    // A row without `loads` must leave the page alone. An address typed without a scheme gets
    // https once its outer blanks are cut, while an explicit http is kept.
    const struct {
        const char* typed;
        std::optional<const char*> loads;
    } cases[] = {
        {"news.example", "https://news.example"},
        {" \tnews.example/a\t ", "https://news.example/a"},
        {"news.example/a b", std::nullopt}, // does not parse
        {"http://news.example/x", "http://news.example/x"},
        {"  \t ", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
    };
    FakePage page;
    BrowserModel model(std::nullopt);
    model.setPage(&page);
    for (const auto& c : cases) {
        page.loads.clear();
        model.go(QString::fromUtf8(c.typed));
        if (c.loads) {
            ASSERT_EQ(page.loads.size(), 1) << c.typed;
            EXPECT_EQ(page.loads[0], QUrl(QString::fromUtf8(*c.loads))) << c.typed;
        } else {
            EXPECT_TRUE(page.loads.isEmpty()) << c.typed;
        }
    }
    // A page's request for a window in another scheme is refused too.
    page.loads.clear();
    model.openInPlace(QUrl(QStringLiteral("javascript:alert(1)")));
    model.openInPlace(QUrl());
    model.openInPlace(article);
    EXPECT_EQ(page.loads, QList<QUrl>{article});
}

TEST(BrowserModel, ArticlePages)
{
    // These rows need a web scheme, a dash and enough length together. The length counts the
    // leading slash, so /a-b-c-d-e-f has 12 characters and fails, while one letter more makes 13
    // and passes.
    const struct {
        const char* address;
        bool piece;
    } cases[] = {{"https://news.example/2024/a-long-story", true},
                 {"https://news.example/a-b-c-d-e-f", false}, // 12 characters
                 {"https://news.example/a-b-c-d-e-fg", true}, // 13
                 {"https://news.example/longpathnodash", false},
                 {"https://news.example/", false},
                 {"ftp://news.example/2024/a-long-story", false}};
    for (const auto& c : cases)
        EXPECT_EQ(articlePageURL(QUrl(QString::fromUtf8(c.address))).has_value(), c.piece) << c.address;
}

TEST(BrowserModel, SavingStatesFollowNavigation)
{
    FakePage page;
    BrowserModel model(QUrl(QStringLiteral("https://www.news.example/")));
    EXPECT_EQ(model.host(), QStringLiteral("www.news.example"));
    EXPECT_FALSE(model.beginSaving()); // no page yet
    model.setPage(&page);
    EXPECT_FALSE(model.beginSaving()); // no address yet

    page.address = article;
    page.busy = true;
    model.refresh();
    // The address alone decides this, so saving can begin while the page is still loading.
    EXPECT_EQ(model.piece(), article);
    EXPECT_TRUE(model.loading());
    EXPECT_EQ(model.beginSaving(), article);
    EXPECT_EQ(model.saving(), SaveState::working());
    model.finishSaving(SaveState::saved(article));
    // Reloading the same page keeps "Saved".
    model.refresh();
    EXPECT_EQ(model.saving(), SaveState::saved(article));
    // Another page brings "Save This Page" back.
    page.address = QUrl(QStringLiteral("https://other.example/"));
    model.refresh();
    EXPECT_FALSE(model.saving());
    EXPECT_FALSE(model.piece());
    EXPECT_EQ(model.host(), QStringLiteral("other.example"));

    // A failure lasts until the next navigation event, on the same page too.
    page.address = article;
    model.refresh();
    model.beginSaving();
    model.finishSaving(SaveState::failed(QStringLiteral("No text.")));
    EXPECT_EQ(model.saving(), SaveState::failed(QStringLiteral("No text.")));
    model.refresh();
    EXPECT_FALSE(model.saving());

    // An address without a host keeps the last host.
    page.address = QUrl(QStringLiteral("about:blank"));
    model.refresh();
    EXPECT_EQ(model.host(), QStringLiteral("news.example"));
    // The first entry is the host the model was opened with, the second the last host it showed,
    // which about:blank did not replace.
    EXPECT_EQ(model.doneHosts(), (QList<std::optional<QString>>{QStringLiteral("www.news.example"),
                                                                QStringLiteral("news.example")}));
    EXPECT_EQ(BrowserModel(std::nullopt).doneHosts(), (QList<std::optional<QString>>{std::nullopt, QString()}));
}
