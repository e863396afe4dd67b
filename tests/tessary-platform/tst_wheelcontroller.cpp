/*
 * Feeds raw bytes into one end of a pseudo-terminal and checks the wheel events that come out at
 * the focused widget. init() gives a test its own terminal, controller and shown widget, and
 * cleanup() destroys them again. A test hands the terminal's slave path to setDevice(), sends
 * bytes, and then reads the records that the widget's handler has stored. Events arrive some time
 * after the bytes are sent, so the tests wait with the QTRY_ macros before they compare. The
 * widget must hold the focus first, because steps are dropped when no widget has it.
 */
#include "tessary/lib/platform/hal/WheelController.h"
#include "stand-ins/wheel/PseudoTerminal.h"

#include "LogCapture.h"
#include "TestMain.h"

#include <QProcess>
#include <QWheelEvent>
#include <QWidget>

using Tessary::WheelController;

namespace {

// Copies the values out of an event, because the event object is gone once its handler has
// returned.
struct WheelRecord
{
    int delta;
    int horizontal;
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
    QPoint position;
    bool spontaneous;
};

class WheelTarget : public QWidget
{
public:
    QList<WheelRecord> events;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        // The braces fill WheelRecord by position, so this order must match its fields: vertical
        // angle first, then horizontal.
        events.append({event->angleDelta().y(), event->angleDelta().x(), event->modifiers(), event->buttons(),
                       event->position().toPoint(), event->spontaneous()});
        event->accept();
    }
};

} // namespace

class TestWheelController : public QObject
{
    Q_OBJECT

private:
    Sim::PseudoTerminal* m_terminal = nullptr;
    WheelController* m_controller = nullptr;
    WheelTarget* m_widget = nullptr;

    QList<int> deltas() const
    {
        QList<int> result;
        for (const WheelRecord& r : m_widget->events)
            result.append(r.delta);
        return result;
    }

private slots:
    void init()
    {
        m_terminal = new Sim::PseudoTerminal;
        if (!m_terminal->open())
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal available: ") + m_terminal->errorString()));
        m_controller = new WheelController;
        m_widget = new WheelTarget;
        m_widget->setFocusPolicy(Qt::StrongFocus);
        // The size fixes the position that bytesBecomeWheelEvents() expects, so the two must
        // change together.
        m_widget->setGeometry(10, 20, 100, 31);
        m_widget->show();
        QApplication::setActiveWindow(m_widget);
        m_widget->setFocus();
        // The window system may grant focus late. Without this wait, early steps would find no
        // focus widget and be lost.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(m_widget));
    }

    void cleanup()
    {
        // The controller goes first, while the terminal it reads from and the widget it sends to
        // still exist.
        delete m_controller; // stops the reader; must not hang
        delete m_widget;
        delete m_terminal;
        m_controller = nullptr;
        m_widget = nullptr;
        m_terminal = nullptr;
    }

    void stepTable_data()
    {
        // The bytes 0 and 1 turn one way, 2 is neutral, and the rows from 3 up to 255 turn the
        // other way.
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("step");
        QTest::newRow("0") << 0 << -1;
        QTest::newRow("1") << 1 << -1;
        QTest::newRow("2") << 2 << 0;
        QTest::newRow("3") << 3 << 1;
        QTest::newRow("128") << 128 << 1;
        QTest::newRow("255") << 255 << 1;
    }

    void stepTable()
    {
        QFETCH(int, byte);
        QFETCH(int, step);
        // The cast keeps 255 as 255; a signed char would turn it into -1 and could land it on the
        // wrong side of the table.
        QCOMPARE(Tessary::WheelMonitorLoop::stepFor(static_cast<unsigned char>(byte)), step);
    }

    void bytesBecomeWheelEvents()
    {
        m_controller->setDevice(m_terminal->slavePath());
        QCOMPARE(m_controller->device(), m_terminal->slavePath());
        QVERIFY(m_controller->monitor()->isRunning());
        // The explicit length is needed because the data starts with a zero byte, where a plain C
        // string would end.
        QVERIFY(m_terminal->send(QByteArray("\x00\x01\x02\x03\xff", 5)));
        QTRY_COMPARE(m_widget->events.size(), 5);
        // A step is multiplied by 120, Qt's unit for one wheel notch, so steps -1, -1, 0, 1, 1
        // give this list. The neutral byte still produces an event, with delta 0.
        QCOMPARE(deltas(), QList<int>({-120, -120, 0, 120, 120}));
        for (const WheelRecord& r : qAsConst(m_widget->events)) {
            QCOMPARE(r.horizontal, 0);
            // Shift, Control and Alt together: 0x02000000 + 0x04000000 + 0x08000000.
            QCOMPARE(int(r.modifiers), 0x0e000000);
            QCOMPARE(r.buttons, Qt::NoButton);
            // The centre of the 100 by 31 widget in its own coordinates: (0 + 99) / 2 = 49 and (0
            // + 30) / 2 = 15.
            QCOMPARE(r.position, QPoint(49, 15));
            QVERIFY(!r.spontaneous);
        }
    }

