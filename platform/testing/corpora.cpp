#include "platform/testing/corpora.h"
#include "platform/testing/ci.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quillmar::testing {

namespace {

// GTEST_SKIP returns from the function it is written in, so it sits in one of
// its own; the caller returns on its own after `haveCorpus` said no.
void skip(const std::string& message)
{
    GTEST_SKIP() << message;
}

} // namespace

QString corporaFolder()
{
    const QString set = qEnvironmentVariable("QUILLMAR_CORPORA_DIR");
    return QDir::cleanPath(set.isEmpty() ? QStringLiteral(QUILLMAR_DEFAULT_CORPORA_DIR) : set);
}

QString corpusFolder(const QString& name)
{
    return corporaFolder() + u'/' + name;
}

bool haveCorpus(const QString& name)
{
    const QString folder = corpusFolder(name);
    if (QFileInfo(folder).isDir())
        return true;
    const std::string message = "test corpus not found at " + folder.toStdString()
                                + "; set QUILLMAR_CORPORA_DIR to the folder that holds it";
    if (underCi())
        ADD_FAILURE() << message << " (CI is set, so a missing corpus fails)";
    else
        skip(message);
    return false;
}

} // namespace quillmar::testing
