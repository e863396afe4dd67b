#pragma once
// The main function of every UI test program: as CORVANE_TEST_MAIN, with the
// fixed look (Fusion, "DejaVu Sans" 12 pt) set before the test runs.

#include "RenderImage.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QtTest>

#define CORVANE_UI_TEST_MAIN(TestObject)                                           \
    int main(int argc, char* argv[])                                               \
    {                                                                              \
        QApplication app(argc, argv);                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                 \
        Corvane::Test::Environment environment;                                    \
        if (!Corvane::Test::useFixedLook())                                        \
            return 1;                                                              \
        TestObject test;                                                           \
        return QTest::qExec(&test, argc, argv);                                    \
    }
