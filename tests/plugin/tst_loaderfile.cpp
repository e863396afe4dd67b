#include "corvane/lib/core/plugin/FactoryPluginLoader.h"
#include "corvane/lib/core/plugin/LoaderFile.h"

#include "LoaderFixture.h"
#include "TestMain.h"

#include <QTemporaryDir>

using Corvane::FactoryPluginLoader;
using namespace LoaderFixture;

// Reading loader files: the variable grammar and the refusal of files that
// are not loader files.
class TestLoaderFile : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString write(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("%1.applet").arg(QTest::currentDataTag()));
        writeFile(path, content);
        return path;
    }

private slots:
    void grammar_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");

        QTest::newRow("plain") << QByteArray("name = otdr\nversion=1.2\n") << QStringList{"name", "version"}
                               << QStringList{"otdr", "1.2"};
        QTest::newRow("crlf") << QByteArray("name = otdr\r\ngroup = test\r\n") << QStringList{"group", "name"}
                              << QStringList{"test", "otdr"};
        QTest::newRow("value with equals") << QByteArray("load = sh x.sh a=b\n") << QStringList{"load"}
                                           << QStringList{"sh x.sh a=b"};
        QTest::newRow("lines ignored") << QByteArray("=skip\nno equals here\n\n   \nname=a\n")
                                       << QStringList{"name"} << QStringList{"a"};
        QTest::newRow("hash is no comment") << QByteArray("#name = x\n") << QStringList{"#name"}
                                            << QStringList{"x"};
        QTest::newRow("blank name") << QByteArray("   = empty name\n") << QStringList{""}
                                    << QStringList{"empty name"};
        QTest::newRow("latin-1 and no-break space")
            << QByteArray("\xa0 caf\xe9 = cr\xe8me\xa0\n") << QStringList{QString::fromUtf8("café")}
            << QStringList{QString::fromUtf8("crème")};
        QTest::newRow("no final line feed") << QByteArray("name = last") << QStringList{"name"}
                                            << QStringList{"last"};
        QTest::newRow("case-sensitive names") << QByteArray("Name = a\nname = b\n") << QStringList{"Name", "name"}
                                              << QStringList{"a", "b"};
    }

    void grammar()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        FactoryPluginLoader loader;
        loader.setPath(write(content));
        QCOMPARE(loader.fileError(), QString());
        QCOMPARE(loader.variableNames(), names);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(loader.variableValue(names.at(i)), values.at(i));
        QCOMPARE(loader.variableValue(QStringLiteral("missing")), QString(QLatin1String("")));
        QVERIFY(!loader.variableValue(QStringLiteral("missing")).isNull());
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");

        QTest::newRow("binary junk") << QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00name=x\n", 14)
                                     << QStringLiteral("binary content");
        QTest::newRow("nul in a line") << QByteArray("name = a\0b\n", 11) << QStringLiteral("binary content");
        QTest::newRow("duplicate name") << QByteArray("name = a\nversion = 1\nname = b\n")
                                        << QStringLiteral("variable \"name\" is defined again on line 3");
        QTest::newRow("huge line")
            << (QByteArray("name = a\nload = ") + QByteArray(Corvane::Internal::MaxLoaderLineBytes, 'x') + "\n")
            << QStringLiteral("line 2 is longer than");
        QByteArray big;
        while (big.size() <= Corvane::Internal::MaxLoaderFileBytes)
            big += "k" + QByteArray::number(big.size()) + " = v\n";
        QTest::newRow("huge file") << big << QStringLiteral("larger than");
    }

    void refused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        FactoryPluginLoader loader;
        loader.setPath(write(content));
        QVERIFY2(loader.fileError().contains(reason), qPrintable(loader.fileError()));
    }

    void lastOfTwoLinesWins()
    {
        FactoryPluginLoader loader;
        loader.setPath(write("name = a\nname = b\n"));
        QCOMPARE(loader.variableValue(QStringLiteral("name")), QStringLiteral("b"));
        QVERIFY(!loader.fileError().isEmpty());
    }

    void missingFileGivesNoVariables()
    {
        FactoryPluginLoader loader;
        loader.setPath(m_dir.filePath(QStringLiteral("none.applet")));
        QVERIFY(loader.variableNames().isEmpty());
        QVERIFY(loader.fileError().startsWith(QLatin1String("cannot open")));
        QCOMPARE(loader.loaderDirectoryPath(), QString());
    }

    void pathIsAbsoluteAndReadOnce()
    {
        const QString path = m_dir.filePath(QStringLiteral("once.applet"));
        QVERIFY(writeFile(path, "name = first\n"));
        FactoryPluginLoader loader;
        const QString relative = QDir::current().relativeFilePath(path);
        loader.setPath(relative);
        QCOMPARE(loader.path(), QDir::cleanPath(path));
        QVERIFY(writeFile(path, "name = second\n"));
        loader.setPath(path);
        QCOMPARE(loader.variableValue(QStringLiteral("name")), QStringLiteral("first"));
        QCOMPARE(loader.loaderDirectoryPath(), QFileInfo(m_dir.path()).canonicalFilePath());
    }

    void errorState()
    {
        FactoryPluginLoader loader;
        QCOMPARE(loader.errorCode(), FactoryPluginLoader::NoError);
        QVERIFY(loader.errorMessage().isNull());
        loader.setError(FactoryPluginLoader::PluginNotLoaded, QStringLiteral("why"));
        loader.setError(FactoryPluginLoader::UnknownCommand);
        QCOMPARE(loader.errorMessage(), QStringLiteral("why"));
        QCOMPARE(loader.errorString(), QStringLiteral("Unknown Command"));
        loader.resetError();
        QVERIFY(!loader.errorMessage().isNull());
        QVERIFY(loader.errorMessage().isEmpty());
        QCOMPARE(FactoryPluginLoader::errorString(3), QStringLiteral("Plugin Creatation Failed"));
        QCOMPARE(FactoryPluginLoader::errorString(5), QStringLiteral("Plugin Unloading Failed"));
        QCOMPARE(FactoryPluginLoader::errorString(11), QStringLiteral("Unknown Error"));
        QCOMPARE(FactoryPluginLoader::errorString(-1), QStringLiteral("Unknown Error"));
    }

    void result()
    {
        FactoryPluginLoader loader;
        QVERIFY(!loader.isResultAvailable());
        loader.setResult(true);
        QCOMPARE(loader.result(), QStringLiteral("1"));
        loader.setResult(QVariant());
        QVERIFY(loader.isResultAvailable());
        QCOMPARE(loader.result(), QString());
        loader.setResult(42);
        QCOMPARE(loader.result(), QStringLiteral("42"));
        loader.resetResult();
        QVERIFY(!loader.isResultAvailable());
    }

    void parseArguments_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("no arguments") << "@unload" << "unload" << QStringList();
        QTest::newRow("trimmed") << "  @get  a , 0  " << "get" << QStringList{"a", "0"};
        QTest::newRow("quoted comma") << "@set k,'a,b',0" << "set" << QStringList{"k", "a,b", "0"};
        QTest::newRow("empty ends the list") << "@set a,,b" << "set" << QStringList{"a"};
        QTest::newRow("trailing comma") << "@get a,0," << "get" << QStringList{"a", "0"};
        QTest::newRow("two quotes") << "@set '',b,0" << "set" << QStringList{"", "b", "0"};
        QTest::newRow("unclosed quote") << "@set 'a,b" << "set" << QStringList{"'a", "b"};
        QTest::newRow("quote only at start") << "@fail 'a b" << "fail" << QStringList{"'a b"};
        QTest::newRow("leading comma") << "@get ,a" << "get" << QStringList();
    }

    void parseArguments()
    {
        QFETCH(QString, line);
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        FactoryPluginLoader loader;
        QVERIFY(loader.isCommand(line.trimmed()));
        const auto parsed = loader.parseCommand(line);
        QCOMPARE(parsed.first, command);
        QCOMPARE(parsed.second, arguments);
    }

    void manyCommasParseWithoutRecursion()
    {
        FactoryPluginLoader loader;
        const QString text = QString(QStringLiteral("a,")).repeated(50000);
        QCOMPARE(loader.parseArguments(text).size(), 50000);
    }

    void temporaryPath()
    {
        const QString target = m_dir.filePath(QStringLiteral("copy.target"));
        QCOMPARE(FactoryPluginLoader::makeTemporaryPath(target), target + QStringLiteral(".temp"));
        QVERIFY(writeFile(target + QStringLiteral(".temp"), "x"));
        QVERIFY(writeFile(target + QStringLiteral(".temp0"), "x"));
        QCOMPARE(FactoryPluginLoader::makeTemporaryPath(target), target + QStringLiteral(".temp1"));
    }
};

CORVANE_TEST_MAIN(TestLoaderFile)
#include "tst_loaderfile.moc"
