// Where the corpus tests find the shared corpora, and what a missing corpus
// means: a skip on a fresh clone, a failure under CI.
#include "platform/testing/corpora.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

using namespace quillmar::testing;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

void askForAMissingCorpus()
{
    EXPECT_FALSE(haveCorpus(QStringLiteral("feeds")));
}

} // namespace

TEST(Corpora, FolderComesFromTheEnvironmentElseBesideTheCheckout)
{
    {
        ScopedEnv set("QUILLMAR_CORPORA_DIR", "/somewhere/corpora/");
        EXPECT_EQ(corpusFolder(QStringLiteral("feeds")), QStringLiteral("/somewhere/corpora/feeds"));
    }
    ScopedEnv unset("QUILLMAR_CORPORA_DIR", QByteArray());
    EXPECT_TRUE(corporaFolder().endsWith(QStringLiteral("/shared/corpora"))) << corporaFolder().toStdString();
    EXPECT_FALSE(corporaFolder().contains(QStringLiteral("..")));
}

TEST(Corpora, APresentCorpusLetsTheTestGoOn)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("feeds")));
    ScopedEnv set("QUILLMAR_CORPORA_DIR", root.path().toUtf8());
    EXPECT_TRUE(haveCorpus(QStringLiteral("feeds")));
}

TEST(Corpora, UnderCiAMissingCorpusFailsAndNamesTheVariable)
{
    QTemporaryDir root;
    ScopedEnv set("QUILLMAR_CORPORA_DIR", root.path().toUtf8());
    ScopedEnv ci("CI", "true");
    EXPECT_NONFATAL_FAILURE(askForAMissingCorpus(), "QUILLMAR_CORPORA_DIR");
}
