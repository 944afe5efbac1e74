/*
 * Checks the version text, the parsing of the acknowledgements and the mails composed for problem
 * reports, quote cards and feedback. The routing tests hand scripted launchers to the mail
 * functions and compare both the route returned and the order of the calls made. Mail links are
 * taken apart by a small parser of the tests' own, so their encoding is judged from the receiving
 * side. One test reads the npm lock file and the acknowledgements from the source tree, so a
 * package added or updated without its credit makes it fail.
 */
#include "app/about.h"
#include "app/problem_mail.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace quillmar;

namespace {

using Kind = AcknowledgementBlock::Kind;

// A mailto link's fields as a mail program reads them: split at "&" and "=",
// each value percent-decoded once.
QMap<QString, QString> mailFields(const QUrl& url)
{
    QMap<QString, QString> fields;
    // The query is taken still encoded, so an "&" or "=" inside a value is "%26" or "%3D" here and
    // the split meets only real separators.
    for (const QByteArray& pair : url.query(QUrl::FullyEncoded).toLatin1().split('&')) {
        const qsizetype at = pair.indexOf('=');
        // Percent-decoding leaves "+" alone, so a title such as "a+b = c" must come back with its
        // plus sign and not a space.
        fields.insert(QString::fromLatin1(pair.left(at)), QUrl::fromPercentEncoding(pair.mid(at + 1)));
    }
    return fields;
}

Article titled(const QString& title)
{
    Article article;
    article.id = QStringLiteral("2026-03-10-a");
    article.title = title;
    // The address holds an "&" of its own, which the mail body has to carry without it ending the
    // field.
    article.url = QUrl(QStringLiteral("https://example.com/a?x=1&y=2"));
    return article;
}

// Answers as each test sets it and logs each attempt to send, in order. The two questions,
// portalOffersEmail and hasXdgEmail, leave no entry, so asking them does not disturb the expected
// lists.
class FakeLaunchers final : public MailLaunchers {
public:
    bool portal = false;
    bool portalTakes = true;
    bool xdgEmail = false;
    QStringList calls;
    bool portalOffersEmail() override { return portal; }
    bool composeWithPortal(const MailRequest& request) override
    {
        calls.append("portal " + request.attachment.value_or("-"));
        return portalTakes;
    }
    bool hasXdgEmail() override { return xdgEmail; }
    bool runXdgEmail(const QStringList& arguments) override
    {
        // Joined with "|" so that a test can see where one argument ends and the next begins.
        calls.append("xdg-email " + arguments.join('|'));
        // With no xdg-email set, running it fails, but the attempt is still logged.
        return xdgEmail;
    }
    bool openURL(const QUrl& url) override
    {
        calls.append("open " + url.scheme());
        return true;
    }
};

} // namespace

