// The scanner's data dumps: one value a line, and a dump that a full disk
// cuts short never replaces the last one.

#include "corvane/lib/device/otdr/scanner/AbstractOtdrScanner.h"

#include "FullDisk.h"
#include "TestFiles.h"
#include "TestMain.h"

#include <QFile>

using Corvane::AbstractOtdrScanner;

using Corvane::Test::fileContent;

class TestScannerDumps : public QObject
{
    Q_OBJECT

private slots:
    void dumpsReplaceWholeOrNotAtAll()
    {
        // The name is relative to the working directory because the last checks list that same
        // directory.
        const QString path = QDir::current().filePath(QStringLiteral("samples.txt"));
        QVector<float> values;
        // The values run from 0.5 to 499.5, which at one a line makes 2890 bytes: 10 lines of 4,
        // 90 of 5 and 400 of 6.
        for (int i = 0; i < 500; ++i)
            values.append(float(i) + 0.5f);
        AbstractOtdrScanner::logData(QVector<float>{1.25f, 2.5f}, path);
        QCOMPARE(fileContent(path), QByteArray("1.25\n2.5\n"));
        {
            // The inner scope ends this object before the old content is read back and the next
            // dump is written.
            Corvane::Test::FullDisk full(100);
            QVERIFY(full.isActive());
            AbstractOtdrScanner::logData(values, path);
        }
        QCOMPARE(fileContent(path), QByteArray("1.25\n2.5\n"));
        // A partial file left beside the target, hidden or not, would raise this count to 2.
        QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("samples")).size(), 1);
        AbstractOtdrScanner::logData(QVector<quint64>{7, 8}, path);
        QCOMPARE(fileContent(path), QByteArray("7\n8\n"));
    }
};

CORVANE_TEST_MAIN(TestScannerDumps)
#include "tst_scannerdumps.moc"
