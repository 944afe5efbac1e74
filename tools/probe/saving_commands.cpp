// Page saving from the command line: `extract URL` prints the Extracted record
// of one page as JSON, or the failure text on standard error with status 1.
#include "tools/probe/probe.h"

#include "saving/page_source.h"

#include <QCoreApplication>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace quillmar::probe {
namespace {

int extractCommand(const QStringList& args)
{
    if (args.size() != 1) {
        err(QStringLiteral("usage: quillmar-probe extract URL\n"));
        return 2;
    }
    const QUrl address = QUrl::fromUserInput(args.first());
    int status = 1;
    auto run = [&]() -> QCoro::Task<> {
        auto turn = extractInTurn(PageSource::shared(), address);
        const ExtractResult result = co_await turn;
        if (result) {
            out(QString::fromUtf8(encodeExtracted(result.value())));
            status = 0;
        } else {
            err(result.error().message + u'\n');
        }
        QCoreApplication::exit(status);
    };
    auto task = run();
    QCoreApplication::exec();
    return status;
}

const Registration extract{{"extract", "URL", extractCommand, true}};

} // namespace
} // namespace quillmar::probe
