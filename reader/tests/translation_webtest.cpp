#include "platform/notification_center.h"
#include "reader/reader_messages.h"
#include "reader/translation.h"
#include "reader/tests/support/reader_harness.h"
#include "reader/views/translating.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace quillmar;
using quillmar::testing::ReaderHarness;
using quillmar::testing::sampleArticle;

// A Spanish passage goes through Apertium and its English comes back into the
// page's translation pop-over. A cold first run took over a minute on a
// loaded machine, hence the long limit.
TEST(TranslationThroughThePage, ASpanishPassageComesBackInEnglish)
{
    if (QStandardPaths::findExecutable(QStringLiteral("apertium")).isEmpty())
        GTEST_SKIP() << "apertium is not installed (tools/setup.sh installs it)";
    ReaderHarness h;
    Article article = sampleArticle();
    article.lang = QStringLiteral("es");
    h.show(article);
    ASSERT_TRUE(h.waitReady());
    Translating translating;
    translating.translator().setLimit(180000);

    NotificationCenter::shared().post(QString::fromLatin1(translateSelectionNotification), {},
                                      {{QStringLiteral("text"), QStringLiteral("El gato negro")},
                                       {QStringLiteral("lang"), QStringLiteral("es")}});
    ASSERT_TRUE(h.waitFor("/black/i.test(document.getElementById('translation').textContent)", 180000))
        << h.run("document.getElementById('translation').textContent").toString().toStdString();

    // A language without an installed pair gets the page's own failure text.
    NotificationCenter::shared().post(QString::fromLatin1(translateSelectionNotification), {},
                                      {{QStringLiteral("text"), QStringLiteral("Le chat noir")},
                                       {QStringLiteral("lang"), QStringLiteral("fr")}});
    EXPECT_TRUE(h.waitFor("document.getElementById('translation').textContent === "
                          "'No translation is available for this passage.'"));

    // A passage past the limit is told so, not that no translation exists.
    NotificationCenter::shared().post(QString::fromLatin1(translateSelectionNotification), {},
                                      {{QStringLiteral("text"), QString(translationCharacterLimit + 1, QLatin1Char('a'))},
                                       {QStringLiteral("lang"), QStringLiteral("es")}});
    EXPECT_TRUE(h.waitFor("document.getElementById('translation').textContent === "
                          "'This passage is too long to translate. Select a shorter part of it.'"));
}
