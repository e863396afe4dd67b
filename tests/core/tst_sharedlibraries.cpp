// The framework libraries are shared: the program and every plug-in use one
// unit table, one logging storage and one set of meta-objects.

#include "probe/ProbeInterface.h"

#include "corvane/lib/core/ApplicationResources.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/Measurement.h"

#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using Corvane::Measurement;

namespace {

// Output of a binutils tool, or a null string when it cannot be run.
QString runTool(const QString& tool, const QStringList& arguments)
{
    // An empty path means the tool is not on PATH. Callers treat an empty result as a reason to
    // skip, so machines without binutils do not fail the tests.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return QString();
    QProcess process;
    process.start(program, arguments);
    // A start failure, a run longer than 30 seconds, a crash and a non-zero exit code all end in
    // the same null string, so partial output is never parsed.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// ELF file type: 3 is a shared object (ET_DYN); -1 when not an ELF file.
int elfType(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The file type sits in bytes 16 and 17, so 18 bytes are just enough.
    const QByteArray header = file.read(18);
    // The magic is written as two literals because E is a hex digit and would otherwise be read as
    // part of the \x7f escape.
    if (header.size() < 18 || !header.startsWith("\x7f" "ELF") || header.at(5) != 1) // little-endian only
        return -1;
    // The low byte comes first: bytes 03 00 give 3 | (0 << 8) = 3. The casts to quint8 keep a byte
    // above 127 from turning negative.
    return quint8(header.at(16)) | (quint8(header.at(17)) << 8);
}

// Takes the name between the brackets of each NEEDED entry, in readelf's order. The list is also
// empty when readelf could not run, so callers cannot tell that from a file without entries.
QStringList neededLibraries(const QString& fileName)
{
    QStringList needed;
    const QString dynamic = runTool(QStringLiteral("readelf"), {QStringLiteral("-d"), fileName});
    const QRegularExpression pattern(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
    auto it = pattern.globalMatch(dynamic);
    while (it.hasNext())
        needed << it.next().captured(1);
    return needed;
}

} // namespace

class TestSharedLibraries : public QObject
{
    Q_OBJECT

private:
    QPluginLoader m_loader;
    // Points into the plug-in's root object, which belongs to the plug-in loader; do not delete it
    // here.
    ProbeInterface* m_probe = nullptr;

private slots:
    void initTestCase()
    {
        m_loader.setFileName(QStringLiteral(PROBE_PLUGIN));
        // Set before load() so that it applies to this load. The plug-in then stays mapped, and
        // pointers to its code and static data remain valid.
        m_loader.setLoadHints(QLibrary::PreventUnloadHint);
        QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
        m_probe = qobject_cast<ProbeInterface*>(m_loader.instance());
        QVERIFY(m_probe);
    }

    void librariesAreSharedObjectsInTheTree_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("target");
        QTest::newRow("corvane") << "libcorvane.so" << CORVANE_LIBRARY;
        QTest::newRow("tessary") << "libtessary.so" << TESSARY_LIBRARY;
    }

    void librariesAreSharedObjectsInTheTree()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, target);
        const QString inTree = Corvane::Test::Environment::builtTree() + QStringLiteral("/usr/lib/") + fileName;
        QVERIFY2(QFileInfo::exists(inTree), qPrintable(inTree));
        // Canonical paths resolve symbolic links, so a link to the built library compares equal. A
        // missing file gives an empty path, which is why existence is checked first.
        QCOMPARE(QFileInfo(target).canonicalFilePath(), QFileInfo(inTree).canonicalFilePath());
        QCOMPARE(elfType(inTree), 3);
    }

    void programLinksTheSharedLibraries()
    {
        const QStringList needed = neededLibraries(QStringLiteral(PROGRAM));
        if (needed.isEmpty())
            QSKIP("readelf is not available to list the program's libraries");
        QVERIFY2(needed.contains(QStringLiteral("libcorvane.so")), qPrintable(needed.join(' ')));
        QVERIFY2(needed.contains(QStringLiteral("libtessary.so")), qPrintable(needed.join(' ')));
    }

    void pluginHasNoCopyOfTheFramework()
    {
        const QStringList needed = neededLibraries(QStringLiteral(PROBE_PLUGIN));
        if (needed.isEmpty())
            QSKIP("readelf is not available to list the plug-in's libraries");
        QVERIFY2(needed.contains(QStringLiteral("libcorvane.so")), qPrintable(needed.join(' ')));

        // -C demangles the names, so the patterns below can be plain C++ names.
        const QString symbols = runTool(QStringLiteral("nm"), {QStringLiteral("-C"), QStringLiteral(PROBE_PLUGIN)});
        if (symbols.isEmpty())
            QSKIP("nm is not available or the plug-in has no symbol table");
        QStringList defined;
        QStringList undefined;
        for (const QString& line : symbols.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // An imported symbol has no address, so its trimmed line starts with "U ". A defined
            // one starts with its address, and every other kind of line counts as defined here.
            const bool isUndefined = line.trimmed().startsWith(QLatin1String("U "));
            // Both lists are lvalues of one type, so the conditional picks the real list and
            // appends to it, not to a copy.
            if (line.contains(QLatin1String("Corvane::Measurement::")) || line.contains(QLatin1String("el::base::elStorage"))
                || line.contains(QLatin1String("el::base::Storage::Storage"))
                || line.contains(QLatin1String("Corvane::ApplicationResourcesObject::staticMetaObject")))
                (isUndefined ? undefined : defined) << line;
        }
        QVERIFY2(defined.isEmpty(), qPrintable(defined.join('\n')));
        // The plug-in uses them, so it must import them.
        QVERIFY2(undefined.size() >= 3, qPrintable(undefined.join('\n')));
    }

    void oneUnitTable()
    {
        QCOMPARE(m_probe->measurementInstance(), static_cast<const void*>(Measurement::instance()));

        // The instance the program uses is the one in the tree's libcorvane.so.
        QLibrary corvane(QStringLiteral(CORVANE_LIBRARY));
        // The dynamic loader maps a given file once per process. If the program already uses this
        // library, loading it again gives the same mapping with the same static data.
        QVERIFY2(corvane.load(), qPrintable(corvane.errorString()));
        using InstanceFunction = Measurement* (*)();
        // resolve() wants the mangled symbol, where each name follows its length: 7Corvane,
        // 11Measurement, 8instance. Moving or renaming the function, or giving it parameters,
        // changes this string.
        const auto instance = reinterpret_cast<InstanceFunction>(corvane.resolve("_ZN7Corvane11Measurement8instanceEv"));
        QVERIFY(instance);
        QCOMPARE(instance(), Measurement::instance());
    }

    void unitAddedInTheProgramIsSeenByThePlugin()
    {
        const QString text = QStringLiteral("3 probeunit");
        // The unit must be unknown first, or the second parse would prove nothing. It is not
        // removed afterwards, so no earlier test in this process may add it.
        QCOMPARE(m_probe->parseUnits(text), QString());
        Measurement::addUnits(QStringLiteral("probeunit"));
        QCOMPARE(m_probe->parseUnits(text), QStringLiteral("probeunit"));

        const int before = Measurement::defaultPrecision();
        // Adding 2 makes the new value differ from the old one: if it was 2, the plug-in must now
        // report 4.
        Measurement::setDefaultPrecision(before + 2);
        QCOMPARE(m_probe->defaultPrecision(), before + 2);
        Measurement::setDefaultPrecision(before);
    }

    void oneLoggingStorage()
    {
        QCOMPARE(m_probe->loggingStorage(), static_cast<const void*>(el::Helpers::storage().get()));
    }

    void oneMetaObject()
    {
        // The caller owns the object made by the plug-in; the scoped pointer deletes it even when
        // a check returns early.
        QScopedPointer<QObject> resources(m_probe->createResources());
        QVERIFY(resources);
        // qobject_cast compares meta-object addresses, not class names, so a second copy of this
        // meta-object would make casts across the plug-in boundary fail.
        QCOMPARE(resources->metaObject(), &Corvane::ApplicationResourcesObject::staticMetaObject);
        QVERIFY(qobject_cast<Corvane::ApplicationResourcesObject*>(resources.data()));
    }
};

CORVANE_TEST_MAIN(TestSharedLibraries)
#include "tst_sharedlibraries.moc"
