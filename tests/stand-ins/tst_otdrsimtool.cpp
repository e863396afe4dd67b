// The module helper program: operations named as arguments, results, log
// lines and register accesses on its output, injected faults.

#include "TestMain.h"

#include <QProcess>

// Each case starts the helper as a process of its own through run() and judges it by its exit
// code, its text and, for a scan, the file it leaves behind. No state passes between the cases, so
// each argument list begins with "open" if it needs the controller.
class TestOtdrSimTool : public QObject
{
    Q_OBJECT

private:
    // Returns what the program printed. exitCode becomes -1 when it did not end by itself with a
    // code: not started, timed out or crashed.
    static QString run(const QStringList& arguments, int& exitCode)
    {
        QProcess process;
        process.setProgram(QStringLiteral(OTDRSIM_TOOL));
        process.setArguments(arguments);
        // A relative name such as trace.csv then means the same file to the helper and to
        // scanWritesACsv().
        process.setWorkingDirectory(QDir::currentPath());
        // Log lines may come on either channel; merged, both are in the one read below.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        if (!process.waitForFinished(60000)) {
            process.kill();
            // Reaps the killed process, so that the QProcess is not destroyed while it still runs.
            process.waitForFinished(5000);
            exitCode = -1;
            return QString();
        }
        // After a crash exitCode() means nothing, so -1 stands in, a code that no row expects.
        exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private slots:
    // The exit codes told apart are 0 for success, 1 for an operation that failed and 2 for a
    // command line not understood.
    void operations_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        const QStringList configure = {"open", "power-up", "enable", "configure", "1310", "100", "100000", "5", "100"};
        // 0x4e20 is 20000, the 100000 divided by the 5 of the arguments.
        QTest::newRow("configure") << configure << 0
                                   << QStringList{"open: ok", "  W  62 = 0x0000", "  R  82 -> 0x0001",
                                                  "finished writing otdr configuration to hardware",
                                                  "  W  58 = 0x4e20", "configure: ok"};
        // The fault option goes before the operations; "configure: FAILED" shows that the ones
        // ahead of configure got through.
        QTest::newRow("failing scan count register") << (QStringList{"--fail", "54"} + configure) << 1
                                                     << QStringList{"failed to write scan count", "configure: FAILED"};
        QTest::newRow("stuck pulse power handshake") << QStringList{"--stuck", "28", "open"} << 1
                                                     << QStringList{"still busy after 100 ms", "open: FAILED"};
        QTest::newRow("failing power register") << QStringList{"--fail", "62", "open"} << 1
                                                << QStringList{"FAILED to open otdr controller", "open: FAILED"};
        QTest::newRow("unknown operation") << QStringList{"fly"} << 2 << QStringList{"usage: tessary-otdrsim"};
    }
    void operations()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        int code = 0;
        const QString output = run(arguments, code);
        QCOMPARE(code, exitCode);
        // Lines are looked for one by one anywhere in the output, so neither their order nor
        // further lines between them matter.
        for (const QString& line : lines)
            QVERIFY2(output.contains(line), qPrintable(line + QStringLiteral(" missing in:\n") + output));
    }

    void scanWritesACsv()
    {
        int code = -1;
        const QString output = run({"open", "power-up", "enable", "configure", "1310", "100", "150000", "5", "10",
                                    "scan", "trace.csv"},
                                   code);
        QCOMPARE(code, 0);
        QVERIFY2(output.contains(QStringLiteral("scan: ok")), qPrintable(output));
        QFile csv(QStringLiteral("trace.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly | QIODevice::Text));
        // Without SkipEmptyParts a newline at the file's end would count as one more row.
        const QStringList rows = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The header, then 150000 / 5 = 30000 readings.
        QCOMPARE(rows.size(), 1 + 30000);
        QCOMPARE(rows.first(), QStringLiteral("km,raw,level"));
        // The first kilometre of fibre lies well above the dark level.
        const QStringList row = rows.at(1 + 500).split(QLatin1Char(','));
        QCOMPARE(row.size(), 3);
        QVERIFY(row.at(2).toDouble() > 0.0);
    }
};

CORVANE_TEST_MAIN(TestOtdrSimTool)
#include "tst_otdrsimtool.moc"
