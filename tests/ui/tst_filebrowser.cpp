// The file browser on real folders: storage places "mmc" and "usb" in a
// place directory under the test's root, watched by the real place model;
// file modes, selection and names; New Folder, Rename and Delete answered
// by keys inside their dialogs.

#include "TestFiles.h"
#include "UiHarness.h"

#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/dialog/filedialog/FileSystemModel.h"
#include "tessary/lib/ui/dialog/filedialog/FileWidget.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"

#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/MountTable.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include <QFileIconProvider>
#include <QScrollBar>
#include <QSignalSpy>

using Corvane::AbstractDialog;
using Corvane::Test::listing;
using Corvane::Test::writeFile;
using Tessary::FileWidget;
using Tessary::Test::UiHarness;

namespace {

// Gives an empty string for a dialog that is not a message box, so a step that meets the wrong
// kind of dialog shows up as a failed text comparison in the test and not as a crash.
QString messageOf(AbstractDialog* dialog)
{
    auto* box = qobject_cast<Tessary::MessageBox*>(dialog);
    return box ? box->messageWidget()->text() : QString();
}

} // namespace

// Each test starts from the folders and models init() builds, usually calls makeBrowser(), and
// waits with loaded() before it selects or renames a path, since the file system model lists
// folders in the background. Operations that open dialogs go through run() with the steps made by
// type(), leave() and answer(). Results are then checked both on the disk and in the browser.
class TestFileBrowser : public QObject
{
    Q_OBJECT

private:
    // Made first in init() and reset in cleanup() after the browser and both models, so it
    // outlives them all.
    QScopedPointer<UiHarness> m_ui;
    QString m_places;
    QString m_mmc;
    QString m_usb;
    // The fixture owns both models and the browser through plain pointers. The browser is only
    // handed the models, so cleanup() deletes each of the three itself.
    Corvane::FileSystemPlaceListModel* m_placeModel = nullptr;
    Tessary::FileSystemModel* m_fileSystem = nullptr;
    // Null in tests that use no shared browser, such as defaultSuffix() and
    // entriesShowTheFileIcons(). init() does not set it, so cleanup() has to put it back to null.
    FileWidget* m_browser = nullptr;

    // The browser on both places, shown, its tree focused, "mmc" current
    // and loaded.
    void makeBrowser(QFileDialog::FileMode mode = QFileDialog::AnyFile)
    {
        // A check that fails in here marks the test as failed but returns only from this helper,
        // so later failures in the same test may just follow from the first one.
        m_browser = new FileWidget;
        m_browser->setFileMode(mode);
        m_browser->setFileSystem(m_fileSystem);
        m_browser->setPlaceModel(m_placeModel);
        m_browser->resize(400, 300);
        m_browser->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_browser));
        m_browser->setCurrentPlace(QStringLiteral("mmc"));
        // The browser speaks in indexes of the file system model. Its tree view has indexes of its
        // own, reached through mapFileSystemToTree().
        QCOMPARE(m_browser->currentIndex(), m_fileSystem->index(m_mmc));
    }

    // Takes a path below the place directory, such as "mmc/trace.sor". loaded() relies on the
    // result being invalid for as long as the model does not know the path.
    QModelIndex index(const QString& relative) const
    {
        return m_fileSystem->index(m_places + QLatin1Char('/') + relative);
    }

    // Waits until the model lists every path.
    bool loaded(const QStringList& relatives)
    {
        // Every path has up to five seconds of its own, so three missing ones would not add up to
        // one limit. The first that does not come ends the wait with false, which the caller has
        // to check.
        for (const QString& relative : relatives) {
            // qWaitFor() keeps the event loop running between tries; a plain sleep would hold back
            // the events that bring the model its entries.
            if (!QTest::qWaitFor([&] {
                    return index(relative).isValid();
                }, 5000))
                return false;
        }
        return true;
    }

    // A path rather than an index, so a test can name the expected entry even after a rename or
    // removal has moved the rows.
    QString current() const { return m_fileSystem->filePath(m_browser->currentIndex()); }

    // Types @p text on the keyboard of the keyboard dialog on top and
    // accepts it.
    UiHarness::DialogStep type(const QString& title, const QString& text, QString* preset = nullptr)
    {
        // The step runs later, inside run(), so the text is captured by value. The preset pointer
        // is kept as it is and must point to something that lives until run() returns. The cast is
        // not checked at run time, so the title must be one that opens a keyboard dialog.
        return {title, [this, text, preset](AbstractDialog* dialog) {
                    auto* keyboard = static_cast<Tessary::KeyboardDialog*>(dialog)->keyboard();
                    // Read before setText(), which would replace the dialog's own proposal with
                    // the test's text.
                    if (preset)
                        *preset = keyboard->text();
                    keyboard->setText(text);
                    m_ui->press(Qt::Key_F1);
                }};
    }

    // A keyboard asked again: what it holds is noted, and it is left.
    UiHarness::DialogStep leave(const QString& title, QString* held)
    {
        // Ends the chain in tests of refused names: the operation asks again after each refusal,
        // and Escape is what lets it return without a change. The text is noted before the key
        // closes the dialog.
        return {title, [this, held](AbstractDialog* dialog) {
                    *held = static_cast<Tessary::KeyboardDialog*>(dialog)->keyboard()->text();
                    m_ui->press(Qt::Key_Escape);
                }};
    }

    // Presses one key in a message box. Its text is copied first, because the key may close the
    // box. In the delete question F1 is Yes, F2 is No and Escape goes back, as deleteOne_data()
    // lists them.
    UiHarness::DialogStep answer(const QString& title, Qt::Key key, QString* message = nullptr)
    {
        return {title, [this, key, message](AbstractDialog* dialog) {
                    if (message)
                        *message = messageOf(dialog);
                    m_ui->press(key);
                }};
    }

    // Runs an operation that opens dialogs and answers them in the order of the steps. All dialogs
    // must be listed, the reports after a question included.
    void run(const std::function<void()>& operation, const QList<UiHarness::DialogStep>& steps)
    {
        m_ui->answerDialogs([&] {
            operation();
            // The operation gives nothing back, so the wrapper supplies a value for
            // answerDialogs().
            return 0;
        }, steps);
        // The count catches a dialog that never came: if a name that should be refused were
        // accepted at once, only one of the three steps in refusedNames() would be answered. The
        // last check catches a dialog that is still open after the operation.
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(m_ui->answeredSteps(), steps.size());
        QCOMPARE(m_ui->controller()->dialogCount(), 0);
    }

