// Every folder of the libraries is a floor: a file includes only its own
// floor's folder and the floors below it, and never a stand-in. The table
// below is the whole rule; a new folder is one line in it.

#include "TestMain.h"

#include <QDirIterator>
#include <QRegularExpression>

namespace {

struct Floor
{
    const char* folder; // repository-relative prefix, longest match wins
    int level;
};

// Lowest first. Folders on one level are siblings and do not include each
// other.
const Floor floors[] = {
    {"corvane/lib/core", 0},
    {"corvane/lib/trace", 1},
    {"corvane/lib/hal", 1},
    {"corvane/lib/trend", 1},
    {"corvane/lib/video", 1},
    {"corvane/lib/device", 2},
    {"corvane/lib/applet", 3},
    {"corvane/lib/platform", 3},
    {"corvane/lib/application", 4},
    {"corvane/lib/ui", 5},
    {"tessary/lib", 6},
    {"tessary/app", 7},
    {"tessary/plugins", 7},
};

// No entry of the floor table covers this prefix, so floorOf() gives null for such a path and both
// resolve() and violations() have to test for it by name.
const QString standIns = QStringLiteral("stand-ins/");

// Gives null for a path in no listed folder. The result points into the table itself, so two files
// of one floor get the same pointer and violations() can compare pointers.
const Floor* floorOf(const QString& path)
{
    const Floor* found = nullptr;
    for (const Floor& floor : floors) {
        // The added slash keeps a folder from matching a longer name that starts the same way:
        // "corvane/lib/core" must not claim "corvane/lib/corex/A.h".
        const QString prefix = QLatin1String(floor.folder) + QLatin1Char('/');
        // The length test counts only when one listed folder lies inside another; then the inner
        // one wins wherever it stands in the table.
        if (path.startsWith(prefix) && (!found || qstrlen(floor.folder) > qstrlen(found->folder)))
            found = &floor;
    }
    return found;
}

// Resolves an include as the compiler would for this tree: paths from the
// repository root, else relative to the including file. Returns an empty
// string for includes outside the tree (Qt, the system, generated files that
// belong to no floor).
QString resolve(const QDir& root, const QString& file, const QString& include)
{
    // Paths from the root are not checked for existence, so an include of a missing file is still
    // judged by its folder. cleanPath() folds any ".." first, or "corvane/lib/core/../applet/A.h"
    // would count as core.
    if (include.startsWith(QLatin1String("corvane/")) || include.startsWith(QLatin1String("tessary/"))
        || include.startsWith(standIns))
        return QDir::cleanPath(include);
    // For "../device/AbstractDevice.h" in corvane/lib/trace/Bad.cpp this gives
    // "corvane/lib/device/AbstractDevice.h".
    const QString relative = QDir::cleanPath(QFileInfo(file).path() + QLatin1Char('/') + include);
    // A leading "../" means the path left the root. The existence test drops names such as
    // QObject, which would otherwise pass for a file in the includer's own folder.
    if (!relative.startsWith(QLatin1String("../")) && QFileInfo::exists(root.filePath(relative)))
        return relative;
    return QString();
}

// Lists every include that climbs above its file's floor, reaches a sibling
// folder of the same floor, or reaches a stand-in, as "file:line: include".
QStringList violations(const QString& rootPath)
{
    const QDir root(rootPath);
    // Allows blanks before and after the hash and takes both quotes and angle brackets. A line
    // that starts with // does not match.
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"));
    QStringList found;
    for (const char* top : {"corvane", "tessary"}) {
        QDirIterator it(root.filePath(QLatin1String(top)), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = root.relativeFilePath(it.next());
            const Floor* own = floorOf(file);
            // A file directly under corvane/, for example, has no floor and so no rule to break.
            if (!own)
                continue;
            QFile source(root.filePath(file));
            // An unreadable file is reported as a finding; skipping it would let the tree pass
            // unchecked.
            if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
                found << file + QStringLiteral(": cannot be read");
                continue;
            }
            int lineNumber = 0;
            while (!source.atEnd()) {
                const QString line = QString::fromUtf8(source.readLine());
                ++lineNumber;
                const QRegularExpressionMatch match = includeLine.match(line);
                if (!match.hasMatch())
                    continue;
                const QString target = resolve(root, file, match.captured(1));
                if (target.isEmpty())
                    continue;
                const Floor* reached = floorOf(target);
                const bool bad = target.startsWith(standIns)
                    || (reached && reached != own
                        && (reached->level > own->level
                            || (reached->level == own->level && qstrcmp(reached->folder, own->folder) != 0)));
                if (bad)
                    found << QStringLiteral("%1:%2: %3").arg(file).arg(lineNumber).arg(match.captured(1));
            }
        }
    }
    return found;
}

