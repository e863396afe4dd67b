/*
 * Exercises FactoryPluginLoader without running a command: reading variables from a loader file,
 * copying a file, and keeping error and result state, then splitting command lines and choosing
 * temporary names. Qt Test runs a slot ending in _data first, then the slot of the same name once
 * for each row it added. Input is written to disk and handed over through setPath, and the outcome
 * is read back through the loader's accessors. A slot that needs a loader builds its own, so no
 * error, result or path carries over; what the slots share is the temporary directory.
 */
#include "corvane/lib/core/plugin/FactoryPluginLoader.h"
#include "corvane/lib/core/plugin/LoaderFile.h"

#include "FullDisk.h"
#include "LoaderFixture.h"
#include "TestMain.h"

#include <QTemporaryDir>

using Corvane::FactoryPluginLoader;
using namespace LoaderFixture;

// Reading loader files: the variable grammar, and the bounds beyond which a
// file is not read.
class TestLoaderFile : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files stay between slots and rows. File names must
    // therefore differ: "none.applet" has to stay unwritten for the missing-file test.
    QTemporaryDir m_dir;

    // Names the file after the current row, e.g. "crlf.applet", so rows do not overwrite each
    // other. It needs a data-driven slot, because elsewhere there is no row tag.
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
        // Names are expected in sorted order, not file order: "name" is written first here, yet
        // "group" comes first. Rows added later must list their names, with the matching values,
        // sorted the same way.
        QTest::newRow("crlf") << QByteArray("name = otdr\r\ngroup = test\r\n") << QStringList{"group", "name"}
                              << QStringList{"test", "otdr"};
        // Only the first equals sign splits the line, so "a=b" stays in the value.
        QTest::newRow("value with equals") << QByteArray("load = sh x.sh a=b\n") << QStringList{"load"}
                                           << QStringList{"sh x.sh a=b"};
        // "=skip" is dropped because nothing at all stands before the equals sign. Spaces there
        // make a difference: the "blank name" row keeps its line, under the empty name.
        QTest::newRow("lines ignored") << QByteArray("=skip\nno equals here\n\n   \nname=a\n")
                                       << QStringList{"name"} << QStringList{"a"};
        QTest::newRow("hash is no comment") << QByteArray("#name = x\n") << QStringList{"#name"}
                                            << QStringList{"x"};
        QTest::newRow("blank name") << QByteArray("   = empty name\n") << QStringList{""}
                                    << QStringList{"empty name"};
        // Each high byte is one Latin-1 character, so the file is not read as UTF-8. 0xa0 becomes
        // a no-break space, which is trimmed like a plain one at the start of the name and the end
        // of the value.
        QTest::newRow("latin-1 and no-break space")
            << QByteArray("\xa0 caf\xe9 = cr\xe8me\xa0\n") << QStringList{QString::fromUtf8("café")}
            << QStringList{QString::fromUtf8("crème")};
        QTest::newRow("no final line feed") << QByteArray("name = last") << QStringList{"name"}
                                            << QStringList{"last"};
        QTest::newRow("case-sensitive names") << QByteArray("Name = a\nname = b\n") << QStringList{"Name", "name"}
                                              << QStringList{"a", "b"};
        // A name given again (one extra "targets" line) takes the later value;
        // the file is read all the same.
        QTest::newRow("name given again")
            << QByteArray("name = otdr\ntargets = corvane\nversion = 1\ntargets = corvane tessary\n")
            << QStringList{"name", "targets", "version"} << QStringList{"otdr", "corvane tessary", "1"};
        // A NUL ends its line's text; the next line is read.
        QTest::newRow("nul ends the line") << QByteArray("name = a\0b = c\nversion = 2\n", 27)
                                           << QStringList{"name", "version"} << QStringList{"a", "2"};
        // The length is given because a QByteArray built from the bare literal would stop at the
        // NUL: 10 bytes for the first line and 9 for the second make 19. Cut at the NUL, the first
        // line is "na", which has no equals sign and so sets nothing.
        QTest::newRow("nul before the equals sign") << QByteArray("na\0me = a\nname = b\n", 19)
                                                    << QStringList{"name"} << QStringList{"b"};
        // Other control bytes are Latin-1 characters like any other.
        QTest::newRow("control bytes") << QByteArray("name = a\x01" "b\ngroup\x1b = c\n")
                                       << QStringList{QStringLiteral("group\x1b"), "name"}
                                       << QStringList{"c", QStringLiteral("a\x01" "b")};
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
        // QCOMPARE treats a null and an empty QString as equal, so this check is what proves that
        // an absent variable gives an empty string that is not null.
        QVERIFY(!loader.variableValue(QStringLiteral("missing")).isNull());
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");

        // "load = " adds 7 bytes to a value already at the limit, so the second line is over it.
        // The short first line shows that the error names the right line.
        QTest::newRow("huge line")
            << (QByteArray("name = a\nload = ") + QByteArray(Corvane::Internal::MaxLoaderLineBytes, 'x') + "\n")
            << QStringLiteral("line 2 is longer than");
        // Short lines keep the line limit out of play, so only the total size can be the reason.
        // Numbering by the current size makes each name new: k0, k7, k14 and so on. The loop ends
        // with the first line that takes the file past the limit.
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
        // The loader gets a relative path but must report the absolute, cleaned one. Setting the
        // same file again in its absolute form must then not read it anew, so "first" survives the
        // rewrite.
        const QString relative = QDir::current().relativeFilePath(path);
        loader.setPath(relative);
        QCOMPARE(loader.path(), QDir::cleanPath(path));
        QVERIFY(writeFile(path, "name = second\n"));
        loader.setPath(path);
        QCOMPARE(loader.variableValue(QStringLiteral("name")), QStringLiteral("first"));
        // The directory is compared in canonical form, with symbolic links resolved, whereas
        // path() above is only cleaned. The two can differ where the temporary directory lies
        // behind a link.
        QCOMPARE(loader.loaderDirectoryPath(), QFileInfo(m_dir.path()).canonicalFilePath());
    }

    // copyFile replaces the target whole or not at all: the old file stays
    // in place until the complete copy is renamed over it, and nothing is
    // left beside it either way.
    void copyFileReplacesWholeOrNotAtAll_data()
    {
        QTest::addColumn<bool>("sourceThere");
        QTest::addColumn<bool>("targetThere");
        QTest::addColumn<int>("diskRoom"); // bytes a file may grow to; -1 for no limit
        QTest::addColumn<bool>("copied");
        QTest::newRow("over an old file") << true << true << -1 << true;
        QTest::newRow("a new file") << true << false << -1 << true;
        QTest::newRow("no source") << false << true << -1 << false;
        QTest::newRow("disk full, old file") << true << true << 1024 << false;
        QTest::newRow("disk full, new file") << true << false << 1024 << false;
    }

    void copyFileReplacesWholeOrNotAtAll()
    {
        QFETCH(bool, sourceThere);
        QFETCH(bool, targetThere);
        QFETCH(int, diskRoom);
        QFETCH(bool, copied);
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("new.settings"));
        const QString to = dir.filePath(QStringLiteral("sub/old.settings"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
        QByteArray source;
        // At 64 KiB or more, the source cannot fit in the 1024 bytes that the disk-full rows
        // allow, so there the copy has to fail. It is written before the limit is set, as it would
        // not fit afterwards either.
        for (int i = 0; source.size() < 64 * 1024; ++i)
            source += "key" + QByteArray::number(i) + "=value\n";
        const QByteArray old = "[old]\nkept=1\n";
        if (sourceThere)
            QVERIFY(writeFile(from, source));
        if (targetThere)
            QVERIFY(writeFile(to, old));

        FactoryPluginLoader loader;
        bool result = false;
        if (diskRoom >= 0) {
            Corvane::Test::FullDisk full{rlim_t(diskRoom)};
            QVERIFY(full.isActive());
            result = loader.copyFile(from, to);
        } else {
            result = loader.copyFile(from, to);
        }
        QCOMPARE(result, copied);
        // A successful copy must hold the whole source and a failed one the old content. With
        // neither, readFile is expected to give an empty array for the absent file.
        QCOMPARE(readFile(to), copied ? source : targetThere ? old : QByteArray());
        QCOMPARE(QFileInfo::exists(to), copied || targetThere);
        // Hidden and system entries are listed too, so a leftover temporary file shows up even if
        // its name starts with a dot.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QFileInfo::exists(to) ? QStringList{QStringLiteral("old.settings")} : QStringList());
    }

    void errorState()
    {
        FactoryPluginLoader loader;
        QCOMPARE(loader.errorCode(), FactoryPluginLoader::NoError);
        QVERIFY(loader.errorMessage().isNull());
        loader.setError(FactoryPluginLoader::PluginNotLoaded, QStringLiteral("why"));
        // Setting a code without a message keeps the earlier message: the code is now
        // UnknownCommand, but the text is still "why".
        loader.setError(FactoryPluginLoader::UnknownCommand);
        QCOMPARE(loader.errorMessage(), QStringLiteral("why"));
        QCOMPARE(loader.errorString(), QStringLiteral("Unknown Command"));
        loader.resetError();
        // After a reset the message is empty but not null, unlike the null one of a fresh loader.
        QVERIFY(!loader.errorMessage().isNull());
        QVERIFY(loader.errorMessage().isEmpty());
        QCOMPARE(FactoryPluginLoader::errorString(3), QStringLiteral("Plugin Creatation Failed"));
        QCOMPARE(FactoryPluginLoader::errorString(5), QStringLiteral("Plugin Unloading Failed"));
        // Numbers outside the known codes, negative ones included, give this text.
        QCOMPARE(FactoryPluginLoader::errorString(11), QStringLiteral("Unknown Error"));
        QCOMPARE(FactoryPluginLoader::errorString(-1), QStringLiteral("Unknown Error"));
    }

    void result()
    {
        FactoryPluginLoader loader;
        QVERIFY(!loader.isResultAvailable());
        loader.setResult(true);
        QCOMPARE(loader.result(), QStringLiteral("1"));
        // An invalid QVariant still counts as a result, with empty text. Callers must ask
        // isResultAvailable() and not test the text, since only resetResult() takes the result
        // away here.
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
        // An empty argument ends the list, so "b" is lost. To pass an empty one it must be quoted,
        // as in the "two quotes" row, where '' gives an empty string and parsing goes on.
        QTest::newRow("empty ends the list") << "@set a,,b" << "set" << QStringList{"a"};
        QTest::newRow("trailing comma") << "@get a,0," << "get" << QStringList{"a", "0"};
        QTest::newRow("two quotes") << "@set '',b,0" << "set" << QStringList{"", "b", "0"};
        // Without a closing quote the opening one is an ordinary character and the comma separates
        // again, giving "'a" and "b".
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
        // isCommand is given trimmed text but parseCommand the raw line, so the "trimmed" row also
        // shows that parseCommand drops the leading spaces itself.
        QVERIFY(loader.isCommand(line.trimmed()));
        const auto parsed = loader.parseCommand(line);
        QCOMPARE(parsed.first, command);
        QCOMPARE(parsed.second, arguments);
    }

    void manyCommasParseWithoutRecursion()
    {
        FactoryPluginLoader loader;
        // The final comma adds no argument, hence 50000 and not 50001. A parser recursing once per
        // argument would go 50000 calls deep and could exhaust the stack.
        const QString text = QString(QStringLiteral("a,")).repeated(50000);
        QCOMPARE(loader.parseArguments(text).size(), 50000);
    }

    void temporaryPath()
    {
        const QString target = m_dir.filePath(QStringLiteral("copy.target"));
        QCOMPARE(FactoryPluginLoader::makeTemporaryPath(target), target + QStringLiteral(".temp"));
        // With ".temp" and ".temp0" both taken, the next free name is ".temp1": the bare suffix is
        // tried first, then numbers from 0.
        QVERIFY(writeFile(target + QStringLiteral(".temp"), "x"));
        QVERIFY(writeFile(target + QStringLiteral(".temp0"), "x"));
        QCOMPARE(FactoryPluginLoader::makeTemporaryPath(target), target + QStringLiteral(".temp1"));
    }
};

CORVANE_TEST_MAIN(TestLoaderFile)
#include "tst_loaderfile.moc"
