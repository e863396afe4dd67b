// The program's Qt message handler: every message on standard output, the
// one event-filter warning dropped, a fatal message aborting.

#include "tessary/app/MessageHandler.h"

#include "ProcessOutput.h"
#include "TestMain.h"

#include <QProcess>
#include <QTemporaryDir>

// Checks the handler at three levels: called directly, installed in this process, and at work in
// separate processes. The direct and installed cases read what was printed through a stdout
// capture. The fatal case needs a child process because an abort would end the test itself, and
// the last case runs the real program to show that Qt's own messages take the same route.
class TestMessageHandler : public QObject
{
    Q_OBJECT

private slots:
    void writesOneLine_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        const QString dropped = QString::fromLatin1(Tessary::MessageHandler::droppedWarning);
        QTest::newRow("debug") << int(QtDebugMsg) << "a debug line" << "a debug line\n";
        QTest::newRow("info") << int(QtInfoMsg) << "an info line" << "an info line\n";
        QTest::newRow("warning") << int(QtWarningMsg) << "a warning" << "a warning\n";
        QTest::newRow("critical") << int(QtCriticalMsg) << "a critical one" << "a critical one\n";
        // Dropping needs both the warning type and the exact text: the same text as debug, or with
        // " (again)" added, must still come out with its newline.
        QTest::newRow("dropped warning") << int(QtWarningMsg) << dropped << "";
        QTest::newRow("same text as debug") << int(QtDebugMsg) << dropped << dropped + "\n";
        QTest::newRow("longer warning") << int(QtWarningMsg) << dropped + " (again)" << dropped + " (again)\n";
        QTest::newRow("non-ASCII") << int(QtWarningMsg) << QString::fromUtf8("Länge 5 µm") << QString::fromUtf8("Länge 5 µm\n");
    }

    void writesOneLine()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        AppTest::StdoutCapture out;
        Tessary::MessageHandler::output(QtMsgType(type), QMessageLogContext(), message);
        QCOMPARE(out.text(), expected);
    }

    void installedHandlerTakesQtMessages()
    {
        // Qt has no getter for the current handler. Installing null returns it but leaves Qt's
        // default in place, so the next line puts it back at once.
        QtMessageHandler before = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(before);

        // Declared outside the block so that the comparisons run after the capture has gone out of
        // scope.
        QString text;
        {
            AppTest::StdoutCapture out;
            Tessary::MessageHandler::install();
            qWarning("warning through Qt");
            // Passed through "%s" so that a percent sign in the text could not be read as a
            // format.
            qWarning("%s", Tessary::MessageHandler::droppedWarning);
            qDebug("debug through Qt");
            qInstallMessageHandler(before);
            text = out.text();
        }
        QVERIFY(Tessary::MessageHandler::previousHandler() == before);
        QCOMPARE(text, QStringLiteral("warning through Qt\ndebug through Qt\n"));
    }

    void fatalMessageAborts()
    {
        QProcess child;
        child.start(QStringLiteral(CHILD), {QStringLiteral("fatal")});
        QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
        QByteArray out;
        QVERIFY(AppTest::finish(child, out));
        // QProcess reports a child ended by a signal, as abort() does, as CrashExit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY2(out.contains("fatal message from the child\n"), out.constData());
        QVERIFY(!out.contains("still alive"));
        QVERIFY(!child.readAllStandardError().contains("fatal message"));
    }

    void programSendsQtMessagesToStandardOutput()
    {
        // Qt's plug-in loader reports on its debug channel when asked to.
        QTemporaryDir root;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSARY_ROOT"), root.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(root.path());
        program.start(QStringLiteral(PROGRAM), QStringList());
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
        QByteArray out;
        // Wait for start-up before terminating: a SIGTERM that comes before the program handles it
        // would kill it, and the exit status below would be CrashExit.
        QVERIFY2(AppTest::waitForOutput(program, out, "Starting Application"), out.constData());
        program.terminate();
        QVERIFY(AppTest::finish(program, out));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Looking at both channels shows that the loader's messages were moved to standard output,
        // not merely copied there.
        QVERIFY2(out.contains("QFactoryLoader"), out.constData());
        const QByteArray err = program.readAllStandardError();
        QVERIFY2(!err.contains("QFactoryLoader"), err.constData());
    }
};

CORVANE_TEST_MAIN(TestMessageHandler)
#include "tst_messagehandler.moc"