// A failed QVERIFY here returns from this helper only: the failure is recorded, but the calling
// test goes on. The file is closed when the function ends, so its text is on disk before a scan.
void writeFile(const QDir& root, const QString& path, const QByteArray& text)
{
    QVERIFY(root.mkpath(QFileInfo(path).path()));
    QFile file(root.filePath(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void sourceTreeKeepsItsFloors()
    {
        const QString source = qEnvironmentVariable("CORVANE_SOURCE_DIR");
        if (source.isEmpty())
            QSKIP("CORVANE_SOURCE_DIR is not set: run through CTest");
        // With a wrong directory the scan would find no files and report no violations, so a known
        // header has to be there first.
        QVERIFY(QFileInfo::exists(source + QStringLiteral("/corvane/lib/core/Settings.h")));
        const QStringList found = violations(source);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    void plantedIncludesAreNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("core reaches applet") << "corvane/lib/core/Bad.h"
            << QByteArray("#pragma once\n\n#include \"corvane/lib/applet/AbstractApplet.h\"\n")
            << "corvane/lib/core/Bad.h:3: corvane/lib/applet/AbstractApplet.h";
        // The expected text holds the include as written, not the path it resolves to.
        QTest::newRow("relative climb") << "corvane/lib/trace/Bad.cpp"
            << QByteArray("#include \"../device/AbstractDevice.h\"\n")
            << "corvane/lib/trace/Bad.cpp:1: ../device/AbstractDevice.h";
        QTest::newRow("sibling on one floor") << "corvane/lib/platform/Bad.h"
            << QByteArray("#include <QObject>\n#include \"corvane/lib/applet/AbstractApplet.h\"\n")
            << "corvane/lib/platform/Bad.h:2: corvane/lib/applet/AbstractApplet.h";
        // The simulated header is not created in the temporary tree; the prefix alone condemns it.
        QTest::newRow("stand-in") << "tessary/app/Bad.cpp"
            << QByteArray("#include \"stand-ins/sim/SimulatedSpi.h\"\n")
            << "tessary/app/Bad.cpp:1: stand-ins/sim/SimulatedSpi.h";
        // The blanks around the hash check the pattern's tolerance. Main.h does not exist here
        // either, which a path from the root does not need.
        QTest::newRow("library reaches program") << "tessary/lib/Bad.h"
            << QByteArray("  #  include \"tessary/app/Main.h\"\n")
            << "tessary/lib/Bad.h:1: tessary/app/Main.h";
    }

    void plantedIncludesAreNamed()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QDir root(tree.path());
        // Targets of the includes exist, as they would in the real tree.
        writeFile(root, "corvane/lib/applet/AbstractApplet.h", "#include \"corvane/lib/core/Settings.h\"\n");
        // The "relative climb" row depends on this file: a relative include whose target is
        // missing resolves to nothing and would go unreported.
        writeFile(root, "corvane/lib/device/AbstractDevice.h", "#include \"corvane/lib/trace/Trace.h\"\n");
        writeFile(root, "corvane/lib/trace/Trace.h", "#include \"corvane/lib/core/Log.h\"\n");
        writeFile(root, "corvane/lib/core/Settings.h", "#include <QString>\n");
        writeFile(root, "corvane/lib/core/Log.h", "#include \"Settings.h\"\n");
        // The tree has to pass before the bad file is planted, so that the one finding below can
        // come only from that file.
        QVERIFY2(violations(tree.path()).isEmpty(), qPrintable(violations(tree.path()).join('\n')));

        writeFile(root, file, text);
        QCOMPARE(violations(tree.path()), QStringList{expected});
    }

    void downwardIncludesPass()
    {
        QTemporaryDir tree;
        QVERIFY(tree.isValid());
        const QDir root(tree.path());
        writeFile(root, "corvane/lib/core/Settings.h", "#include <QString>\n");
        // The subfolder has no entry of its own and takes the floor of corvane/lib/core through
        // the prefix match.
        writeFile(root, "corvane/lib/core/plugin/Loader.h", "#include \"corvane/lib/core/Settings.h\"\n");
        writeFile(root, "corvane/lib/application/App.h",
                  "#include \"corvane/lib/platform/P.h\"\n#include \"corvane/lib/applet/A.h\"\n");
        writeFile(root, "corvane/lib/platform/P.h", "#include \"corvane/lib/hal/Bus.h\"\n#include \"corvane/lib/device/D.h\"\n");
        writeFile(root, "tessary/plugins/x/F.cpp", "#include \"tessary/lib/T.h\"\n#include \"corvane/lib/ui/U.h\"\n");
        QCOMPARE(violations(tree.path()), QStringList());
    }
};

CORVANE_TEST_MAIN(TestLayers)
#include "tst_layers.moc"
