// The storage place model over a temporary place directory.

#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"

#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

using Corvane::FileSystemPlace;
using Corvane::FileSystemPlaceListModel;

namespace {

// Reads the display role of the top-level rows in row order, so comparing the result checks both
// the names and the sorting.
QStringList names(const FileSystemPlaceListModel& model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.index(row, 0).data().toString());
    return result;
}

// Ignores the file it is asked about and paints solid red, so a single pixel tells whether the
// model used this provider.
class MarkingIconProvider : public QFileIconProvider
{
public:
    QIcon icon(const QFileInfo&) const override
    {
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    }
};

} // namespace

// Qt Test runs init() and cleanup() around each test function, so every test starts with an empty
// directory and a model that has not been given one yet.
class TestFileSystemPlaceListModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Replacing the previous QTemporaryDir also deletes its directory from disk; cleanup()
        // leaves that to this line.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_model.reset(new FileSystemPlaceListModel);
        // Checks the model's consistency whenever it signals a change, and reports a violation as
        // a failure of the running test.
        m_tester.reset(new QAbstractItemModelTester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest));
    }
    void cleanup()
    {
        // The tester watches the model without owning it, so it goes first.
        m_tester.reset();
        m_model.reset();
    }

    void subdirectoriesArePlaces()
    {
        QDir root(m_dir->path());
        for (const char* name : {"mmc", "test", "usb", "card.1"})
            QVERIFY(root.mkdir(QLatin1String(name)));
        QFile plain(root.filePath(QStringLiteral("notes.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        m_model->setPlaceDirectory(m_dir->path());
        // Names run in descending order, not in order of creation. "card.1" is shown as "card",
        // and the plain file gets no row.
        QCOMPARE(names(*m_model), (QStringList{"usb", "test", "mmc", "card"}));
        QCOMPARE(m_model->urlAt(m_model->index(0, 0)), QUrl::fromLocalFile(root.filePath(QStringLiteral("usb"))));
        QCOMPARE(m_model->index(2, 0).data(Qt::EditRole).toUrl(), QUrl::fromLocalFile(root.filePath(QStringLiteral("mmc"))));
        QCOMPARE(m_model->indexOf(QStringLiteral("test")).row(), 1);
        QCOMPARE(m_model->indexOf(QUrl::fromLocalFile(root.filePath(QStringLiteral("mmc")))).row(), 2);
        // This place has the URL of row 2 but no name, and is not found. With the name "x" the
        // same URL finds row 2, so a name has to be there but need not match.
        const FileSystemPlace unnamed(QString(), QUrl::fromLocalFile(root.filePath(QStringLiteral("mmc"))));
        QVERIFY(!m_model->indexOf(unnamed).isValid());
        QCOMPARE(m_model->indexOf(FileSystemPlace(QStringLiteral("x"), QUrl::fromLocalFile(root.filePath(QStringLiteral("mmc"))))).row(), 2);

        // Renaming keeps the row where it is.
        QVERIFY(m_model->setData(m_model->index(2, 0), QStringLiteral("zzz"), Qt::DisplayRole));
        // In descending order "zzz" would move to row 0; it stays in row 2.
        QCOMPARE(m_model->nameAt(m_model->index(2, 0)), QStringLiteral("zzz"));
    }

    void inaccessibleDirectoryIsNoPlace()
    {
        // Root bypasses the permission bits, so the locked directory would be listed as well.
        if (::geteuid() == 0)
            QSKIP("runs as root: every directory is readable and writable");
        QDir root(m_dir->path());
        QVERIFY(root.mkdir(QStringLiteral("locked")));
        QVERIFY(root.mkdir(QStringLiteral("open")));
        // Execute permission alone lets the owner enter the directory but neither list nor write
        // it. It is set before the model reads the parent directory.
        QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("locked")), QFileDevice::ExeOwner));
        m_model->setPlaceDirectory(m_dir->path());
        QCOMPARE(names(*m_model), QStringList{QStringLiteral("open")});
        // Gives the owner full access again so that the temporary tree can be removed.
        QFile::setPermissions(root.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void watcherFollowsTheDirectory()
    {
        QDir root(m_dir->path());
        for (const char* name : {"a", "c", "e"})
            QVERIFY(root.mkdir(QLatin1String(name)));
        m_model->setPlaceDirectory(m_dir->path());
        QCOMPARE(names(*m_model), (QStringList{"e", "c", "a"}));

        // The spies start after the first fill and so count only what the watcher causes.
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        QVERIFY(root.rmdir(QStringLiteral("c")));
        // wait() runs the event loop, which the change notification needs in order to arrive.
        QVERIFY(removed.wait(5000));
        QCOMPARE(removed.count(), 1);
        // Arguments 1 and 2 are the first and last row removed: "c" was row 1 of e, c, a.
        QCOMPARE(removed.first().at(1).toInt(), 1);
        QCOMPARE(removed.first().at(2).toInt(), 1);
        QCOMPARE(names(*m_model), (QStringList{"e", "a"}));

        QVERIFY(root.mkdir(QStringLiteral("b")));
        QVERIFY(inserted.wait(5000));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 1);
        QCOMPARE(names(*m_model), (QStringList{"e", "b", "a"}));
        // Still one removal, so "b" was inserted between the rows without rebuilding them.
        QCOMPARE(removed.count(), 1);
    }

    void missingDirectoryEmptiesTheModel()
    {
        QDir root(m_dir->path());
        QVERIFY(root.mkdir(QStringLiteral("usb")));
        m_model->setPlaceDirectory(m_dir->path());
        QCOMPARE(m_model->rowCount(), 1);
        const QString missing = root.filePath(QStringLiteral("nothing"));
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        m_model->setPlaceDirectory(missing);
        QCOMPARE(m_model->rowCount(), 0);
        QCOMPARE(reset.count(), 1);
        // Setting the same path again causes no second reset, even though the directory does not
        // exist.
        m_model->setPlaceDirectory(missing);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(m_model->placeDirectory(), missing);
    }

    void insertPlaceChecks()
    {
        QDir root(m_dir->path());
        QVERIFY(root.mkdir(QStringLiteral("x")));
        const QUrl url = QUrl::fromLocalFile(root.filePath(QStringLiteral("x")));
        // Refused: the URL is not a local file. The next one is local, but "y" was never created.
        QVERIFY(!m_model->insertPlace(FileSystemPlace(QStringLiteral("ftp"), QUrl(QStringLiteral("ftp://host/x")))));
        QVERIFY(!m_model->insertPlace(FileSystemPlace(QStringLiteral("gone"), QUrl::fromLocalFile(root.filePath(QStringLiteral("y"))))));
        QVERIFY(m_model->insertPlace(FileSystemPlace(QStringLiteral("same"), url)));
        // Duplicates are accepted, so an equal place adds a second row.
        QVERIFY(m_model->insertPlace(FileSystemPlace(QStringLiteral("same"), url)));
        QCOMPARE(m_model->rowCount(), 2);
        QVERIFY(m_model->containsFilePath(root.filePath(QStringLiteral("x"))));
    }

    void iconProvider()
    {
        QDir root(m_dir->path());
        QVERIFY(root.mkdir(QStringLiteral("x")));
        m_model->setPlaceDirectory(m_dir->path());
        MarkingIconProvider marking;
        m_model->setIconProvider(&marking);
        const QIcon icon = m_model->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
        QCOMPARE(icon.pixmap(4, 4).toImage().pixelColor(1, 1), QColor(Qt::red));
        // The provider is a local variable and the model outlives it, so the model must let go of
        // it before this function returns.
        m_model->setIconProvider(nullptr);
        QVERIFY(m_model->iconProvider() != &marking);
    }

private:
    // Members are destroyed in reverse order: tester, model, then directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FileSystemPlaceListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

CORVANE_TEST_MAIN(TestFileSystemPlaceListModel)
#include "tst_filesystemplacelistmodel.moc"
