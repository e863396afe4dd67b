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
        FactoryPluginLoader loader(nullptr, 1000);
        QCOMPARE(loader.commandTimeout(), 1000);
        loader.setPath(dir.filePath(QStringLiteral("hang.applet")));

        QVERIFY(loader.load());
        QCOMPARE(replies(dir.filePath(QStringLiteral("replies.txt"))), QStringList{""});
        QVERIFY(loader.isPluginLoaded());
        QVERIFY(LogCapture::contains(QStringLiteral("did not finish within 1000 ms")));
        // The loader runs commands again afterwards.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("hang.sh")), "exit 0\n"));
        QVERIFY(loader.load());
    }
};

CORVANE_TEST_MAIN(TestLoaderTimeout)
#include "tst_loadertimeout.moc"
