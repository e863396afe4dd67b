#pragma once
// The main function of every test program: a QApplication on the platform
// CTest chose (offscreen), the test environment, then the QtTest run.

#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

#define CORVANE_TEST_MAIN(TestObject)                                              \
    int main(int argc, char* argv[])                                               \
    {                                                                              \
        QApplication app(argc, argv);                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                 \
        Corvane::Test::Environment environment;                                    \
        TestObject test;                                                           \
        return QTest::qExec(&test, argc, argv);                                    \
    }
