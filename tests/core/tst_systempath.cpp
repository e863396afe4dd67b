// System paths under TESSARY_ROOT: cleaned before the root goes in front, so
// that no value leaves the root.

#include "corvane/lib/core/SystemPath.h"

#include "TestMain.h"

class TestSystemPath : public QObject
{
    Q_OBJECT

private slots:
    // The second column is only the part expected after the root, which the test puts in front.
    void underTheRoot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("underRoot");
        QTest::newRow("plain") << QStringLiteral("/etc/tessary/a.conf") << QStringLiteral("/etc/tessary/a.conf");
        QTest::newRow("untidy") << QStringLiteral("/usr//lib/./tessary/") << QStringLiteral("/usr/lib/tessary");
        QTest::newRow("climbing inside") << QStringLiteral("/usr/lib/tessary/../x") << QStringLiteral("/usr/lib/x");
        // Four of the five climbs use up usr, lib, tessary and analysis; the fifth is dropped at
        // the top, leaving /lib/libc.so.
        QTest::newRow("climbing out")
            << QStringLiteral("/usr/lib/tessary/analysis/../../../../../lib/libc.so")
            << QStringLiteral("/lib/libc.so");
        // Nothing remains below the top, so the result is the root itself without a trailing
        // slash.
        QTest::newRow("only climbing") << QStringLiteral("/../..") << QString();
        QTest::newRow("the top") << QStringLiteral("/") << QString();
    }

    void underTheRoot()
    {
        QFETCH(QString, path);
        QFETCH(QString, underRoot);
        const QString root = Corvane::Test::Environment::instance()->root();
        QCOMPARE(Corvane::systemPath(path), root + underRoot);
        QVERIFY(Corvane::systemPath(path).startsWith(root));
    }

    void relativePathsAndNoRoot()
    {
        // A relative path comes back as given, climbs included.
        QCOMPARE(Corvane::systemPath(QStringLiteral("a/../../b")), QStringLiteral("a/../../b"));
        const QByteArray root = qgetenv("TESSARY_ROOT");
        qunsetenv("TESSARY_ROOT");
        const QString asWritten = Corvane::systemPath(QStringLiteral("/usr/lib/../x"));
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave later tests without the root.
        qputenv("TESSARY_ROOT", root);
        QCOMPARE(asWritten, QStringLiteral("/usr/lib/../x"));
    }
};

CORVANE_TEST_MAIN(TestSystemPath)
#include "tst_systempath.moc"