private slots:
    // Qt Test calls this before every test function and again for every data row, so no row sees
    // files that another one has renamed or deleted.
    void init()
    {
        m_ui.reset(new UiHarness);
        m_places = Corvane::systemPath(QStringLiteral("/media"));
        m_mmc = m_places + QStringLiteral("/mmc");
        m_usb = m_places + QStringLiteral("/usb");
        // Creates the place directory and "mmc" on the way to "data".
        QVERIFY(QDir().mkpath(m_mmc + QStringLiteral("/data")));
        QVERIFY(QDir().mkpath(m_usb));
        // Written without a content argument, these files hold the single byte "x", which
        // renameNeverReplaces() compares against.
        QVERIFY(writeFile(m_mmc + QStringLiteral("/trace.sor")));
        QVERIFY(writeFile(m_mmc + QStringLiteral("/a.sor")));
        QVERIFY(writeFile(m_mmc + QStringLiteral("/b.sor")));
        QVERIFY(writeFile(m_mmc + QStringLiteral("/data/inner.sor")));
        // Lies outside the places: deleteKeepsPlaces() tries to remove it, refusedNames() lists it
        // among what must not change, and its parent folder is the link's target in
        // renameThroughALink().
        QVERIFY(writeFile(Corvane::systemPath(QStringLiteral("/etc/tessary/keep.settings"))));
        m_placeModel = new Corvane::FileSystemPlaceListModel;
        m_placeModel->setPlaceDirectory(m_places);
        // No wait is needed here: setting the directory reads the places at once. Later changes on
        // the disk arrive through the watcher and have to be waited for.
        QCOMPARE(m_placeModel->rowCount(), 2);
        m_fileSystem = new Tessary::FileSystemModel;
    }

    // Also runs after a failed test. The browser goes before the models it shows, and the folders
    // go last, when no model is left to react to their removal. The link made by
    // renameThroughALink() is removed as a link; its target is not entered.
    void cleanup()
    {
        delete m_browser;
        // A following test that makes no browser would otherwise delete this one a second time.
        m_browser = nullptr;
        delete m_fileSystem;
        delete m_placeModel;
        m_ui.reset();
        QDir(m_places).removeRecursively();
    }

    // The entries show the icons of Qt's own file icon provider, pixel for
    // pixel, whenever the model makes them.
    void entriesShowTheFileIcons_data()
    {
        QTest::addColumn<QString>("relative");
        // An empty path stands for the place directory itself, which the test must not join with a
        // slash.
        QTest::newRow("place directory") << QString();
        QTest::newRow("place") << QStringLiteral("mmc");
        QTest::newRow("folder") << QStringLiteral("mmc/data");
        QTest::newRow("file") << QStringLiteral("mmc/trace.sor");
    }

    void entriesShowTheFileIcons()
    {
        QFETCH(QString, relative);
        // No browser takes part in this test, so the root that starts the model's loading is set
        // directly.
        m_fileSystem->setRootPath(m_places);
        QVERIFY(loaded({"mmc/data/inner.sor"}));
        const QString path = relative.isEmpty() ? m_places : m_places + QLatin1Char('/') + relative;
        const QIcon shown = m_fileSystem->data(m_fileSystem->index(path), Qt::DecorationRole).value<QIcon>();
        const QImage expected = QFileIconProvider().icon(QFileInfo(path)).pixmap(16).toImage();
        // Two null images would compare equal, so the provider must first be shown to give a
        // picture at all.
        QVERIFY(!expected.isNull());
        QCOMPARE(shown.pixmap(16).toImage(), expected);
        // The pixels are compared at size 16 only; this makes sure that the icon offers the same
        // other sizes too.
        QCOMPARE(m_fileSystem->fileIcon(m_fileSystem->index(path)).availableSizes(),
                 QFileIconProvider().icon(QFileInfo(path)).availableSizes());
    }

    // One continuous story in which the number of places goes 1, 2, 1, 0. Each part starts from
    // the state the part before it left, so the order of the blocks matters.
    void placesFollowTheDisk()
    {
        // "usb" goes before the browser exists, so that the browser meets a single place from the
        // start. The wait lets the watcher report the removal.
        QVERIFY(QDir(m_usb).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(m_placeModel->rowCount(), 1, 5000);
        m_browser = new FileWidget;
        // What enables the browser is the file system model; the place model is still missing when
        // the check after the next line passes.
        QVERIFY(!m_browser->isEnabled());
        m_browser->setFileSystem(m_fileSystem);
        QVERIFY(m_browser->isEnabled());
        m_browser->setPlaceModel(m_placeModel);
        m_browser->resize(400, 300);
        m_browser->show();

        // The place directory is the root and cannot be selected.
        QCOMPARE(m_browser->mapTreeToFileSystem(m_browser->treeView()->rootIndex()), m_fileSystem->index(m_places));
        // A place can be selected although the folder that holds it cannot.
        QVERIFY(!(m_fileSystem->flags(m_fileSystem->index(m_places)) & Qt::ItemIsSelectable));
        QVERIFY(m_fileSystem->flags(m_fileSystem->index(m_mmc)) & Qt::ItemIsSelectable);

        // A lone place is current and expanded; there is no going up.
        QCOMPARE(current(), m_mmc);
        QVERIFY(m_browser->isExpanded(m_browser->currentIndex()));
        QCOMPARE(m_browser->currentPlace().name(), QStringLiteral("mmc"));
        QVERIFY(!m_browser->canGoUp());
        QVERIFY(loaded({"mmc/trace.sor"}));
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/trace.sor"));
        // Going up is possible from an entry inside a place but not from the place itself, where
        // the last check gave false.
        QVERIFY(m_browser->canGoUp());
        QCOMPARE(m_browser->directoryPath(), m_mmc);

        // A second place leaves the current entry alone.
        QSignalSpy inserted(m_placeModel, SIGNAL(rowsInserted(QModelIndex,int,int)));
        // The spy is in place before the folder is made. The signal can come only once wait() runs
        // the event loop, so it cannot slip by in between.
        QVERIFY(QDir().mkpath(m_usb));
        QVERIFY(inserted.wait(5000));
        QCOMPARE(current(), m_mmc + QStringLiteral("/trace.sor"));

        // The last but one place gone: the other, now alone, becomes current.
        QSignalSpy removed(m_placeModel, SIGNAL(rowsRemoved(QModelIndex,int,int)));
        // The current entry, "trace.sor", disappears along with its place, so the browser is
        // forced to choose a new one.
        QVERIFY(QDir(m_mmc).removeRecursively());
        QVERIFY(removed.wait(5000));
        // Tried repeatedly because the browser may settle on the remaining place only after the
        // place model has already reported the removal.
        QTRY_COMPARE_WITH_TIMEOUT(current(), m_usb, 5000);
        QVERIFY(m_browser->isExpanded(m_browser->currentIndex()));
        QVERIFY(m_browser->treeView()->isEnabled());

        // No place: tree and name edit disabled, the name cleared.
        m_browser->nameEdit()->setText(QStringLiteral("left"));
        QVERIFY(QDir(m_usb).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(m_placeModel->rowCount(), 0, 5000);
        QVERIFY(!m_browser->treeView()->isEnabled());
        QVERIFY(!m_browser->nameEdit()->isEnabled());
        QVERIFY(m_browser->nameEdit()->text().isEmpty());
    }

    // A change of the system's mounts has the places read again; the
    // browser follows the disk after it as before: a place whose folder
    // goes (a stick unmounted, then its folder removed) leaves the list, a
    // place that comes later joins it, and a file saved into a place shows.
    // Each mount change is one the test makes up, as the model hears of it.
    void placesFollowTheDiskAfterMountChanges_data()
    {
        QTest::addColumn<int>("mountChanges");
        QTest::newRow("one") << 1;
        // More than one change checks that reading the places again leaves the watching intact
        // each time, not just once.
        QTest::newRow("several") << 3;
    }

    void placesFollowTheDiskAfterMountChanges()
    {
        QFETCH(int, mountChanges);
        makeBrowser();
        QVERIFY(loaded({"mmc/trace.sor", "usb"}));
        // Names the rows the model holds for a folder at this moment. They are sorted because the
        // row order is not under test, and the lambda is called anew on each try of the waiting
        // comparisons below.
        const auto shown = [this](const QString& folder) {
            const QModelIndex parent = m_fileSystem->index(folder);
            QStringList names;
            for (int row = 0; row < m_fileSystem->rowCount(parent); ++row)
                names.append(m_fileSystem->fileName(m_fileSystem->index(row, 0, parent)));
            names.sort();
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(m_places), (QStringList{"mmc", "usb"}), 5000);
        // The model keeps its mount watcher as a child object, which is how the test gets hold of
        // it to send the signal itself.
        auto* mounts = m_fileSystem->findChild<Corvane::MountWatcher*>();
        QVERIFY(mounts);
        // Sent back to back without the event loop in between, so with three changes the next one
        // comes before any queued work of the last is done.
        for (int change = 0; change < mountChanges; ++change)
            emit mounts->changed();

        QVERIFY(QDir(m_usb).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(shown(m_places), QStringList{"mmc"}, 5000);
        // A name that did not exist before the mount changes, so it can only appear if the place
        // directory is still being watched.
        QVERIFY(QDir().mkpath(m_places + QStringLiteral("/stick")));
        QTRY_COMPARE_WITH_TIMEOUT(shown(m_places), (QStringList{"mmc", "stick"}), 5000);
        // Checks the watch on a folder inside a place, not only on the place directory. The five
        // names are the three files and one folder from init() plus the new file.
        QVERIFY(writeFile(m_mmc + QStringLiteral("/saved.sor")));
        QTRY_COMPARE_WITH_TIMEOUT(shown(m_mmc), (QStringList{"a.sor", "b.sor", "data", "saved.sor", "trace.sor"}),
                                  5000);
        // "mmc" and "stick" remain. The place model is checked apart from the file system model,
        // since each follows the disk by itself.
        QTRY_COMPARE_WITH_TIMEOUT(m_placeModel->rowCount(), 2, 5000);
        QVERIFY(m_placeModel->indexOf(QStringLiteral("stick")).isValid());
    }

    // Going down the tree keeps the names above whole: the tree scrolls
    // sideways only when the current name itself would not fit.
    void deepEntriesKeepTheNamesAbove()
    {
        // The file ends up five levels below its place, in a browser 400 pixels wide, so its
        // indentation alone would tempt a tree to scroll sideways.
        makeBrowser();
        const QString deep = m_mmc + QStringLiteral("/data/one/two/three");
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(writeFile(deep + QStringLiteral("/trace.sor")));
        QVERIFY(loaded({"mmc/data/one/two/three/trace.sor"}));
        QScrollBar* bar = m_browser->treeView()->horizontalScrollBar();

        m_browser->setCurrentPath(deep + QStringLiteral("/trace.sor"));
        QCOMPARE(current(), deep + QStringLiteral("/trace.sor"));
        QCOMPARE(bar->value(), 0);
        // The place's name is drawn from its start.
        const QModelIndex mmc = m_browser->mapFileSystemToTree(m_fileSystem->index(m_mmc));
        // The rectangle is in viewport coordinates; a negative left edge would mean that the start
        // of the name is scrolled out of sight.
        QVERIFY(m_browser->treeView()->visualRect(mmc).left() >= 0);
        Corvane::Test::renderImage(m_browser, QStringLiteral("deep-entry"));

        // Back up: the whole tree shows from its left edge again.
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/a.sor"));
        QCOMPARE(bar->value(), 0);
    }

    // Four moves give one place signal and three directory signals. The first goes into "mmc", the
    // second stays there and is silent, the third goes into "data", and the fourth selects a
    // place, whose directory is the place directory. The place signal carries a name, the
    // directory signal a full path.
    void placeAndDirectorySignals()
    {
        makeBrowser();
        QVERIFY(loaded({"mmc/data/inner.sor", "mmc/trace.sor", "usb"}));
        // The spies are made after makeBrowser(), so the signals of its own setting up are not
        // counted.
        QSignalSpy places(m_browser, SIGNAL(placeChanged(QString)));
        QSignalSpy directories(m_browser, SIGNAL(directoryChanged(QString)));
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/trace.sor"));
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/a.sor"));
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/data/inner.sor"));
        m_browser->setCurrentPath(m_usb);
        QCOMPARE(places.size(), 1);
        QCOMPARE(places.at(0).at(0).toString(), QStringLiteral("usb"));
        QCOMPARE(directories.size(), 3);
        QCOMPARE(directories.at(0).at(0).toString(), m_mmc);
        QCOMPARE(directories.at(1).at(0).toString(), m_mmc + QStringLiteral("/data"));
        QCOMPARE(directories.at(2).at(0).toString(), m_places);
    }

    void defaultSuffix_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("bare") << "sor" << ".sor";
        QTest::newRow("dotted") << ".sor" << ".sor";
        // An empty suffix must stay empty and not become a lone dot, which would be appended to
        // names.
        QTest::newRow("empty") << "" << "";
    }

    // Needs neither of the models, so it uses a browser of its own on the stack.
    void defaultSuffix()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        FileWidget browser;
        browser.setDefaultSuffix(given);
        QCOMPARE(browser.defaultSuffix(), stored);
    }

    void typedNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("completed") << "trace" << "trace.sor";
        QTest::newRow("complete") << "trace.sor" << "trace.sor";
        // The suffix is compared with case: ".SOR" does not count as ".sor", so the default is
        // appended after it.
        QTest::newRow("case") << "trace.SOR" << "trace.SOR.sor";
        QTest::newRow("empty") << "" << "";
    }

    void typedNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        makeBrowser();
        m_browser->setDefaultSuffix(QStringLiteral("sor"));
        m_browser->setText(typed);
        QCOMPARE(m_browser->selectedName(), name);
        // For the empty name the expected path is the place with a slash at its end.
        QCOMPARE(m_browser->selectedPath(), m_mmc + QLatin1Char('/') + name);
        // No name means an empty list, not a list that holds one empty string.
        QCOMPARE(m_browser->selectedNames(), name.isEmpty() ? QStringList() : QStringList{name});

        // Without a base folder there is no path.
        FileWidget lone;
        lone.setText(typed);
        QVERIFY(lone.pathOf(QStringLiteral("trace.sor")).isEmpty());
        QVERIFY(lone.selectedPath().isEmpty());
    }

    // In this mode selectPath() adds to the selection, where in existingFile() it replaces it.
    void severalFiles()
    {
        makeBrowser(QFileDialog::ExistingFiles);
        QVERIFY(loaded({"mmc/a.sor", "mmc/b.sor"}));
        m_browser->selectPath(m_mmc + QStringLiteral("/a.sor"));
        m_browser->selectPath(m_mmc + QStringLiteral("/b.sor"));
        QCOMPARE(m_browser->text(), QStringLiteral("a.sor; b.sor"));
        // The calls that return a single entry give nothing for two, rather than picking one of
        // them.
        QVERIFY(!m_browser->selectedIndex().isValid());
        QVERIFY(m_browser->selectedName().isEmpty());
        // The line of text and the selection are separate: clearing the selection leaves the text
        // as it was, yet no path is returned, so the paths do not come from that text.
        m_browser->clearSelection();
        QCOMPARE(m_browser->text(), QStringLiteral("a.sor; b.sor"));
        QVERIFY(m_browser->selectedPaths().isEmpty());
        m_browser->selectPath(m_mmc + QStringLiteral("/a.sor"));
        m_browser->selectPath(m_mmc + QStringLiteral("/b.sor"));

        // A whole row counts once.
        m_browser->selectionModel()->select(index("mmc/a.sor"),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QStringList names = m_browser->selectedNames();
        names.sort();
        QCOMPARE(names, (QStringList{"a.sor", "b.sor"}));
        QStringList paths = m_browser->selectedPaths();
        paths.sort();
        QCOMPARE(paths, (QStringList{m_mmc + QStringLiteral("/a.sor"), m_mmc + QStringLiteral("/b.sor")}));

        // An invalid index leaves a multiple selection alone.
        m_browser->selectIndex(QModelIndex());
        QCOMPARE(m_browser->selectedPaths().size(), 2);
    }

    void existingFile()
    {
        makeBrowser(QFileDialog::ExistingFile);
        QVERIFY(loaded({"mmc/a.sor", "mmc/b.sor", "mmc/data"}));
        m_browser->selectPath(m_mmc + QStringLiteral("/a.sor"));
        QCOMPARE(current(), m_mmc + QStringLiteral("/a.sor"));
        QCOMPARE(m_browser->text(), QStringLiteral("a.sor"));
        QCOMPARE(m_browser->selectedPath(), m_mmc + QStringLiteral("/a.sor"));

        // A second file replaces the first.
        m_browser->selectPath(m_mmc + QStringLiteral("/b.sor"));
        QCOMPARE(m_browser->selectedNames(), QStringList{"b.sor"});
        // Exactly one index is left, so the first file is gone from the selection and the second
        // is not held once per column.
        QCOMPARE(m_browser->selectionModel()->selectedIndexes().size(), 1);

        // A folder selected after it names nothing and clears the name.
        m_browser->selectPath(m_mmc + QStringLiteral("/data"));
        QVERIFY(m_browser->text().isEmpty());
        QCOMPARE(current(), m_mmc + QStringLiteral("/b.sor"));

        m_browser->selectIndex(QModelIndex());
        QVERIFY(!m_browser->selectionModel()->hasSelection());
    }

    // Only folders are listed in this mode. Of the four entries init() puts into "mmc" just "data"
    // remains, and the three files return when the mode changes back.
    void directoryMode()
    {
        makeBrowser(QFileDialog::Directory);
        QVERIFY(loaded({"mmc/data"}));
        const QModelIndex mmc = index("mmc");
        QCOMPARE(m_fileSystem->rowCount(mmc), 1);
        QCOMPARE(mmc.model()->index(0, 0, mmc).data().toString(), QStringLiteral("data"));
        // With nothing picked below it, the current folder itself is the answer, here without a
        // slash at its end.
        QCOMPARE(m_browser->selectedPath(), m_mmc);
        m_browser->setFileMode(QFileDialog::AnyFile);
        QTRY_COMPARE_WITH_TIMEOUT(m_fileSystem->rowCount(mmc), 4, 5000);
    }

    // A file keeps its suffix: it is appended unless the typed name already ends in it, so
    // "new.txt" for "trace.sor" gives "new.txt.sor". Folders and files without a suffix take the
    // name as typed. Blanks around the name are dropped, and a missing folder in the typed path is
    // created.
    void renameEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("suffix kept") << "trace.sor" << "new" << "new.sor";
        QTest::newRow("other suffix") << "trace.sor" << "new.txt" << "new.txt.sor";
        QTest::newRow("same suffix") << "trace.sor" << "new.sor" << "new.sor";
        QTest::newRow("trimmed") << "trace.sor" << "  new  " << "new.sor";
        QTest::newRow("folder") << "data" << "data.old" << "data.old";
        QTest::newRow("no suffix") << "report" << "notes.txt" << "notes.txt";
        QTest::newRow("into a new folder") << "trace.sor" << "sub/new" << "sub/new.sor";
    }

    void renameEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        // Only this test needs a file without a suffix; it is written before the browser loads the
        // folder.
        QVERIFY(writeFile(m_mmc + QStringLiteral("/report")));
        makeBrowser();
        QVERIFY(loaded({"mmc/" + entry}));
        const bool folder = entry == QLatin1String("data");
        m_browser->setCurrentPath(m_mmc + QLatin1Char('/') + entry);
        QString preset;
        run([&] { m_browser->renameCurrent(); },
            {type(folder ? "Rename Folder" : "Rename File", typed, &preset)});
        // The dialog offers the name without its last suffix, "trace" for "trace.sor", which fits
        // the suffix being put back afterwards.
        QCOMPARE(preset, QFileInfo(entry).completeBaseName());
        QVERIFY(!QFileInfo::exists(m_mmc + QLatin1Char('/') + entry));
        QVERIFY(QFileInfo::exists(m_mmc + QLatin1Char('/') + result));
        // The disk is already right at this point, but the new path can become current only once
        // the model has listed it.
        QTRY_COMPARE_WITH_TIMEOUT(current(), m_mmc + QLatin1Char('/') + result, 5000);
    }

    void renameChangesNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("own name") << "trace";
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
    }

    // One step is enough, so none of these names leads to a message or a second question. "trace"
    // gets its suffix back and is then the file's own name, which must not be reported as already
    // taken.
    void renameChangesNothing()
    {
        QFETCH(QString, typed);
        makeBrowser();
        QVERIFY(loaded({"mmc/trace.sor"}));
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/trace.sor"));
        // The whole system root is compared, so a stray file made anywhere below it would show.
        const QStringList before = listing(Corvane::systemRoot(), QString());
        run([&] { m_browser->renameCurrent(); }, {type("Rename File", typed)});
        QCOMPARE(listing(Corvane::systemRoot(), QString()), before);
        QCOMPARE(current(), m_mmc + QStringLiteral("/trace.sor"));
    }

    // The typed "a" becomes "a.sor", which exists. The message names the completed file, while the
    // keyboard asked again holds just what was typed.
    void renameNeverReplaces()
    {
        makeBrowser();
        QVERIFY(loaded({"mmc/trace.sor", "mmc/a.sor"}));
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/trace.sor"));
        QString message;
        QString held;
        // Said why, under the dialog's title, and asked again with the name
        // as typed.
        run([&] { m_browser->renameCurrent(); },
            {type("Rename File", "a"), answer("Rename File", Qt::Key_F1, &message), leave("Rename File", &held)});
        QCOMPARE(message, QStringLiteral("Failed To Rename File\n\"a.sor\" already exists."));
        QCOMPARE(held, QStringLiteral("a"));
        QVERIFY(QFileInfo::exists(m_mmc + QStringLiteral("/trace.sor")));
        // Existing is not enough, as a replaced file would exist too, but both files hold the same
        // byte. That "trace.sor" is still there, checked above, is what tells a refusal from a
        // replacement.
        QFile kept(m_mmc + QStringLiteral("/a.sor"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("x"));
        QCOMPARE(current(), m_mmc + QStringLiteral("/trace.sor"));
    }

    void refusedNames_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::addColumn<QString>("typed");
        // Names that climb out of the folder, directly or by way of a level inside it, start at
        // the root, or hold a control character. The last one would end up in another place, which
        // is refused as well.
        const QStringList names{"../../x", "/x", "..", "a/../../x", "x\ty", "../usb/x"};
        for (const QString& name : names) {
            QTest::newRow(qPrintable("rename " + name)) << true << name;
            QTest::newRow(qPrintable("new folder " + name)) << false << name;
        }
        // Listed for New Folder only: a rename accepts a level inside the place, as "sub/new" in
        // renameEntries_data() shows.
        QTest::newRow("new folder with a level") << false << "a/b";
    }

    void refusedNames()
    {
        QFETCH(bool, rename);
        QFETCH(QString, typed);
        makeBrowser();
        QVERIFY(loaded({"mmc/trace.sor"}));
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/trace.sor"));
        // The second argument leaves a folder out of the listing. Together the two lists cover the
        // whole root, so neither the place nor anything around it may change.
        const QStringList outside = listing(Corvane::systemRoot(), m_mmc);
        const QStringList inside = listing(m_mmc);
        QString message;
        QString held;
        const QString title = rename ? QStringLiteral("Rename File") : QStringLiteral("New Folder");
        run([&] { rename ? m_browser->renameCurrent() : m_browser->createFolder(); },
            {type(title, typed), answer(title, Qt::Key_F1, &message), leave(title, &held)});
        // The message quotes the name trimmed but without the suffix a rename would add, unlike
        // the one for a name that is taken. The keyboard asked again keeps the text untrimmed.
        const QString why = QStringLiteral("\"%1\" cannot be used as a %2 name.")
                                .arg(typed.trimmed(), rename ? QStringLiteral("file") : QStringLiteral("folder"));
        QCOMPARE(message, (rename ? QStringLiteral("Failed To Rename File\n") : QStringLiteral("Failed to create folder\n"))
                              + why);
        QCOMPARE(held, typed);
        QCOMPARE(listing(Corvane::systemRoot(), m_mmc), outside);
        QCOMPARE(listing(m_mmc), inside);
        QCOMPARE(current(), m_mmc + QStringLiteral("/trace.sor"));
    }

    // The typed name has no ".." and a level in a name is otherwise allowed, so looking at the
    // text alone would let it pass. Only where the folder really leads on the disk gives the
    // reason to refuse it.
    void renameThroughALink()
    {
        // A level that is a link out of the place is refused.
        QVERIFY(QFile::link(Corvane::systemPath(QStringLiteral("/etc")), m_mmc + QStringLiteral("/out")));
        makeBrowser();
        QVERIFY(loaded({"mmc/trace.sor"}));
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/trace.sor"));
        QString message;
        QString held;
        run([&] { m_browser->renameCurrent(); },
            {type("Rename File", "out/moved"), answer("Rename File", Qt::Key_F1, &message), leave("Rename File", &held)});
        QCOMPARE(message, QStringLiteral("Failed To Rename File\n\"out/moved\" cannot be used as a file name."));
        // Looks for the name with its suffix added, as that is what a rename through the link
        // would have created.
        QVERIFY(!QFileInfo::exists(Corvane::systemPath(QStringLiteral("/etc/moved.sor"))));
        QVERIFY(QFileInfo::exists(m_mmc + QStringLiteral("/trace.sor")));
    }

    // A current file has the new folder made beside it; a current folder or place has it made
    // inside.
    void newFolder_data()
    {
        QTest::addColumn<QString>("currentEntry");
        QTest::addColumn<QString>("created");
        QTest::newRow("beside a file") << "mmc/trace.sor" << "mmc/fresh";
        QTest::newRow("inside a folder") << "mmc/data" << "mmc/data/fresh";
        QTest::newRow("inside a place") << "usb" << "usb/fresh";
    }

    void newFolder()
    {
        QFETCH(QString, currentEntry);
        QFETCH(QString, created);
        makeBrowser();
        QVERIFY(loaded({currentEntry}));
        m_browser->setCurrentPath(m_places + QLatin1Char('/') + currentEntry);
        // The blanks around the name must not reach the disk.
        run([&] { m_browser->createFolder(); }, {type("New Folder", " fresh ")});
        QVERIFY(QFileInfo(m_places + QLatin1Char('/') + created).isDir());
        // Compared without waiting: the new folder has to be current by the time createFolder()
        // returns.
        QCOMPARE(current(), m_places + QLatin1Char('/') + created);
    }

    // A name that is missing or taken is said why, under the dialog's
    // title, and asked again as typed; the next one is made.
    void newFolderAskedAgain_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << "" << "Enter a name for the folder.";
        QTest::newRow("blank") << "   " << "Enter a name for the folder.";
        QTest::newRow("taken") << "trace.sor" << "\"trace.sor\" already exists.";
    }

    // An empty name is an error here, whereas a rename takes it as no change. In the third step
    // the pointer receives what the keyboard held when asked again, before "fresh" replaces it.
    void newFolderAskedAgain()
    {
        QFETCH(QString, typed);
        QFETCH(QString, why);
        makeBrowser();
        QVERIFY(loaded({"mmc/trace.sor"}));
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/trace.sor"));
        QString message;
        QString held;
        run([&] { m_browser->createFolder(); },
            {type("New Folder", typed), answer("New Folder", Qt::Key_F1, &message),
             type("New Folder", "fresh", &held)});
        QCOMPARE(message, QStringLiteral("Failed to create folder\n") + why);
        QCOMPARE(held, typed);
        QVERIFY(QFileInfo(m_mmc + QStringLiteral("/fresh")).isDir());
        // In the "taken" row the name belongs to a file, which must neither be replaced by a
        // folder nor removed.
        QVERIFY(QFileInfo(m_mmc + QStringLiteral("/trace.sor")).isFile());
        QCOMPARE(current(), m_mmc + QStringLiteral("/fresh"));
    }

    void deleteOne_data()
    {
        // The key travels as a plain int and is turned back into a Qt::Key when the step is made.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Yes") << int(Qt::Key_F1) << true;
        QTest::newRow("No") << int(Qt::Key_F2) << false;
        QTest::newRow("back") << int(Qt::Key_Escape) << false;
    }

    void deleteOne()
    {
        QFETCH(int, key);
        QFETCH(bool, deleted);
        makeBrowser();
        QVERIFY(loaded({"mmc/trace.sor"}));
        m_browser->setCurrentPath(m_mmc + QStringLiteral("/trace.sor"));
        QString question;
        run([&] { m_browser->removeSelected(); }, {answer("Delete Confirmation", Qt::Key(key), &question)});
        QCOMPARE(question, QStringLiteral("Are you sure that you want to permanently delete:  trace.sor"));
        // Only Yes removes the file. Leaving the question with Escape must count as No.
        QCOMPARE(QFileInfo::exists(m_mmc + QStringLiteral("/trace.sor")), !deleted);
    }

    // One of three files cannot be deleted. The entries before and after it must still go, and the
    // report names only the one that failed, with its reason.
    void deleteSeveral()
    {
        makeBrowser(QFileDialog::ExistingFiles);
        QVERIFY(loaded({"mmc/a.sor", "mmc/b.sor", "mmc/trace.sor"}));
        for (const char* name : {"a.sor", "b.sor", "trace.sor"})
            m_browser->selectPath(m_mmc + QLatin1Char('/') + QLatin1String(name));
        QString question;
        QString report;
        run([&] { m_browser->removeSelected(); },
            {{"Delete Confirmation",
              [&](AbstractDialog* dialog) {
                  // Copied first, as the key pressed at the end of this step answers the question.
                  question = messageOf(dialog);
                  // Gone while the question is open: its removal fails.
                  QVERIFY(QFile::remove(m_mmc + QStringLiteral("/b.sor")));
                  m_ui->press(Qt::Key_F1);
              }},
             answer(QString(), Qt::Key_F1, &report)});
        // Several entries are listed one to a line, with a tab before each but the first. A single
        // entry follows on the question's own line, as in deleteOne().
        QCOMPARE(question, QStringLiteral("Are you sure that you want to permanently delete the following:\n"
                                          "a.sor\n\tb.sor\n\ttrace.sor"));
        QCOMPARE(report, QStringLiteral("The following could not be deleted:\nb.sor\nIt is gone"));
        QVERIFY(!QFileInfo::exists(m_mmc + QStringLiteral("/a.sor")));
        QVERIFY(!QFileInfo::exists(m_mmc + QStringLiteral("/trace.sor")));
    }

    // The file goes with its folder, so only the folder is asked about. If the file were kept as
    // an entry of its own, its removal would come when it was already gone and would be reported
    // as a failure.
    void deleteEachEntryOnce()
    {
        makeBrowser(QFileDialog::ExistingFiles);
        QVERIFY(loaded({"mmc/data/inner.sor", "mmc/a.sor"}));
        // A whole row, and a file inside a selected folder.
        m_browser->selectionModel()->select(index("mmc/data"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_browser->selectionModel()->select(index("mmc/data/inner.sor"),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QString question;
        run([&] { m_browser->removeSelected(); }, {answer("Delete Confirmation", Qt::Key_F1, &question)});
        // The wording for a single entry shows that both selections were merged into one.
        QCOMPARE(question, QStringLiteral("Are you sure that you want to permanently delete:  data"));
        QVERIFY(!QFileInfo::exists(m_mmc + QStringLiteral("/data")));
        QVERIFY(QFileInfo::exists(m_mmc + QStringLiteral("/a.sor")));
    }

    // Places are kept at two points: the selection leaves them out, and remove(), called with
    // indexes directly, refuses them even after the question was answered with Yes.
    void deleteKeepsPlaces()
    {
        makeBrowser(QFileDialog::ExistingFiles);
        QVERIFY(loaded({"mmc/a.sor", "usb"}));
        m_browser->selectPath(m_usb);
        m_browser->selectPath(m_mmc + QStringLiteral("/a.sor"));
        // A place is never among the entries picked.
        QCOMPARE(m_browser->selectedPaths(), QStringList{m_mmc + QStringLiteral("/a.sor")});
        run([&] { m_browser->removeSelected(); }, {answer("Delete Confirmation", Qt::Key_F1)});
        QVERIFY(QFileInfo(m_usb).isDir());
        QVERIFY(!QFileInfo::exists(m_mmc + QStringLiteral("/a.sor")));
        // Named itself, with an entry beside it, it stays and is reported.
        QVERIFY(loaded({"mmc/b.sor"}));
        QString report;
        run([&] {
                // Goes past the selection, which would have dropped "usb". The refused entry must
                // not keep the file named with it from being deleted.
                m_browser->remove({m_fileSystem->index(m_usb), m_fileSystem->index(m_mmc + QStringLiteral("/b.sor"))});
            },
            {answer("Delete Confirmation", Qt::Key_F1), answer(QString(), Qt::Key_F1, &report)});
        QCOMPARE(report, QStringLiteral("The following could not be deleted:\nusb\nA storage place and what holds the places are not deleted"));
        QVERIFY(QFileInfo(m_usb).isDir());
        QVERIFY(!QFileInfo::exists(m_mmc + QStringLiteral("/b.sor")));
        // Several that stay: one line with the count and the first reason.
        QString several;
        // With more than one failure the report gives numbers in place of names, here 2 of 2, and
        // the reason only once.
        run([&] { m_browser->remove({m_fileSystem->index(m_usb), m_fileSystem->index(m_mmc)}); },
            {answer("Delete Confirmation", Qt::Key_F1), answer(QString(), Qt::Key_F1, &several)});
        QCOMPARE(several, QStringLiteral("2 of 2 entries could not be deleted:\nA storage place and what holds the places are not deleted"));
        QVERIFY(QFileInfo::exists(m_mmc + QStringLiteral("/trace.sor")));

        // The place directory itself, and a path outside the places.
        QString lone;
        // Removing this folder would take every place with it. Asked for alone, it is named on the
        // first line of the report, unlike "usb" above, which was one of two.
        run([&] { m_browser->remove({m_fileSystem->index(m_places)}); },
            {answer("Delete Confirmation", Qt::Key_F1), answer(QString(), Qt::Key_F1, &lone)});
        QCOMPARE(lone, QStringLiteral("The following could not be deleted:  media\nA storage place and what holds the places are not deleted"));
        QVERIFY(QFileInfo(m_mmc).isDir());
        const QString outside = Corvane::systemPath(QStringLiteral("/etc/tessary/keep.settings"));
        // The report's text is not compared here, only that one came and that the file is still
        // there.
        run([&] { m_browser->remove({m_fileSystem->index(outside)}); },
            {answer("Delete Confirmation", Qt::Key_F1), answer(QString(), Qt::Key_F1)});
        QVERIFY(QFileInfo::exists(outside));
    }

    void render()
    {
        makeBrowser();
        QVERIFY(loaded({"mmc/data/inner.sor", "mmc/trace.sor", "usb"}));
        m_browser->expand(index("mmc/data"));
        m_browser->selectPath(m_mmc + QStringLiteral("/trace.sor"));
        // Focus is given so that the selected row is painted as in a tree being used.
        m_browser->setFocus();
        // The harness window would be painted over the browser's own.
        m_ui->window()->hide();
        const QImage image = Corvane::Test::renderImage(m_browser, QStringLiteral("browser"));
        QCOMPARE(image.size(), QSize(400, 300));
        // The selected row is painted in the highlight colour.
        const QRect row = m_browser->treeView()->visualRect(m_browser->mapFileSystemToTree(index("mmc/trace.sor")));
        // Rectangles of the tree are in viewport coordinates, while the image covers the whole
        // browser, so the point has to be mapped first.
        const QPoint inside = m_browser->treeView()->viewport()->mapTo(m_browser, row.center());
        // Taken a third of the width right of the centre: in a row 300 wide that is 250 from its
        // left edge, away from the icon and the short name.
        const QColor sampled = image.pixelColor(inside.x() + row.width() / 3, inside.y());
        const QColor highlight = m_browser->treeView()->palette().color(QPalette::Highlight);
        // Only the hue is compared, within 10 degrees, so a style may paint the highlight lighter
        // or darker than the palette colour.
        QVERIFY2(qAbs(sampled.hslHue() - highlight.hslHue()) < 10, qPrintable(sampled.name()));
        // An entry that is not selected lies on the plain base colour.
        const QRect other = m_browser->treeView()->visualRect(m_browser->mapFileSystemToTree(index("usb")));
        const QPoint plain = m_browser->treeView()->viewport()->mapTo(m_browser, other.center());
        // Compared exactly, since nothing is blended over the base colour in a row that is not
        // selected.
        QCOMPARE(image.pixelColor(plain.x() + other.width() / 3, plain.y()),
                 m_browser->treeView()->palette().color(QPalette::Base));
        // Selecting a file next to the folder must not fold it up again.
        QVERIFY(m_browser->isExpanded(index("mmc/data")));
    }
};

TESSARY_UI_TEST_MAIN(TestFileBrowser)
#include "tst_filebrowser.moc"
