/*
 * Checks DisplayManager against a simulated display daemon: reading sizes, rounding physical ones,
 * writing brightness and the enabled state, and reporting a refused write. Each test gets a new
 * DisplayManager and an empty call list, but the simulator is shared, so values set in it outlast
 * the test that set them. Property writes show up in the recorded calls as "Set" entries, property
 * reads do not show up, and method calls do.
 */
#include "SimBus.h"
#include "TestMain.h"

#include "tessary/lib/platform/DisplayManager.h"

#include <QDBusVariant>

using Tessary::DisplayManager;

class TestDisplayManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readsSizes();
    void physicalSizesAreWholeNumbers_data();
    void physicalSizesAreWholeNumbers();
    void brightnessIsWrittenAsADouble();
    void enabledStateIsWrittenAndRead();
    void refusedBrightnessIsReported();
    void pixelFormat();

private:
    Tessary::Test::SimBus m_bus;
    std::unique_ptr<DisplayManager> m_display;
};

void TestDisplayManager::initTestCase()
{
    if (!m_bus.start())
        QSKIP(qPrintable(m_bus.error()));
}

void TestDisplayManager::init()
{
    m_display = std::make_unique<DisplayManager>();
    m_bus.clearCalls();
}

void TestDisplayManager::cleanup()
{
    m_display.reset();
}

void TestDisplayManager::readsSizes()
{
    QCOMPARE(m_display->width(), 480);
    QCOMPARE(m_display->height(), 272);
    // The number is wrapped in a QDBusVariant so that it travels as a D-Bus variant. The width
    // stays at 800 afterwards, since init() does not restore it.
    m_bus.control(QStringLiteral("setValue"),
                  {QStringLiteral("/displayManager"), QStringLiteral("width"),
                   QVariant::fromValue(QDBusVariant(800))});
    QCOMPARE(m_display->width(), 800); // read anew, not cached
}

void TestDisplayManager::physicalSizesAreWholeNumbers_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<double>("value");
    QTest::addColumn<float>("expected");
    // Values are rounded to the nearest whole number, not cut off: 4.3 gives 4, but 4.6 gives 5
    // and 53.9 gives 54.
    QTest::newRow("diagonal 4.3") << "diagonalSize" << 4.3 << 4.0f;
    QTest::newRow("diagonal 4.6") << "diagonalSize" << 4.6 << 5.0f;
    QTest::newRow("width 95.0") << "physicalWidth" << 95.0 << 95.0f;
    QTest::newRow("height 53.9") << "physicalHeight" << 53.9 << 54.0f;
}

void TestDisplayManager::physicalSizesAreWholeNumbers()
{
    QFETCH(QString, property);
    QFETCH(double, value);
    QFETCH(float, expected);
    // The row's property name goes straight to the simulator, so it must be spelled as the daemon
    // spells it.
    m_bus.control(QStringLiteral("setValue"), {QStringLiteral("/displayManager"), property,
                                               QVariant::fromValue(QDBusVariant(value))});
    float actual = 0.0f;
    if (property == "diagonalSize")
        actual = m_display->diagonalSize();
    else if (property == "physicalWidth")
        actual = m_display->physicalWidth();
    else
        actual = m_display->physicalHeight();
    QCOMPARE(actual, expected);
}

void TestDisplayManager::brightnessIsWrittenAsADouble()
{
    // 0.5 is exact in both float and double. A value such as 0.1f would show its float error once
    // widened and not match a short text.
    m_display->setBrightness(0.5f);
    QCOMPARE(m_bus.calls(), QStringList{"/displayManager Set brightness(d) 0.5"});
    QCOMPARE(m_display->brightness(), 0.5f);
}

void TestDisplayManager::enabledStateIsWrittenAndRead()
{
    // Relies on the display being off in the shared simulator, and the test leaves it off again at
    // its end.
    QVERIFY(!m_display->isEnabled());
    m_display->setEnabled(true);
    QVERIFY(m_display->isEnabled());
    m_display->setEnabled(false);
    QVERIFY(!m_display->isEnabled());
    // Three reads of the state took place as well, yet only the two writes are recorded.
    QCOMPARE(m_bus.calls(), QStringList({"/displayManager Set enabled(b) true",
                                         "/displayManager Set enabled(b) false"}));
}

void TestDisplayManager::refusedBrightnessIsReported()
{
    // Sets a known value first; the log capture starts after it, so the report can only stem from
    // the second write.
    m_display->setBrightness(0.25f);
    Tessary::Test::LogCapture log;
    m_display->setBrightness(1.5f);
    QVERIFY2(log.contains(QStringLiteral("FAILED to write the display property brightness")),
             qPrintable(log.messages().join('\n')));
    // The refused 1.5 must leave the old value in place, neither stored nor clamped to 1.0.
    QCOMPARE(m_display->brightness(), 0.25f);
}

void TestDisplayManager::pixelFormat()
{
    // Asked of the daemon by a method call rather than a property read, so it appears in the list,
    // exactly once.
    QCOMPARE(m_display->pixelFormat(), QImage::Format_RGB16);
    QCOMPARE(m_bus.calls(), QStringList{"/displayManager pixelFormat()"});
}

CORVANE_TEST_MAIN(TestDisplayManager)
#include "tst_displaymanager.moc"