    void controlBytesPassRaw()
    {
        // Bytes a terminal would interpret (interrupt, end of file, flow
        // control, carriage return, delete) are plain wheel bytes in raw mode.
        m_controller->setDevice(m_terminal->slavePath());
        // The smallest byte here is 3, so all ten give +120. A byte swallowed by the terminal
        // layer would leave the count short of ten.
        const QByteArray bytes("\x03\x04\x11\x13\x1a\x1c\x0d\x0a\x7f\x1b", 10);
        QVERIFY(m_terminal->send(bytes));
        QTRY_COMPARE(m_widget->events.size(), bytes.size());
        QCOMPARE(deltas(), QList<int>(QVector<int>(bytes.size(), 120).toList()));
    }

    void noFocusWidgetDropsSteps()
    {
        m_widget->clearFocus();
        QApplication::setActiveWindow(nullptr);
        QTRY_VERIFY(!QApplication::focusWidget());
        // Calls the step handler directly, without the terminal or the reader.
        m_controller->respondToWheel(1);
        QVERIFY(m_widget->events.isEmpty());
    }

    void sameDeviceDoesNothing()
    {
        m_controller->setDevice(m_terminal->slavePath());
        const int descriptor = m_controller->monitor()->serialPort()->descriptor();
        // Setting the path already in use must leave the reader running on the same descriptor,
        // and a byte sent afterwards must still arrive.
        m_controller->setDevice(m_terminal->slavePath());
        QVERIFY(m_controller->monitor()->isRunning());
        QCOMPARE(m_controller->monitor()->serialPort()->descriptor(), descriptor);
        QVERIFY(m_terminal->send(QByteArray(1, '\x03')));
        QTRY_COMPARE(m_widget->events.size(), 1);
    }

    void emptyPathStopsReader()
    {
        m_controller->setDevice(m_terminal->slavePath());
        QVERIFY(m_controller->monitor()->isRunning());
        m_controller->setDevice(QString());
        QVERIFY(!m_controller->monitor()->isRunning());
        QVERIFY(!m_controller->monitor()->serialPort()->isOpen());
        QVERIFY(m_controller->device().isEmpty());
        // And it can read again afterwards.
        m_controller->setDevice(m_terminal->slavePath());
        QVERIFY(m_terminal->send(QByteArray(1, '\x00')));
        QTRY_COMPARE(deltas(), QList<int>{-120});
    }

    void unopenablePath()
    {
        // Starts from a working device, so the failed open must also end the reader that was
        // running.
        m_controller->setDevice(m_terminal->slavePath());
        LogCapture log;
        const QString missing = QStringLiteral("/nonexistent/ttyWheel");
        m_controller->setDevice(missing);
        // The controller keeps reporting the requested path even though it could not be opened.
        QCOMPARE(m_controller->device(), missing);
        QVERIFY(!m_controller->monitor()->isRunning());
        QVERIFY(log.contains(QStringLiteral("FAILED to open serial port ") + missing));
    }

    void closedTerminalEndsReadingWithoutHanging()
    {
        LogCapture log;
        m_controller->setDevice(m_terminal->slavePath());
        QVERIFY(m_terminal->send(QByteArray(1, '\x03')));
        // Waiting for this event proves that the reader was at work before the terminal closes.
        QTRY_COMPARE(m_widget->events.size(), 1);
        m_terminal->close();
        QTRY_VERIFY(log.contains(QStringLiteral("wheel reader stopped")));
        // The hang-up itself must not be taken for a wheel byte. Clearing the device afterwards
        // must return even though the reader has already ended.
        QCOMPARE(m_widget->events.size(), 1);
        m_controller->setDevice(QString());
        QVERIFY(!m_controller->monitor()->isRunning());
    }

    void helperProgramDrivesTheWheel()
    {
        QProcess helper;
        helper.start(QStringLiteral(WHEEL_HELPER), QStringList());
        QVERIFY2(helper.waitForStarted(10000), qPrintable(helper.errorString()));
        QByteArray line;
        // The helper prints its device path as the first line, which may arrive in pieces. The
        // loop waits at most 20 rounds of one second for the newline.
        for (int i = 0; i < 20 && !line.contains('\n'); ++i) {
            helper.waitForReadyRead(1000);
            line += helper.readAll();
        }
        const QString path = QString::fromLocal8Bit(line.left(line.indexOf('\n')));
        QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));

        m_controller->setDevice(path);
        helper.write("ccw 2 cw 255\n");
        // Words and numbers mix in one command: ccw gives -120, 2 gives 0, cw gives 120 and 255
        // gives 120.
        QTRY_COMPARE(deltas(), QList<int>({-120, 0, 120, 120}));
        helper.write("not-a-byte 300\n"); // refused by the helper, nothing sent
        helper.write("quit\n");
        helper.closeWriteChannel();
        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitCode(), 0);
        // Still four events after the helper has exited, so the refused line added none.
        QCOMPARE(m_widget->events.size(), 4);
        m_controller->setDevice(QString());
        QVERIFY(!m_controller->monitor()->isRunning());
    }
};

CORVANE_TEST_MAIN(TestWheelController)
#include "tst_wheelcontroller.moc"
