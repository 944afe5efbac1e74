// A save that meets a page which came into the library folder from outside
// (a sync tool, a script) while it was being fetched.
#include "saving/save_link.h"

#include "saving/tests/support/saving_fixtures.h"
#include "store/library.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmar {
namespace {

using testing::SavingLibrary;

// Holds every extraction until the test lets it go.
class HeldPageSource final : public PageSource {
public:
    bool busy() const override { return m_busy; }
    void setBusy(bool busy) override { m_busy = busy; }
    QCoro::Task<ExtractResult> extract(QUrl) override
    {
        asked = true;
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return record;
    }

    Extracted record;
    bool asked = false;
    bool released = false;

private:
    bool m_busy = false;
};

TEST(SaveLinkBesideTheFolder, APageCopiedInWhileItWasFetchedIsTheOneShownAndNoSecondFileIsWritten)
{
    const QUrl address(QStringLiteral("https://example.org/harbour-at-dawn"));
    SavingLibrary folder;
    auto library = folder.open();
    library->setReloadDelayForTesting(40);
    QCoro::waitFor(library->start());

    HeldPageSource source;
    source.record = testing::page(QStringLiteral("The Harbour at Dawn"), testing::words(40));
    std::optional<Article> saved;
    bool done = false;
    auto saving = [&]() -> QCoro::Task<> {
        saved = co_await saveLink(*library, address, false, std::nullopt, source);
        done = true;
    };
    auto task = saving();
    ASSERT_TRUE(testing::waitUntil([&] { return source.asked; }));

    // Another computer saved the same page, and the sync tool copies its file in.
    Article copied = testing::webArticle(QStringLiteral("2025-05-01-the-harbour-at-dawn"), address, testing::words(300),
                                         300);
    copied.title = QStringLiteral("The Harbour at Dawn");
    folder.put(copied);
    ASSERT_TRUE(testing::waitUntil([&] { return library->article(copied.id).has_value(); }));

    source.released = true;
    ASSERT_TRUE(testing::waitUntil([&] { return done; }));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->id, copied.id);
    // A new library also holds its welcome article.
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*harbour*.md")}, QDir::Files);
    EXPECT_EQ(files, QStringList{copied.id + QStringLiteral(".md")});
    EXPECT_EQ(std::count_if(library->articles().cbegin(), library->articles().cend(),
                            [&](const Article& a) { return a.url == address; }),
              1);
}

} // namespace
} // namespace quillmar
