// quillmar_bench: Google Benchmark over the program's hot paths. Runs with a
// private home, offscreen, with a widget application so web-engine benchmarks
// can share the process.
#include "platform/testing/private_home.h"
#include "platform/web_engine.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    quillmar::testing::PrivateHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    quillmar::WebEngineArguments engine(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(engine.argc(), engine.argv());
    QCoreApplication::setApplicationName(QStringLiteral("Quillmar"));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