TEST(About, VersionTextShowsTheBuildNumberOnlyWhenThereIsOne)
{
    // An empty string counts as absent: a missing version reads "?", and a missing build number
    // drops the brackets too.
    const struct {
        std::optional<QString> version, build;
        const char* text;
    } cases[] = {
        {"0.1.0", "57", "0.1.0 (57)"},
        {"0.1.0", std::nullopt, "0.1.0"},
        {"0.1.0", "", "0.1.0"},
        {std::nullopt, "57", "? (57)"},
        {std::nullopt, std::nullopt, "?"},
        {"", "", "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(appVersionText(c.version, c.build), c.text);
}

TEST(About, AcknowledgementLinesBecomeBlocks)
{
    // A marker needs a space after it, so "##x" and a lone "#" stay text. Lines are trimmed before
    // the marker is looked for, and exactly one space goes with it: "#  Spaced" gives " Spaced".
    // Blank lines give no block.
    const struct {
        const char* text;
        QList<AcknowledgementBlock> blocks;
    } cases[] = {
        {"# MIT License\n\n## Readability\nSome text.",
         {{Kind::licence, "MIT License"}, {Kind::credit, "Readability"}, {Kind::text, "Some text."}}},
        {"##x", {{Kind::text, "##x"}}},
        {"   ## Foo", {{Kind::credit, "Foo"}}},
        {"\t#  Spaced \t", {{Kind::licence, " Spaced"}}},
        {"#\n \n", {{Kind::text, "#"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acknowledgementBlocks(QString::fromUtf8(c.text)), c.blocks) << c.text;
}

TEST(About, EveryNpmPackageIsCredited)
{
    QFile lock(QStringLiteral(QUILLMAR_SOURCE_DIR "/package-lock.json"));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    QFile credits(QStringLiteral(QUILLMAR_SOURCE_DIR "/resources/legal/Acknowledgements.txt"));
    ASSERT_TRUE(credits.open(QIODevice::ReadOnly));
    QStringList credited;
    // Only credit headings count; a package named merely in a licence's text is not credited.
    for (const AcknowledgementBlock& block : acknowledgementBlocks(QString::fromUtf8(credits.readAll())))
        if (block.kind == Kind::credit)
            credited.append(block.text);
    const QJsonObject packages = QJsonDocument::fromJson(lock.readAll()).object().value("packages").toObject();
    int checked = 0;
    for (auto it = packages.begin(); it != packages.end(); ++it) {
        // The lock file lists the project itself under the empty key, and it needs no credit.
        if (it.key().isEmpty())
            continue;
        // Takes what follows the last "node_modules/", so a nested "node_modules/a/node_modules/b"
        // gives "b" and a scoped "node_modules/@s/c" gives "@s/c".
        const QString name = it.key().section(QStringLiteral("node_modules/"), -1);
        const QString wanted = name + ' ' + it.value().toObject().value("version").toString();
        // The opening bracket pins the start of the name: "b 1.0.0" is not satisfied by a credit
        // holding "(ab 1.0.0".
        const bool found = std::any_of(credited.begin(), credited.end(),
                                       [&](const QString& credit) { return credit.contains("(" + wanted); });
        EXPECT_TRUE(found) << wanted.toStdString();
        ++checked;
    }
    // Unreadable JSON or a lock file without "packages" gives an empty object, and the loop would
    // then pass without having checked anything.
    EXPECT_GT(checked, 10);
}

TEST(About, HostileTitlesStayWholeInTheMailSubject)
{
    // Each title holds characters that mean something in a link or a header. "100%41 off" shows up
    // double decoding, which would turn it into "100A off"; "x&attach=" would add a field if its
    // "&" were left bare.
    for (const char* title : {"He said \"no\"", "Two\nlines\r\n", "100%41 off", "a+b = c",
                              "x&attach=/home/u/.ssh/id_rsa", "#fragment?q=1"}) {
        const Article article = titled(QString::fromUtf8(title));
        const MailRequest request = problemMailRequest(article, std::nullopt);
        const QString subject = "Quillmar: a problem with \"" + QString::fromUtf8(title) + "\"";
        EXPECT_EQ(request.subject, subject);

        const QUrl url = mailtoFallback(request);
        ASSERT_TRUE(url.isValid()) << title;
        const QMap<QString, QString> fields = mailFields(url);
        // QMap returns its keys sorted, so this order is fixed whatever the order in the link. A
        // third key would mean that a title had broken out of the subject.
        EXPECT_EQ(fields.keys(), (QStringList{"body", "subject"})) << title;
        EXPECT_EQ(fields.value("subject"), subject) << url.toString().toStdString();
        EXPECT_TRUE(fields.value("body").contains("Page: https://example.com/a?x=1&y=2\nQuillmar "));
        // Qt's own query reader agrees.
        EXPECT_EQ(QUrlQuery(url).queryItemValue("subject", QUrl::FullyDecoded), subject) << title;

        // xdg-email: each value one argument, in place.
        const QStringList arguments = xdgEmailArguments({"me@example.com", subject, "body", "/lib/a.md"});
        // The recipient follows the options. Each value is a list element of its own, so quotes
        // and line breaks in the subject need no escaping.
        EXPECT_EQ(arguments, (QStringList{"--utf8", "--subject", subject, "--body", "body", "--attach", "/lib/a.md",
                                          "me@example.com"}));
    }
    EXPECT_TRUE(problemMailBody(titled("t")).startsWith("What looks wrong?\n\n\n\n—\nPage: "));
}

TEST(About, AProblemReportTriesThePortalThenXdgEmailThenTheLink)
{
    const Article article = titled("T");
    // The second row has the portal refuse, which passes the mail on to xdg-email. In the fourth
    // xdg-email fails and the link is opened. The last has no attachment and goes straight to the
    // link, although both other ways are ready.
    const struct {
        bool attachment, portal, portalTakes, xdgEmail;
        MailRoute route;
        QStringList calls;
    } cases[] = {
        {true, true, true, true, MailRoute::portal, {"portal /lib/a.md"}},
        {true, true, false, true, MailRoute::xdgEmail, {"portal /lib/a.md", "xdg-email"}},
        {true, false, true, true, MailRoute::xdgEmail, {"xdg-email"}},
        {true, false, true, false, MailRoute::mailto, {"xdg-email", "open mailto"}},
        {false, true, true, true, MailRoute::mailto, {"open mailto"}},
    };
    for (const auto& c : cases) {
        FakeLaunchers launchers;
        launchers.portal = c.portal;
        launchers.portalTakes = c.portalTakes;
        launchers.xdgEmail = c.xdgEmail;
        const MailRoute route = mailProblemReport(
            article, c.attachment ? std::optional<QString>("/lib/a.md") : std::nullopt, launchers);
        EXPECT_EQ(route, c.route);
        // The xdg-email entries are cut to the program's name, since their arguments hold the
        // whole composed body; the portal and link entries are compared in full.
        QStringList calls;
        for (const QString& call : launchers.calls)
            calls.append(call.startsWith("xdg-email") ? QStringLiteral("xdg-email") : call);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(About, AQuoteCardIsMailedOnlyWhereAMailCanCarryIt)
{
    const MailRequest request{std::nullopt, QStringLiteral("On tides"), QString(), QStringLiteral("/tmp/x/on-tides-quote.png")};
    // `offered` tells whether mailing is offered at all, which either the portal or xdg-email is
    // enough for. In the second row the portal is there but declines, and xdg-email takes over. In
    // the last nothing is offered, yet a direct call still tries xdg-email before it reports none.
    const struct {
        bool portal, portalTakes, xdgEmail;
        bool offered;
        MailRoute route;
        QStringList calls;
    } cases[] = {
        {true, true, false, true, MailRoute::portal, {"portal /tmp/x/on-tides-quote.png"}},
        {true, false, true, true, MailRoute::xdgEmail, {"portal /tmp/x/on-tides-quote.png", "xdg-email"}},
        {false, true, true, true, MailRoute::xdgEmail, {"xdg-email"}},
        // Never a link: it would arrive without the card.
        {false, true, false, false, MailRoute::none, {"xdg-email"}},
    };
    for (const auto& c : cases) {
        FakeLaunchers launchers;
        launchers.portal = c.portal;
        launchers.portalTakes = c.portalTakes;
        launchers.xdgEmail = c.xdgEmail;
        // Asked of the same launchers before the mail is sent; the exact call list below also
        // shows that asking sends nothing.
        EXPECT_EQ(canMailAttachment(launchers), c.offered);
        EXPECT_EQ(mailAttachment(request, launchers), c.route);
        QStringList calls;
        for (const QString& call : launchers.calls)
            calls.append(call.startsWith("xdg-email") ? QStringLiteral("xdg-email") : call);
        EXPECT_EQ(calls, c.calls);
    }
    // The loop above drops the arguments, so one more run checks that the card's path really
    // follows "--attach". The portal is off by default here.
    FakeLaunchers launchers;
    launchers.xdgEmail = true;
    mailAttachment(request, launchers);
    // Stops the test before the index below could reach into an empty list.
    ASSERT_EQ(launchers.calls.size(), 1);
    EXPECT_TRUE(launchers.calls[0].contains("--attach|/tmp/x/on-tides-quote.png")) << launchers.calls[0].toStdString();
}

TEST(About, FeedbackMailHasItsSubjectAndVersionLine)
{
    const QMap<QString, QString> fields = mailFields(feedbackMailURL());
    EXPECT_EQ(fields.value("subject"), "Quillmar feedback");
    // The version comes from the same function the mail uses, so the test holds for any build;
    // what follows " on " is left open.
    EXPECT_TRUE(fields.value("body").startsWith("\n\n\n—\nQuillmar " + appVersionText() + " on "));
}
