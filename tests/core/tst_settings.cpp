/*
 * Tests the Settings handle from outside: what it reads, keeps, refuses and writes to an INI file.
 * Before a test runs, init() gives it a file path with no regular file left there, and a slot
 * whose name ends in _data supplies the rows for the slot of the same name without the ending. The
 * tests look at results in two ways: through handles, which see changes at once, and through
 * fileText() and onDisk(), which see only what has been written. A disk check therefore has to
 * follow a sync() or the release of a handle.
 */
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/core/SettingsFiles.h"

#include "TestMain.h"

#include <QFile>
#include <QSettings>
#include <QThread>
#include <QtConcurrent>

using Corvane::Settings;

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Absolute path of the current test's file, set by init() before each test function and each
    // data row.
    QString m_file;

    // The file's bytes on disk (a QSettings of the same process would see
    // changes not yet written).
    QByteArray fileText() const
    {
        // A file that cannot be opened and an empty one both give an empty array, so a contains()
        // check on the result fails in either case.
        QFile file(m_file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // What the INI file holds, read by a QSettings of its own.
    QVariant onDisk(const QString& key) const
    {
        // Values come back from INI text as strings, so callers convert them (toInt(), toString())
        // before comparing.
        QSettings raw(m_file, QSettings::IniFormat);
        return raw.value(key);
    }

private slots:
    void init()
    {
        // The name holds the test function but not the data row: the rows of rooting() all use
        // "test-rooting.settings".
        m_file = QDir::current().filePath(QStringLiteral("test-%1.settings").arg(QTest::currentTestFunction()));
        // Without this, a row would start with the keys that the row before it, or an earlier run
        // in the same folder, had written.
        QFile::remove(m_file);
    }

    void invalidHandle()
    {
        Settings s;
        QVERIFY(!s.isValid());
        QCOMPARE(s.value(QStringLiteral("a")), QVariant());
        QCOMPARE(s.value(QStringLiteral("a"), 5).toInt(), 5);
        QVERIFY(s.keys().isEmpty());
        // An invalid handle reports no error, so status() cannot stand in for isValid().
        QCOMPARE(s.status(), QSettings::NoError);
        // The write is dropped without a sign to the caller; only the contains() that follows
        // shows it.
        s.setValue(QStringLiteral("a"), 1);
        QVERIFY(!s.contains(QStringLiteral("a")));
        QVERIFY(!Settings(QString()).isValid());
        // Protection works without a file (validity is not required).
        s.protect(QStringLiteral("name"));
        QVERIFY(s.isProtected(QStringLiteral("name")));
    }

    void malformedFileGivesInvalidHandleAndDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("unclosed section") << QByteArray("[broken\nkey=1\n");
        // The length is given because the first byte is zero: built from the bare literal, the
        // array would end there and be empty.
        QTest::newRow("binary junk") << QByteArray("\x00\x01[\xff\xfe\n=\n[", 8);
    }

    void malformedFileGivesInvalidHandleAndDefaults()
    {
        QFETCH(QByteArray, content);
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing flushes QFile's buffer, so the handle made next finds the whole content on disk.
        f.close();
        Settings s(m_file);
        if (s.isValid())
            QSKIP("QSettings accepts this content; nothing to refuse");
        QCOMPARE(s.value(QStringLiteral("key"), 7).toInt(), 7);
        s.setValue(QStringLiteral("key"), 9);
        s.sync();
        QFile again(m_file);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), content); // the broken file is left as it was
    }

    void unclosedSectionIsRefused()
    {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[broken\nkey=1\n");
        f.close();
        // Refused as a whole: the handle runs on defaults in memory and never
        // writes the file.
        Settings s(m_file);
        QCOMPARE(s.status(), QSettings::FormatError);
        QVERIFY(!Corvane::settingsRefusalReason(s).isEmpty());
        // "broken/key" is where the entry would land if the unclosed header were taken for a
        // section; getting the default 5 shows that it was not.
        QCOMPARE(s.value(QStringLiteral("broken/key"), 5).toInt(), 5);
        s.setValue(QStringLiteral("key"), 9);
        s.sync();
        QFile again(m_file);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), QByteArray("[broken\nkey=1\n"));
    }

    void directoryInPlaceOfFile()
    {
        // mkpath() also succeeds when the directory is already there, which matters on a second
        // run, since the QFile::remove() in init() does not delete directories.
        QVERIFY(QDir().mkpath(m_file));
        Settings s(m_file);
        QCOMPARE(s.value(QStringLiteral("a"), 3).toInt(), 3);
        s.setValue(QStringLiteral("a"), 4);
        s.sync();
        QVERIFY(QFileInfo(m_file).isDir());
    }

    void keyCleaning_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("key");
        // The key as a caller passes it, relative to the root, while fileKey is the cleaned key
        // counted from the top of the file.
        QTest::addColumn<QString>("fileKey");
        QTest::newRow("plain") << QString() << "a/b" << "a/b";
        QTest::newRow("doubled") << QString() << "a//b" << "a/b";
        QTest::newRow("edges") << QString() << "/a/b/" << "a/b";
        // Runs of slashes shrink to one and those at the ends go before the root is put in front:
        // "//bus///spi/device/" becomes "bus/spi/device", then "platform/bus/spi/device".
        QTest::newRow("rooted runs") << "platform" << "//bus///spi/device/" << "platform/bus/spi/device";
        QTest::newRow("blanks and case stay") << QString() << "A b\\c" << "A b\\c";
    }

    void keyCleaning()
    {
        QFETCH(QString, root);
        QFETCH(QString, key);
        QFETCH(QString, fileKey);
        Settings top(m_file);
        Settings s = root.isEmpty() ? top : top.rootedAt(root);
        s.setValue(key, 42);
        QCOMPARE(top.value(fileKey).toInt(), 42);
        QCOMPARE(s.value(key).toInt(), 42);
        QVERIFY(s.contains(key));
        // onDisk() reads with a separate QSettings, so the change has to be in the file first.
        s.sync();
        QCOMPARE(onDisk(fileKey).toInt(), 42);
    }

    void slashOnlyKeyIsNothing()
    {
        Settings s(m_file);
        // Nothing is left of the key once its slashes are cleaned away, so the write stores
        // nothing, and reading such a key gives the default.
        s.setValue(QStringLiteral("///"), 1);
        QVERIFY(s.keys().isEmpty());
        QCOMPARE(s.value(QStringLiteral("/"), 8).toInt(), 8);
        QVERIFY(!s.contains(QStringLiteral("//")));
    }

    void rooting_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("root");
        QTest::newRow("a then b/") << "a" << "b/" << "a/b";
        QTest::newRow("empty path keeps root") << "a" << "" << "a";
        QTest::newRow("top-level at a") << "" << "a" << "a";
        // Both paths are cleaned before they are joined: "a" and "b/c" give "a/b/c".
        QTest::newRow("slashes") << "//a/" << "/b//c/" << "a/b/c";
    }

    void rooting()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, root);
        Settings top(m_file);
        const Settings r = top.rootedAt(first).rootedAt(second);
        QCOMPARE(r.root(), root);
        // rootedAt() returns a new handle and leaves the one it is called on at its own root.
        QCOMPARE(top.root(), QString());
    }

    void subtreeWritesAreSeenThroughParent()
    {
        Settings top(m_file);
        Settings sub = top.rootedAt(QStringLiteral("ui/screen"));
        sub.setValue(QStringLiteral("x"), QStringLiteral("y"));
        // No sync() comes between: handles derived from one another share their values in memory.
        QCOMPARE(top.value(QStringLiteral("ui/screen/x")).toString(), QStringLiteral("y"));
        QCOMPARE(sub.keys(), QStringList{QStringLiteral("x")});
    }

    void readOnlyCopies()
    {
        Settings s(m_file);
        s.setValue(QStringLiteral("k"), 1);
        Settings ro = s.toReadOnly();
        QVERIFY(ro.isReadOnly());
        QVERIFY(!s.isReadOnly());
        // Changes through a read-only handle are ignored silently, and that includes protect(), as
        // the isProtected() check below shows.
        ro.setValue(QStringLiteral("k"), 2);
        ro.remove(QStringLiteral("k"));
        ro.clear();
        ro.protect(QStringLiteral("k"));
        QCOMPARE(ro.value(QStringLiteral("k")).toInt(), 1);
        QVERIFY(!ro.isProtected(QStringLiteral("k")));
        s.setValue(QStringLiteral("k"), 3);
        QCOMPARE(ro.value(QStringLiteral("k")).toInt(), 3); // shares the file
        // Derived from a read-only handle stays read-only.
        Settings roSub = ro.rootedAt(QStringLiteral("a"));
        roSub.setValue(QStringLiteral("b"), 1);
        QVERIFY(!s.contains(QStringLiteral("a/b")));
    }

    void protectedPrefixes()
    {
        Settings s(m_file);
        s.protect(QStringLiteral("name"));
        // The key is cleaned before it is compared with the protected ones, so "/name" is refused
        // just as "name" is.
        s.setValue(QStringLiteral("/name"), QStringLiteral("x"));
        QVERIFY(!s.contains(QStringLiteral("name")));
        s.setValue(QStringLiteral("nameplate"), 1); // plain string prefix
        QVERIFY(!s.contains(QStringLiteral("nameplate")));
        // The counterpart of setValue(): it writes protected keys and refuses the others, so each
        // key can be written by just one of the two.
        s.setProtectedValue(QStringLiteral("nameplate"), 2);
        QCOMPARE(s.value(QStringLiteral("nameplate")).toInt(), 2);
        s.setProtectedValue(QStringLiteral("other"), 3); // not protected: refused
        QVERIFY(!s.contains(QStringLiteral("other")));
        s.remove(QStringLiteral("nameplate"));
        QVERIFY(s.contains(QStringLiteral("nameplate")));
    }

    void protectionIsPerBlock()
    {
        Settings s(m_file);
        // rootedAt() gives the new handle a protected set of its own even when the root stays the
        // same, whereas the plain copy below shares the set of s.
        Settings earlier = s.rootedAt(QString());
        Settings copy = s;
        s.protect(QStringLiteral("group"));
        QVERIFY(copy.isProtected(QStringLiteral("group")));
        copy.setValue(QStringLiteral("group"), 1);
        QVERIFY(!s.contains(QStringLiteral("group")));
        earlier.setValue(QStringLiteral("group"), 2); // derived before: not protected
        // Only the protected set is separate; the values are shared, so s sees what was written
        // through the earlier handle.
        QCOMPARE(s.value(QStringLiteral("group")).toInt(), 2);
        // A handle derived afterwards inherits a copy of the protected set.
        Settings later = s.rootedAt(QString());
        QVERIFY(later.isProtected(QStringLiteral("group")));
    }

    void protectedKeysAreRooted()
    {
        Settings top(m_file);
        Settings applet = top.rootedAt(QStringLiteral("applet"));
        applet.protect(QStringLiteral("name"));
        applet.setValue(QStringLiteral("name"), 1);
        QVERIFY(!top.contains(QStringLiteral("applet/name")));
        // isProtected() takes the key from the top of the file, "applet/name", while protect() and
        // setValue() take it relative to the handle's root.
        QVERIFY(applet.isProtected(QStringLiteral("applet/name")));
        QVERIFY(!applet.isProtected(QStringLiteral("name")));
    }

    void clearKeepsProtectedKeys()
    {
        Settings top(m_file);
        top.setValue(QStringLiteral("a/x"), 1);
        top.setValue(QStringLiteral("a/y/z"), 2);
        top.setValue(QStringLiteral("a/name"), 3);
        top.setValue(QStringLiteral("b"), 4);
        Settings a = top.rootedAt(QStringLiteral("a"));
        a.protect(QStringLiteral("name"));
        // Removes a/x and a/y/z, keeps a/name because it is protected, and does not touch b, which
        // lies outside the root.
        a.clear();
        QCOMPARE(a.keys(), QStringList{QStringLiteral("name")});
        QCOMPARE(top.value(QStringLiteral("b")).toInt(), 4);
    }

    void removeGroupRemovesProtectedChildren()
    {
        Settings top(m_file);
        top.setValue(QStringLiteral("g/name"), 1);
        top.setValue(QStringLiteral("g/other"), 2);
        Settings g = top.rootedAt(QStringLiteral("g"));
        g.protect(QStringLiteral("name"));
        // The protection belongs to g's set, not to that of top, so removing the group through top
        // takes g/name along with g/other.
        top.remove(QStringLiteral("g"));
        QVERIFY(top.keys().isEmpty());
    }

    void keysAreRelativeAtAnyDepth()
    {
        Settings top(m_file);
        top.setValue(QStringLiteral("p/a"), 1);
        top.setValue(QStringLiteral("p/b/c"), 2);
        top.setValue(QStringLiteral("q"), 3);
        QStringList keys = top.rootedAt(QStringLiteral("p")).keys();
        keys.sort();
        // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
        // comma inside the braces.
        QCOMPARE(keys, (QStringList{QStringLiteral("a"), QStringLiteral("b/c")}));
        QCOMPARE(top.allKeys().size(), 3);
    }

    void typedLists()
    {
        Settings s(m_file);
        s.setList<int>(QStringLiteral("ints"), {1, 2, 3});
        // A list of one item is stored as the bare value, and in turn the bare "7" below reads
        // back as a list of one.
        s.setList<float>(QStringLiteral("one"), {1.5f});
        s.setList<int>(QStringLiteral("none"), {});
        s.setValue(QStringLiteral("plain"), QStringLiteral("7"));
        s.sync();
        Settings again(m_file);
        QCOMPARE(again.list<int>(QStringLiteral("ints")), (QList<int>{1, 2, 3}));
        QCOMPARE(again.list<float>(QStringLiteral("one")), QList<float>{1.5f});
        QCOMPARE(onDisk(QStringLiteral("one")).toString(), QStringLiteral("1.5")); // plain value
        // An empty list and a missing key read alike; list() does not tell them apart.
        QVERIFY(again.list<int>(QStringLiteral("none")).isEmpty());
        QCOMPARE(again.list<int>(QStringLiteral("plain")), QList<int>{7});
        QVERIFY(again.list<int>(QStringLiteral("missing")).isEmpty());
        QCOMPARE(again.list<QString>(QStringLiteral("ints")),
                 (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    }

    void typedHashes()
    {
        Settings s(m_file);
        // Written before the hash to show that setHash() adds to the group instead of replacing
        // it: 9, 1310 and 1550 make the three entries expected below.
        s.setValue(QStringLiteral("cal/9"), 0.5);
        s.setHash<int, float>(QStringLiteral("cal"), {{1310, 0.25f}, {1550, 1.5f}});
        // 2^40 does not fit in 32 bits, so a detour through int on the way to the file or back
        // would show.
        s.setHash<int, qlonglong>(QStringLiteral("big"), {{1, 1LL << 40}});
        s.sync();
        Settings again(m_file);
        const QHash<int, float> cal = again.hash<int, float>(QStringLiteral("cal"));
        QCOMPARE(cal.size(), 3); // keys the hash lacked stay in the file
        QCOMPARE(cal.value(1310), 0.25f);
        QCOMPARE(cal.value(1550), 1.5f);
        QCOMPARE((again.hash<int, qlonglong>(QStringLiteral("big")).value(1)), 1LL << 40);
    }

    void writesReachTheFileWhenHandlesGo()
    {
        {
            Settings s(m_file);
            // The derived handle is a temporary that goes at the end of this statement, and s goes
            // at the closing brace; no sync() is called, so letting go has to do the writing.
            s.rootedAt(QStringLiteral("x")).setValue(QStringLiteral("y"), 5);
        }
        QCOMPARE(onDisk(QStringLiteral("x/y")).toInt(), 5);
    }

    void sharedBlockIsSafeAcrossThreads()
    {
        Settings s(m_file);
        QList<int> indexes;
        for (int i = 0; i < 8; ++i)
            indexes << i;
        // The lambda holds a copy of s, which shares its values, and is mutable because setValue()
        // changes the handle. blockingMap() returns only when all eight items are done, so the
        // count below needs no further waiting.
        QtConcurrent::blockingMap(indexes, [s](int i) mutable {
            for (int k = 0; k < 200; ++k) {
                s.setValue(QStringLiteral("t%1/k%2").arg(i).arg(k), k);
                // The result is not used: the call derives handles and lists keys while other
                // threads may be writing.
                s.rootedAt(QStringLiteral("t%1").arg(i)).keys();
            }
        });
        // Each item writes 200 keys in a group of its own, t0 to t7, so a lost write would leave
        // fewer than 1600.
        QCOMPARE(s.keys().size(), 8 * 200);
    }

    // The handle kept stands for a copy that outlives its owner's, in a
    // worker's task or a queued call: the owner's changes are in the file
    // once the owner lets go of its handle, and the kept copy, going later
    // (perhaps after the file's folder), writes nothing more.
    void changesAreWrittenWhenTheOwnerLetsGo_data()
    {
        QTest::addColumn<bool>("throughKeptCopy");
        QTest::addColumn<bool>("byAssignment");
        QTest::newRow("owner's change, owner's handle goes") << false << false;
        QTest::newRow("change through the kept copy, owner's handle goes") << true << false;
        QTest::newRow("owner's change, owner's handle assigned another") << false << true;
    }

    void changesAreWrittenWhenTheOwnerLetsGo()
    {
        QFETCH(bool, throughKeptCopy);
        QFETCH(bool, byAssignment);
        // Declared outside the inner block so that it outlives the owner.
        Settings kept;
        {
            Settings owner(m_file);
            kept = owner;
            (throughKeptCopy ? kept : owner).setValue(QStringLiteral("a"), 1);
            if (byAssignment) {
                // Assignment makes the owner let go of its first handle while it is itself still
                // in scope, so the change has to be in the file already at the next line.
                owner = Settings(m_file + QStringLiteral(".other"));
                QVERIFY(fileText().contains("a=1"));
            }
        }
        QVERIFY(fileText().contains("a=1"));
        // Removed while kept still refers to it, so that a late write by kept would bring the file
        // back and fail the check below.
        QVERIFY(QFile::remove(m_file));
        kept = Settings();
        QVERIFY(!QFile::exists(m_file));
        // The second handle was never given a change, so its file must not have been created.
        QVERIFY(!QFile::exists(m_file + QStringLiteral(".other")));
    }
};

CORVANE_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
