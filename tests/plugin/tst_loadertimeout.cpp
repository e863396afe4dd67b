#include "corvane/lib/core/plugin/FactoryPluginLoader.h"

#include "LoaderFixture.h"
#include "TestMain.h"

#include <QTemporaryDir>

using Corvane::FactoryPluginLoader;
using namespace LoaderFixture;

// A loader command that never finishes is ended after the command wait; what
// it requested before stays done. The loader is given a short wait; the
// system's own wait stays the default.
class TestLoaderTimeout : public QObject
{
    Q_OBJECT

private slots:
    void hangingCommandIsKilled()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sh")).isEmpty())
            QSKIP("no sh on the search path to run the loader scripts");
        LogCapture::install();
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("hang.sh")),
                          QByteArray("printf '@load %s\\n' \"$1\"\nIFS= read -r reply\n"
                                     "printf '%s\\n' \"$reply\" > replies.txt\n"
                                     "# no reply ever comes for a message: wait for ever\n"
                                     "printf 'waiting\\n'\nIFS= read -r never\n")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("hang.applet")),
                          "name = hang\nload = sh hang.sh " TESTAPPLETFACTORY "\n"));
        QCOMPARE(FactoryPluginLoader().commandTimeout(), FactoryPluginLoader::CommandTimeout);
        FactoryPluginLoader loader(nullptr, 2000);
        QCOMPARE(loader.commandTimeout(), 2000);
        loader.setPath(dir.filePath(QStringLiteral("hang.applet")));

        // The command is ended at its deadline wherever it is by then: on a
        // machine too busy to start it in time it has asked for nothing.
        const bool loaded = loader.load();
        QVERIFY(LogCapture::contains(QStringLiteral("did not finish within 2000 ms")));
        QVERIFY(!loader.isCommandRunning());
        QCOMPARE(loader.isPluginLoaded(), loaded);
        // A load the command was told was done stays done.
        const QStringList told = replies(dir.filePath(QStringLiteral("replies.txt")));
        if (!told.isEmpty()) {
            QCOMPARE(told, QStringList{""});
            QVERIFY(loaded);
        }
        // The loader runs commands again afterwards (with the system's own
        // deadline, which a command that ends at once does not meet).
        QVERIFY(writeFile(dir.filePath(QStringLiteral("hang.sh")), "exit 0\n"));
        loader.setCommandTimeout(FactoryPluginLoader::CommandTimeout);
        LogCapture::clear();
        QCOMPARE(loader.load(), loaded);
        QVERIFY(!LogCapture::contains(QStringLiteral("FAILED")));
    }
};

CORVANE_TEST_MAIN(TestLoaderTimeout)
#include "tst_loadertimeout.moc"
