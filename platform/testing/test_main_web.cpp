// Test entry for web-engine tests: a private home, the engine prepared for a
// headless run (and for root), then a widget application.
#include "platform/testing/private_home.h"
#include "platform/web_engine.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    quillmar::testing::PrivateHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    quillmar::WebEngineArguments engine(argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(engine.argc(), engine.argv());
    return RUN_ALL_TESTS();
}
