// Test entry for logic tests: a private home and a core application, so
// timers, signals and coroutines work.
#include "platform/testing/private_home.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    quillmar::testing::PrivateHome home;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
