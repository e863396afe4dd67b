/*
 * Checks SerialPort against a pseudo-terminal in place of real hardware. The port opens the slave
 * side by its path, while the test holds the other side to send bytes, read what was sent or hang
 * up. Each test gets a new terminal and a closed port, so a test has to open the port itself,
 * through openRaw() where bytes are to be exchanged. Terminal settings are read back through the
 * port's flag getters, and messages are checked with a LogCapture.
 */
#include "tessary/lib/platform/hal/SerialPort.h"
#include "stand-ins/wheel/PseudoTerminal.h"

#include "LogCapture.h"
#include "TestMain.h"

#include <QtConcurrent>

#include <fcntl.h>
#include <termios.h>

using Corvane::SerialPort;

class TestSerialPort : public QObject
{
    Q_OBJECT

private:
    Sim::PseudoTerminal* m_terminal = nullptr;
    SerialPort* m_port = nullptr;

    // Raw mode matters for the data tests: in canonical mode the terminal holds input back until a
    // line ends, and the bytes sent here contain no newline. O_NOCTTY keeps the terminal from
    // becoming the controlling terminal of the test program.
    void openRaw()
    {
        QVERIFY(m_port->open(m_terminal->slavePath(), O_RDWR | O_NOCTTY));
        m_port->configureForRawMode(0, 1);
    }

private slots:
    // A skip here covers one test function, not the program, for systems that offer no
    // pseudo-terminals.
    void init()
    {
        m_terminal = new Sim::PseudoTerminal;
        if (!m_terminal->open())
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal available: ") + m_terminal->errorString()));
        m_port = new SerialPort;
    }

    // The port goes first, so that the terminal it may still have open outlives it.
    void cleanup()
    {
        delete m_port;
        delete m_terminal;
        m_port = nullptr;
        m_terminal = nullptr;
    }

    void newPortIsClosed()
    {
        QVERIFY(!m_port->isOpen());
        // A port that was never opened reports -4, while a failed open or a close leaves -1, as
        // the next two tests check.
        QCOMPARE(m_port->descriptor(), -4);
        char byte;
        QCOMPARE(m_port->receive(&byte, 1, 100), int(SerialPort::NotOpen));
        QCOMPARE(m_port->flush(), 0);
        QCOMPARE(m_port->flushInput(), 0);
        QCOMPARE(m_port->flushOutput(), 0);
        QCOMPARE(m_port->sendBreak(), 0);
        m_port->abortReceive(); // nothing to abort, nothing breaks
    }

    void failedOpen()
    {
        LogCapture log;
        QVERIFY(!m_port->open(QStringLiteral("/nonexistent/ttyS9"), O_RDWR | O_NOCTTY));
        QVERIFY(!m_port->isOpen());
        QCOMPARE(m_port->descriptor(), -1);
        QVERIFY(m_port->deviceName().isEmpty());
        // A size of 1 means the failure is logged once, not merely at least once.
        QCOMPARE(log.startingWith(QStringLiteral("FAILED to open serial port /nonexistent/ttyS9")).size(), 1);
    }

    void openAndClose()
    {
        LogCapture log;
        QVERIFY(m_port->open(m_terminal->slavePath(), O_RDWR | O_NOCTTY));
        QVERIFY(m_port->isOpen());
        QCOMPARE(m_port->deviceName(), m_terminal->slavePath());
        QVERIFY(log.contains(QStringLiteral("opened serial port ") + m_terminal->slavePath()));
        m_port->close();
        QVERIFY(!m_port->isOpen());
        QCOMPARE(m_port->descriptor(), -1);
        QVERIFY(m_port->deviceName().isEmpty());
        QVERIFY(log.contains(QStringLiteral("serial port closed")));
    }

    // Settings belong to the terminal and not to the descriptor, so raw mode would still be in
    // force after reopening if closing did not restore it. The terminal object keeps the other
    // side open in between.
    void closeRestoresAttributes()
    {
        QVERIFY(m_port->open(m_terminal->slavePath(), O_RDWR | O_NOCTTY));
        const int local = m_port->localFlags();
        QVERIFY(local & ICANON);
        m_port->configureForRawMode(0, 1);
        QVERIFY(!(m_port->localFlags() & ICANON));
        QVERIFY(m_port->open(m_terminal->slavePath(), O_RDWR | O_NOCTTY)); // closes first
        QCOMPARE(m_port->localFlags(), local);
    }

