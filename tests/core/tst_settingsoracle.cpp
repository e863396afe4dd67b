// The settings codec against QSettings itself: random maps of nested
// groups, keys with every special character, lists and the value types
// settings hold are written by each and read by the other.

#include "corvane/lib/core/IniCodec.h"

#include "SettingsOracle.h"
#include "TestMain.h"

#include <QRandomGenerator>

class TestSettingsOracle : public QObject
{
    Q_OBJECT

private slots:
    void randomMapsReadTheSame_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 8; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void randomMapsReadTheSame()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const Corvane::Test::Pick pick = [&random](quint32 bound) { return random.bounded(qMax(bound, 1u)); };
        const QString stem = QDir::current().filePath(QStringLiteral("oracle-%1-").arg(seed));
        for (int i = 0; i < 100; ++i) {
            const QMap<QString, QVariant> values = Corvane::Test::oracleMap(pick);
            const QString difference = Corvane::Test::compareWithQSettings(values, stem);
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        }
    }
};

CORVANE_TEST_MAIN(TestSettingsOracle)
#include "tst_settingsoracle.moc"
