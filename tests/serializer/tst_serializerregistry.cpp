#include "corvane/lib/core/serializer/SerializerBuilder.h"
#include "corvane/lib/core/serializer/SerializerFactoryManager.h"

#include "TestMain.h"

#include <QBuffer>
#include <QFile>
#include <QPluginLoader>
#include <QTemporaryDir>

using Corvane::ISerializerFactory;
using Corvane::SerializerBuilder;
using Corvane::SerializerFactoryManager;

namespace {

bool install(const QString& source, const QString& directory, const QString& name)
{
    QDir().mkpath(directory);
    return QFile::copy(source, directory + QLatin1Char('/') + name);
}

QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestSerializerRegistry : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> m_dir;
    QString dir(const QString& name) const { return m_dir->path() + QLatin1Char('/') + name; }

private slots:
    void init() { m_dir.reset(new QTemporaryDir); }

    void versionCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("1.2 < 1.10") << "1.2" << "1.10" << -1;
        QTest::newRow("2 > 1.9.9") << "2" << "1.9.9" << 1;
        QTest::newRow("1.0.0 == 1") << "1.0.0" << "1" << 0;
        QTest::newRow("empty == 0.0") << "" << "0.0" << 0;
        QTest::newRow("empty parts dropped") << "1..2" << "1.2" << 0;
        QTest::newRow("non-number part is 0") << "1.x" << "1.0" << 0;
        QTest::newRow("1.9 < 1.10") << "1.9" << "1.10" << -1;
    }

    void versionCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(SerializerBuilder::versionCompare(a, b), result);
        QCOMPARE(SerializerBuilder::versionCompare(b, a), -result);
    }

    void selectVersions()
    {
        QCOMPARE(SerializerBuilder::selectNewerVersion("1.2", "1.10"), QStringLiteral("1.10"));
        QCOMPARE(SerializerBuilder::selectOlderVersion("1.2", "1.10"), QStringLiteral("1.2"));
        QCOMPARE(SerializerBuilder::selectNewerVersion("1.0", "1"), QStringLiteral("1.0"));
        QCOMPARE(SerializerBuilder::selectOlderVersion("1", "1.0"), QStringLiteral("1"));
        QCOMPARE(SerializerBuilder::libraryVersion(), QStringLiteral("1.0"));
    }

    void priorityOrderWhateverTheLoadOrder()
    {
        // Loaded in name order: a (5), b (10), c (5, loaded after a).
        QVERIFY(install(SER_P5, dir("p"), "a.so"));
        QVERIFY(install(SER_P10, dir("p"), "b.so"));
        QVERIFY(install(SER_P5B, dir("p"), "c.so"));
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("p"));
        const QList<ISerializerFactory*> list = registry.factories("tst");
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0)->priority(), 10);
        QCOMPARE(list.at(1)->newestFormatVersion("tst", "1.0"), QStringLiteral("1.0"));
        // Equal priorities keep their load order: a.so before c.so.
        QPluginLoader a(dir("p") + "/a.so");
        QPluginLoader c(dir("p") + "/c.so");
        QCOMPARE(list.at(1), qobject_cast<ISerializerFactory*>(a.instance()));
        QCOMPARE(list.at(2), qobject_cast<ISerializerFactory*>(c.instance()));
        // A device that is not a file still writes with an explicit format type.
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        QString payload = "x";
        QVERIFY(SerializerBuilder::write(&buffer, &payload, "tst", registry));
        QVERIFY(buffer.data().startsWith("TESTSER 2.0 ser_p10\n"));
        QCOMPARE(SerializerBuilder::formatTypeOf(&buffer), QString());
        QVERIFY(registry.factories("none").isEmpty());
    }

    void namesAndSuffixes()
    {
        QVERIFY(install(SER_P5, dir("n"), "a.so"));
        QVERIFY(install(SER_P10, dir("n"), "B.so"));
        QVERIFY(install(SER_TWO, dir("n"), "c.so.1"));
        QVERIFY(install(SER_TWO, dir("n"), "lib.x.so"));
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("n"));
        QCOMPARE(registry.factories("tst").size(), 2);
        QVERIFY(registry.factories("fib").isEmpty());
        QCOMPARE(registry.formatTypes(), QStringList{"tst"});
    }

    void twoFormatTypesAndUnload()
    {
        QVERIFY(install(SER_TWO, dir("t"), "two.so"));
        QVERIFY(install(SER_P5, dir("t"), "p5.so"));
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("t") + "/./");
        QCOMPARE(registry.pluginDirectories(), QStringList{QDir::cleanPath(dir("t"))});
        QCOMPARE(registry.formatTypes(), (QStringList{"fib", "tst"}));
        QCOMPARE(registry.factories("fib").size(), 1);
        QCOMPARE(registry.factories("tst").size(), 2);
        QCOMPARE(registry.formatTypes("Trace"), QStringList{"tst"});
        QCOMPARE(registry.formatTypes("FiberList"), (QStringList{"fib", "tst"}));

        QVERIFY(QFile::remove(dir("t") + "/two.so"));
        registry.refresh(dir("t"));
        QVERIFY(registry.factories("fib").isEmpty());
        QCOMPARE(registry.factories("tst").size(), 1);
        QCOMPARE(registry.formatTypes(), (QStringList{"fib", "tst"}));

        registry.removePluginDirectory(dir("t"));
        QVERIFY(registry.factories("tst").isEmpty());
        QVERIFY(registry.pluginDirectories().isEmpty());
    }

    void watcherLoadsAndUnloads()
    {
        QDir().mkpath(dir("w"));
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("w"));
        QVERIFY(registry.factories("tst").isEmpty());
        QVERIFY(install(SER_P5, dir("w"), "late.so"));
        QTRY_COMPARE(registry.factories("tst").size(), 1);
        QVERIFY(QFile::remove(dir("w") + "/late.so"));
        QTRY_VERIFY(registry.factories("tst").isEmpty());
        QVERIFY(install(SER_P5, dir("w"), "late.so"));
        QTRY_COMPARE(registry.factories("tst").size(), 1);
    }

    void badPluginsAreRefusedAndRetried()
    {
        QDir().mkpath(dir("bad"));
        QFile junk(dir("bad") + "/junk.so");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, '\x7f'));
        junk.close();
        QVERIFY(install(SER_NONE, dir("bad"), "other.so"));
        QVERIFY(install(SER_P5, dir("bad"), "good.so"));
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("bad"));
        QCOMPARE(registry.factories("tst").size(), 1);
        registry.refresh(); // tried again, still refused, nothing doubled
        QCOMPARE(registry.factories("tst").size(), 1);
    }

    void missingDirectoryIsIgnored()
    {
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("missing"));
        QVERIFY(registry.pluginDirectories().isEmpty());
    }

    void newestVersionAndWriteNewFile()
    {
        QVERIFY(install(SER_P5, dir("v"), "a.so"));
        QVERIFY(install(SER_P10, dir("v"), "b.so"));
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("v"));
        QCOMPARE(SerializerBuilder::newestFormatVersion("tst", registry), QStringLiteral("2.0"));
        QCOMPARE(SerializerBuilder::newestFormatVersion("nothing", registry), QString());

        const QString path = dir("new.tst");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QString payload = QStringLiteral("hello");
        QVERIFY(SerializerBuilder::write(&file, &payload, SerializerBuilder::formatTypeOf(&file), registry));
        file.close();
        QVERIFY(fileText(path).startsWith("TESTSER 2.0 ser_p10\n"));

        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QString read;
        QVERIFY(SerializerBuilder::read(&again, &read, registry));
        QCOMPARE(read, QStringLiteral("hello"));
    }

    void writeKeepsTheExistingFormat()
    {
        QVERIFY(install(SER_P5, dir("k"), "a.so"));
        QVERIFY(install(SER_P10, dir("k"), "b.so"));
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("k"));
        const QString path = dir("old.tst");
        QFile seed(path);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("TESTSER 1.0 someone\nold");
        seed.close();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QString payload = QStringLiteral("new");
        QVERIFY(SerializerBuilder::write(&file, &payload, "tst", registry));
        file.close();
        // The version found in the file is kept (the highest-priority factory writes it).
        QVERIFY(fileText(path).startsWith("TESTSER 1.0 ser_p10\n"));
    }

    void streamSkipsFactoriesWithoutDataStreams()
    {
        QVERIFY(install(SER_NODS, dir("s"), "nods.so"));
        QVERIFY(install(SER_P5, dir("s"), "p5.so"));
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("s"));
        QCOMPARE(registry.factories("tst").first()->priority(), 20);

        const QString path = dir("stream.tst");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QDataStream out(&file);
            QString payload = QStringLiteral("data");
            QVERIFY(SerializerBuilder::write(out, &payload, "tst", registry));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream in(&file);
        QString read;
        QVERIFY(SerializerBuilder::read(in, &read, registry));
        QCOMPARE(read, QStringLiteral("ser_p5:data"));
    }

    void unknownSuffixLeavesObjectAlone()
    {
        QVERIFY(install(SER_P5, dir("u"), "a.so"));
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("u"));
        const QString path = dir("file.xyz");
        QFile seed(path);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("TESTSER 1.0 x\npayload");
        seed.close();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString untouched = QStringLiteral("keep");
        QVERIFY(!SerializerBuilder::read(&file, &untouched, registry));
        QCOMPARE(untouched, QStringLiteral("keep"));
        QString* none = nullptr;
        QVERIFY(!SerializerBuilder::read(&file, none, registry));
        QVERIFY(!SerializerBuilder::read(static_cast<QIODevice*>(nullptr), &untouched, registry));
        QDataStream detached;
        QVERIFY(!SerializerBuilder::read(detached, &untouched, registry));
    }

    void unrecognisedDataIsNotRead()
    {
        QVERIFY(install(SER_P5, dir("r"), "a.so"));
        SerializerFactoryManager registry;
        registry.addPluginDirectory(dir("r"));
        const QString path = dir("junk.tst");
        QFile seed(path);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write("not a test file");
        seed.close();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString read = QStringLiteral("keep");
        QVERIFY(!SerializerBuilder::read(&file, &read, registry));
        QCOMPARE(read, QStringLiteral("keep"));
        QCOMPARE(file.pos(), qint64(0)); // the probe put the position back
    }
};

CORVANE_TEST_MAIN(TestSerializerRegistry)
#include "tst_serializerregistry.moc"