    void rawAndCanonicalModes()
    {
        QVERIFY(m_port->open(m_terminal->slavePath(), O_RDWR | O_NOCTTY));
        m_port->configureForRawMode(0, 1);
        // Only the bits under the mask must be zero; others may keep their value.
        QCOMPARE(m_port->inputFlags() & 0x7fff, 0);
        QCOMPARE(m_port->outputFlags() & 0xff, 0);
        // The character size is a field of several bits, so it is masked with CSIZE and compared
        // with CS8, not tested as a single flag.
        QCOMPARE(m_port->controlFlags() & (CSIZE | PARENB), int(CS8));
        QCOMPARE(m_port->localFlags() & (ISIG | ICANON | ECHO | ECHONL | IEXTEN), 0);
        m_port->configureForCanonicalMode();
        QCOMPARE(m_port->localFlags() & (ISIG | ICANON | ECHO | ECHONL | IEXTEN), int(ISIG | ICANON | ECHO | ECHONL | IEXTEN));
        QVERIFY(m_port->outputFlags() & OPOST);
        QCOMPARE(m_port->inputFlags() & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON), 0);
    }

    // The set functions change only the given bits, while the write functions replace the whole
    // word. After IXON is set, writing ICRNL must leave exactly ICRNL, with IXON gone.
    void flagWords()
    {
        QVERIFY(m_port->open(m_terminal->slavePath(), O_RDWR | O_NOCTTY));
        m_port->setLocalFlags(ECHO, true);
        QVERIFY(m_port->localFlags() & ECHO);
        m_port->setLocalFlags(ECHO, false);
        QVERIFY(!(m_port->localFlags() & ECHO));
        m_port->writeOutputFlags(0);
        QCOMPARE(m_port->outputFlags(), 0);
        m_port->setInputFlags(IXON, true);
        QVERIFY(m_port->inputFlags() & IXON);
        m_port->writeInputFlags(ICRNL);
        QCOMPARE(m_port->inputFlags(), int(ICRNL));
    }

    void formatOtherThan8N1ChangesNothing()
    {
        QVERIFY(m_port->open(m_terminal->slavePath(), O_RDWR | O_NOCTTY));
        // Both bits are switched on first, so that an unwanted change by the other format would
        // show, and so that 8N1 has something to clear.
        m_port->setControlFlags(CSTOPB | PARENB, true);
        const int before = m_port->controlFlags();
        m_port->setFormat(SerialPort::Format(1));
        QCOMPARE(m_port->controlFlags(), before);
        m_port->setFormat(SerialPort::Format8N1);
        QCOMPARE(m_port->controlFlags() & (CSIZE | CSTOPB | PARENB), int(CS8));
    }

    void printConfiguration()
    {
        QVERIFY(m_port->open(m_terminal->slavePath(), O_RDWR | O_NOCTTY));
        m_port->setBaudRate(B9600);
        m_port->setFormat(SerialPort::Format8N1);
        // Capturing starts after the port is set up, because the list below is compared exactly
        // and opening logs a message too.
        LogCapture log;
        m_port->printConfiguration();
        QCOMPARE(log.messages(), QStringList({QStringLiteral("baud rate = 9600"), QStringLiteral("character size = 8"),
                                              QStringLiteral("parity = none"), QStringLiteral("stop bits = 1")}));
    }

    void timedReceiveTimesOut()
    {
        openRaw();
        char byte;
        QCOMPARE(m_port->receive(&byte, 1, 10), int(SerialPort::TimedOut));
    }

    // The byte 0x03 is the usual interrupt character and would not arrive as data if signal
    // handling were on.
    void receiveReadsBytes()
    {
        openRaw();
        QVERIFY(m_terminal->send(QByteArray("\x03\xff", 2)));
        char bytes[2] = {};
        int got = 0;
        // One receive may return fewer bytes than asked for, for example 1 and then 1, so reading
        // goes on behind those already stored. A result of 0 or less fails the test and does not
        // loop forever.
        while (got < 2) {
            const int n = m_port->receive(bytes + got, 2 - got, 5000);
            QVERIFY2(n > 0, qPrintable(QString::number(n)));
            got += n;
        }
        QCOMPARE(QByteArray(bytes, 2), QByteArray("\x03\xff", 2));
    }

    void abortReachesWaitingReceive()
    {
        openRaw();
        // The receive waits without a time limit on another thread, so only the abort can end it.
        QFuture<int> waiting = QtConcurrent::run([this] {
            char byte;
            return m_port->receive(&byte, 1, -1);
        });
        // Nothing makes sure the receive is already waiting at this point, so an abort that comes
        // early has to be kept for it.
        m_port->abortReceive();
        waiting.waitForFinished();
        QCOMPARE(waiting.result(), int(SerialPort::Aborted));
        // The abort was taken by the receive it ended: the next one waits normally.
        char byte;
        QCOMPARE(m_port->receive(&byte, 1, 10), int(SerialPort::TimedOut));
    }

    // Hanging up must end even a wait without a limit. Both end of file (0) and a read error (-1)
    // are accepted.
    void hangUpEndsTheWait()
    {
        openRaw();
        m_terminal->close();
        char byte;
        const int result = m_port->receive(&byte, 1, -1);
        QVERIFY2(result == 0 || result == -1, qPrintable(QString::number(result)));
    }

    void sendTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("e acute") << QStringLiteral("\u00e9") << QByteArray("\xc3\xa9");
        QTest::newRow("abc") << QStringLiteral("abc") << QByteArray("abc");
    }

    // send() counts bytes, not characters: the single letter of the first row is two bytes in
    // UTF-8, so 2 is returned and five bytes arrive in total.
    void sendTexts()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        openRaw();
        QCOMPARE(m_port->send(text), bytes.size());
        QCOMPARE(m_port->send('z'), 1);
        QCOMPARE(m_port->send(QByteArray("12")), 2);
        const QByteArray expected = bytes + "z12";
        QByteArray received;
        // The terminal hands bytes on asynchronously; each read waits a bounded time.
        for (int i = 0; i < 10 && received.size() < expected.size(); ++i)
            received += m_terminal->readAvailable(5000);
        QCOMPARE(received, expected);
    }

    void failedSendIsLogged()
    {
        LogCapture log;
        // The port was never opened, so the write fails.
        QCOMPARE(m_port->send("ab", 2), -1);
        QCOMPARE(log.startingWith(QStringLiteral("serial port failed to write 2 bytes, sent = -1, errno =")).size(), 1);
    }

    void flushOnOpenPort()
    {
        openRaw();
        QCOMPARE(m_port->flush(), 0);
        QCOMPARE(m_port->flushInput(), 0);
        QCOMPARE(m_port->flushOutput(), 0);
    }
};

CORVANE_TEST_MAIN(TestSerialPort)
#include "tst_serialport.moc"
