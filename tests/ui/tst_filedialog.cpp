// The file dialog and the file questions on real folders: a system applet
// with the storage places "mmc" and "usb" and its internal storage in the
// test's root; chains of modal dialogs (file dialog, "File Name", the
// overwrite question) answered by keys, each dialog waited for by title.

#include "TestFiles.h"
#include "UiHarness.h"

#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/dialog/filedialog/FileDialog.h"
#include "tessary/lib/ui/dialog/filedialog/FileNameConflictDialog.h"
#include "tessary/lib/ui/dialog/filedialog/FilePathDialog.h"
#include "tessary/lib/ui/dialog/filedialog/FileWidget.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileDialogInitializer.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/MountTable.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include <QAction>
#include <QFileSystemModel>
#include <QSettings>

#include <memory>

using Corvane::AbstractDialog;
using Corvane::Test::listing;
using Corvane::Test::writeFile;
using Tessary::FileDialog;
using Tessary::FileNameConflictDialog;
using Tessary::FilePathDialog;
using Tessary::Test::UiHarness;

namespace {

// Tries the two kinds of dialog whose text the tests read, and gives a null string for another
// kind. A step that met the wrong dialog therefore shows up as a failed text comparison instead of
// a null pointer access.
QString messageOf(AbstractDialog* dialog)
{
    if (auto* box = qobject_cast<Tessary::MessageBox*>(dialog))
        return box->messageWidget()->text();
    if (auto* question = qobject_cast<FilePathDialog*>(dialog))
        return question->messageBox()->text();
    return QString();
}

} // namespace

// A test lists the dialogs it expects as steps, runs the first dialog through answerDialogs() or
// runNested(), and checks what the steps stored in local variables after the call returns. The
// checks belong there because a failing QVERIFY or QCOMPARE inside a lambda leaves the lambda and
// not the test. watchdogFired() and the number of answered steps show whether the chain ran as
// listed.
class TestFileDialog : public QObject
{
    Q_OBJECT

private:
    // Made in init() and destroyed in cleanup(), so one harness serves one test or one data row.
    // The steps reach it through the captured this pointer, so it must stay in place while dialogs
    // run.
    QScopedPointer<UiHarness> m_ui;
    // These three paths are set in init(), so a _data() function cannot rely on them: Qt Test
    // calls it before init() runs for the rows.
    QString m_mmc;
    QString m_usb;
    QString m_data;

    // Asks the application anew at each call instead of keeping a pointer, as the applet goes with
    // UiHarness::uninstallApplets(). The result is then null, which withoutSystemApplet() checks.
    Corvane::CorvaneSystemApplet* systemApplet() const { return UiHarness::application()->systemApplet(); }

    // Makes a step for the dialog with this title; an empty title stands for the questions that
    // have none. The message pointer is kept until the step runs, so its target must outlive the
    // answerDialogs() call.
    UiHarness::DialogStep press(const QString& title, Qt::Key key, QString* message = nullptr)
    {
        return {title, [this, key, message](AbstractDialog* dialog) {
                    // The text is read before the key goes out, because the key may close the
                    // dialog that holds it.
                    if (message)
                        *message = messageOf(dialog);
                    m_ui->press(key);
                }};
    }

    // Answers the name question. setText() replaces what the keyboard held, and F1 accepts it. The
    // cast is unchecked, so the step depends on "File Name" being the title of a KeyboardDialog.
    UiHarness::DialogStep type(const QString& text)
    {
        return {QStringLiteral("File Name"), [this, text](AbstractDialog* dialog) {
                    static_cast<Tessary::KeyboardDialog*>(dialog)->keyboard()->setText(text);
                    m_ui->press(Qt::Key_F1);
                }};
    }

    // A step with its own code, for looking at a dialog before answering it. The code has to move
    // the chain on itself, by a key or a call that closes the dialog or opens the next one. Locals
    // captured by reference must live until answerDialogs() returns.
    UiHarness::DialogStep look(const QString& title, const std::function<void(AbstractDialog*)>& check)
    {
        return {title, check};
    }

    // The save dialog of trace files, on the folder "data" of "mmc".
    void prepareSave(FileDialog& dialog)
    {
        dialog.setNameFilters({QStringLiteral("*.sor")});
        dialog.setDefaultSuffix(QStringLiteral("sor"));
        // With a folder selected, Save asks for a name in that folder. A test that wants another
        // target calls selectFile() again afterwards and replaces this choice.
        dialog.selectFile(m_data);
    }

    // The first five labels are those of F1 to F5, in that order, so the position of a label tells
    // which key to press.
    QStringList softKeys() const { return m_ui->softKeys().mid(0, 5); }

private slots:
    // Runs before each test and each data row and builds the folders from nothing: "mmc" with
    // data/trace.sor and top.sor, and an empty "usb". The system applet is loaded last, since it
    // has to find both the folders and its settings.
    void init()
    {
        m_ui.reset(new UiHarness);
        m_mmc = Corvane::systemPath(QStringLiteral("/media/mmc"));
        m_usb = Corvane::systemPath(QStringLiteral("/media/usb"));
        m_data = m_mmc + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(m_data));
        QVERIFY(QDir().mkpath(m_usb));
        // This file is the one that overwrite and conflict tests collide with. The other, top.sor,
        // lies one level higher, so that a place's root folder holds a file beside the folder
        // "data".
        QVERIFY(writeFile(m_data + QStringLiteral("/trace.sor"), "old"));
        QVERIFY(writeFile(m_mmc + QStringLiteral("/top.sor"), "old"));
        const QString applets =
            UiHarness::application()->location(Corvane::CorvaneApplication::AppletsLocation);
        {
            // The block ends the life of the QSettings object, whose destructor writes pending
            // values to the file. Without it the applet could be restored before the settings are
            // on disk.
            QSettings settings(applets + QStringLiteral("/system.settings"), QSettings::IniFormat);
            // The group "/media" makes its subfolders storage places. The internal storage lies
            // inside one of them, "mmc", and adds no place of its own: the row count below is 2,
            // not 3.
            settings.setValue(QStringLiteral("paths/placeGroups"), QStringLiteral("/media"));
            settings.setValue(QStringLiteral("paths/internalStorage"), QStringLiteral("/media/mmc/data"));
        }
        // The order matters: the plugin is made known, the applets are installed, and only then is
        // there a system applet to restore. Each stage is checked, so a broken setup fails here
        // and not in some later dialog.
        QVERIFY(UiHarness::addAppletPlugin(QStringLiteral("system"), QStringLiteral(SCREENAPPLET_SYSTEM)));
        UiHarness::installApplets();
        QVERIFY(systemApplet());
        QVERIFY(systemApplet()->restore());
        QCOMPARE(systemApplet()->fileSystemPlaces()->rowCount(), 2);
    }

    // Qt Test runs this after a failed test too, so a half-finished one leaves nothing for the
    // next. The harness goes first, then the folders and settings it worked on. The application is
    // still asked for its location afterwards, so it must outlive the harness.
    void cleanup()
    {
        m_ui.reset();
        QDir(Corvane::systemPath(QStringLiteral("/media"))).removeRecursively();
        QFile::remove(UiHarness::application()->location(Corvane::CorvaneApplication::AppletsLocation)
                      + QStringLiteral("/system.settings"));
    }

    // An empty "name" means that the typed text is refused and the dialog stays open. Otherwise it
    // is the file name expected in the folder "data", after trimming and completion with the
    // default suffix.
    void saveNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("completed") << "trace2" << "trace2.sor";
        QTest::newRow("filtered suffix") << "trace2.sor" << "trace2.sor";
        // The filter "*.sor" is matched with regard to case here: "TRACE.SOR" does not count as
        // having the suffix, gets ".sor" added, and so does not collide with the existing
        // trace.sor either.
        QTest::newRow("case") << "TRACE.SOR" << "TRACE.SOR.sor";
        QTest::newRow("other suffix") << "trace.txt" << "trace.txt.sor";
        QTest::newRow("trimmed") << "  spaced  " << "spaced.sor";
        QTest::newRow("up a level") << "../x" << "";
        QTest::newRow("a level down") << "sub/x" << "";
        QTest::newRow("blank") << "   " << "";
        // saveNames() makes a folder of this name first. The text is a well-formed file name with
        // the right suffix, so what gets it refused is that a folder already has it.
        QTest::newRow("folder") << "dir.sor" << "";
    }

    // A good name takes two steps, the save dialog and the name question. A refused one takes a
    // third, in which the save dialog must be on top again and is cancelled.
    void saveNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QVERIFY(QDir().mkpath(m_data + QStringLiteral("/dir.sor")));
        // Taken after dir.sor is made, so that the comparison at the end covers just the dialog's
        // doing. Choosing a name gives back a path and must neither create nor change an entry.
        const QStringList before = listing(Corvane::systemRoot());
        FileDialog dialog(QFileDialog::AcceptSave);
        prepareSave(dialog);
        QStringList keys;
        bool stayedOpen = false;
        QList<UiHarness::DialogStep> steps{look(QStringLiteral("Save As"), [&](AbstractDialog*) {
                                               keys = softKeys();
                                               m_ui->press(Qt::Key_F1);
                                           }),
                                           type(typed)};
        if (name.isEmpty()) {
            steps.append(look(QStringLiteral("Save As"), [&](AbstractDialog* top) {
                // The title alone would also fit a second save dialog, so the pointer is compared
                // to prove that the same dialog came back.
                stayedOpen = top == &dialog;
                m_ui->press(Qt::Key_F2);
            }));
        }
        const int result = m_ui->answerDialogs([&] { return dialog.exec(); }, steps);
        QVERIFY(!m_ui->watchdogFired());
        // Fewer answered steps than listed would mean that an expected dialog did not appear, even
        // where the result happens to be right.
        QCOMPARE(m_ui->answeredSteps(), steps.size());
        QCOMPARE(keys, (QStringList{"Save", "Cancel", "New Folder", "Rename", "Delete"}));
        if (name.isEmpty()) {
            QVERIFY(stayedOpen);
            QCOMPARE(result, int(AbstractDialog::Canceled));
        } else {
            QCOMPARE(result, int(AbstractDialog::Accepted));
            QCOMPARE(dialog.selectedFilePath(), m_data + QDir::separator() + name);
        }
        QCOMPARE(listing(Corvane::systemRoot()), before);
    }

    // A folder that goes while the name is asked, answered without a name:
    // nothing is saved anywhere, and the dialog says why before it stays
    // open for another try.
    void noNameForAFolderGoneMeanwhile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("place gone, no name") << "usb" << "" << "The storage usb is not there";
        QTest::newRow("place gone, blanks") << "usb" << "   " << "The storage usb is not there";
        QTest::newRow("folder gone") << "mmc/data" << "" << "The folder data is not there";
    }

    void noNameForAFolderGoneMeanwhile()
    {
        QFETCH(QString, folder);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        const QString media = Corvane::systemPath(QStringLiteral("/media"));
        const QString target = media + QLatin1Char('/') + folder;
        FileDialog dialog(QFileDialog::AcceptSave);
        prepareSave(dialog);
        // Takes the place of the folder "data" that prepareSave() chose; for the "usb" rows this
        // moves the save to another storage place.
        dialog.selectFile(target);
        QStringList expected;
        for (const QString& entry : listing(Corvane::systemRoot())) {
            // What should be left is the listing without the target and what lies under it. The
            // slash in the prefix matters: for ".../usb" it drops ".../usb/x" but would keep a
            // neighbour such as ".../usb2". For "mmc/data" the file mmc/top.sor stays expected.
            if (entry != target && !entry.startsWith(target + QLatin1Char('/')))
                expected.append(entry);
        }
        QString said;
        bool stayedOpen = false;
        const QList<UiHarness::DialogStep> steps{
            press(QStringLiteral("Save As"), Qt::Key_F1),
            {QStringLiteral("File Name"),
             [&](AbstractDialog* keyboard) {
                 // The folder goes after Save was pressed and before the name is accepted, so a
                 // check made when the name question opened would come too early to notice it.
                 QVERIFY(QDir(target).removeRecursively());
                 static_cast<Tessary::KeyboardDialog*>(keyboard)->keyboard()->setText(typed);
                 m_ui->press(Qt::Key_F1);
             }},
            look(QString(), [&](AbstractDialog* box) {
                // The text is kept for the comparison after exec(), which wants the general line
                // first and the reason on the line below it.
                said = messageOf(box);
                m_ui->render(QStringLiteral("save-into-a-folder-gone"));
                m_ui->press(Qt::Key_Return);
            }),
            look(QStringLiteral("Save As"), [&](AbstractDialog* top) {
                stayedOpen = top == &dialog;
                m_ui->press(Qt::Key_F2);
            }),
        };
        const int result = m_ui->answerDialogs([&] { return dialog.exec(); }, steps);
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(m_ui->answeredSteps(), steps.size());
        QCOMPARE(said, QStringLiteral("Failed To Save File\n") + reason);
        QVERIFY(stayedOpen);
        QCOMPARE(result, int(AbstractDialog::Canceled));
        // Beyond the folder the test removed itself, nothing may differ. A dialog that made the
        // missing folder again, or saved into a neighbouring one, would fail here.
        QCOMPARE(listing(Corvane::systemRoot()), expected);
    }

    // A Save As open across a change of the system's mounts (made up here,
    // as the dialog's model hears of it) follows the places after it: a
    // stick whose folder goes leaves the list, one plugged in later joins
    // it and takes the save.
    void saveAsFollowsThePlacesAfterAMountChange()
    {
        const QString media = Corvane::systemPath(QStringLiteral("/media"));
        const QString stick = media + QStringLiteral("/stick");
        FileDialog dialog(QFileDialog::AcceptSave);
        prepareSave(dialog);
        QFileSystemModel* model = dialog.fileSystem();
        // Looks the index of "/media" up at each call, since a plain QModelIndex may not be kept
        // across changes of the model. The names are sorted because the row order is not what is
        // tested.
        const auto places = [&] {
            const QModelIndex top = model->index(media);
            QStringList names;
            for (int row = 0; row < model->rowCount(top); ++row)
                names.append(model->fileName(model->index(row, 0, top)));
            names.sort();
            return names;
        };
        QStringList before;
        QStringList unplugged;
        QStringList plugged;
        const QList<UiHarness::DialogStep> steps{
            look(QStringLiteral("Save As"),
                 [&](AbstractDialog*) {
                     // QFileSystemModel reads folders in a thread of its own, so the rows come in
                     // some time after the dialog opens. The macro keeps the event loop running
                     // while it waits, up to five seconds.
                     QTRY_COMPARE_WITH_TIMEOUT(places(), (QStringList{"mmc", "usb"}), 5000);
                     before = places();
                     // The watcher is looked up among the model's children, which makes the parent
                     // relation part of what this test needs. Without a watcher the step ends here
                     // and the checks after exec() fail.
                     auto* mounts = model->findChild<Corvane::MountWatcher*>();
                     QVERIFY(mounts);
                     // The signal is sent once, before either folder changes. Both the removal and
                     // the new folder must then be noticed without a second signal.
                     emit mounts->changed();
                     QVERIFY(QDir(m_usb).removeRecursively());
                     QTRY_COMPARE_WITH_TIMEOUT(places(), QStringList{"mmc"}, 5000);
                     unplugged = places();
                     QVERIFY(QDir().mkpath(stick));
                     QTRY_COMPARE_WITH_TIMEOUT(places(), (QStringList{"mmc", "stick"}), 5000);
                     plugged = places();
                     // The old stick is gone and the new one becomes the current folder, so the
                     // name typed next has to end up there, completed to onstick.sor.
                     dialog.fileWidget()->setCurrentPath(stick);
                     m_ui->press(Qt::Key_F1);
                 }),
            type(QStringLiteral("onstick")),
        };
        const int result = m_ui->answerDialogs([&] { return dialog.exec(); }, steps);
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(m_ui->answeredSteps(), steps.size());
        // The lists were already compared in the step, but a failure there left just the lambda. A
        // list that was not filled is still empty and fails here.
        QCOMPARE(before, (QStringList{"mmc", "usb"}));
        QCOMPARE(unplugged, QStringList{"mmc"});
        QCOMPARE(plugged, (QStringList{"mmc", "stick"}));
        QCOMPARE(result, int(AbstractDialog::Accepted));
        QCOMPARE(dialog.selectedFilePath(), stick + QStringLiteral("/onstick.sor"));
    }

    // "typed" tells whether the name comes from the name question or from selecting the file
    // itself. "confirm" tells whether the dialog may ask before it takes an existing file.
    void overwrite_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("selected") << false << true;
        QTest::newRow("typed") << true << true;
        QTest::newRow("unconfirmed") << false << false;
    }

    // The number of steps follows from the row: "unconfirmed" needs 1 (Save), "selected" 4 (Save,
    // No, Save, Yes), and "typed" 5, with the name question after the first Save.
    void overwrite()
    {
        QFETCH(bool, typed);
        QFETCH(bool, confirm);
        FileDialog dialog(QFileDialog::AcceptSave);
        prepareSave(dialog);
        dialog.setConfirmOverwrite(confirm);
        // With the file itself selected, Save has its name already and does not ask for one.
        // Otherwise the folder from prepareSave() stays selected and the name question comes up.
        if (!typed)
            dialog.selectFile(m_data + QStringLiteral("/trace.sor"));
        QString question;
        QString selectedAfterNo;
        QList<UiHarness::DialogStep> steps{press(QStringLiteral("Save As"), Qt::Key_F1)};
        if (typed)
            steps.append(type(QStringLiteral("trace")));
        if (confirm) {
            // F2 answers No first. The save dialog must then return with the file in question
            // selected, also when its name was typed, so that the next F1 leads straight to the
            // question again without asking for a name.
            steps.append(press(QString(), Qt::Key_F2, &question));
            steps.append(look(QStringLiteral("Save As"), [&](AbstractDialog*) {
                selectedAfterNo = dialog.fileSystem()->filePath(dialog.fileWidget()->selectedIndex());
                m_ui->press(Qt::Key_F1);
            }));
            steps.append(press(QString(), Qt::Key_F1));
        }
        const int result = m_ui->answerDialogs([&] { return dialog.exec(); }, steps);
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(m_ui->answeredSteps(), steps.size());
        QCOMPARE(result, int(AbstractDialog::Accepted));
        QCOMPARE(dialog.selectedFilePath(), m_data + QStringLiteral("/trace.sor"));
        if (confirm) {
            QCOMPARE(question, QStringLiteral("trace.sor already exists.\nAre you sure that you want to overwrite this file?"));
            QCOMPARE(selectedAfterNo, m_data + QStringLiteral("/trace.sor"));
        }
    }

    // Covers the limits on the file mode and the state of the keys for three kinds of entry: a
    // place's root folder, an ordinary folder and a file. Return in the list then opens the file.
    void openDialog()
    {
        FileDialog dialog(m_mmc, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
        // An open dialog needs something that exists, so AnyFile is turned down and the mode stays
        // ExistingFile.
        dialog.setFileMode(QFileDialog::AnyFile);
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
        QList<bool> openEnabled;
        QList<bool> rootKeys;
        const int result = m_ui->runNested([&] { return dialog.exec(); }, [&] {
            QCOMPARE(softKeys(), (QStringList{"Open", "Cancel", "New Folder", "Rename", "Delete"}));
            // On a place's root folder.
            rootKeys << dialog.deleteAction()->isEnabled() << dialog.renameAction()->isEnabled()
                     << dialog.newFolderAction()->isEnabled();
            QTRY_VERIFY(dialog.fileSystem()->index(m_mmc + QStringLiteral("/top.sor")).isValid());
            // The same Open key is read twice: a folder cannot be opened as a file, which gives
            // false, and top.sor gives true.
            dialog.selectFile(m_data);
            openEnabled << dialog.acceptAction()->isEnabled();
            dialog.selectFile(m_mmc + QStringLiteral("/top.sor"));
            openEnabled << dialog.acceptAction()->isEnabled();
            // Return goes to the widget with the focus, so the key press below tests the list's
            // own handling only if the tree view has it.
            QCOMPARE(QApplication::focusWidget(), dialog.fileWidget()->treeView());
            m_ui->press(Qt::Key_Return);
        });
        QVERIFY(!m_ui->watchdogFired());
        // In the order Delete, Rename, New Folder: the root folder of a place can be neither
        // deleted nor renamed, but it can take new folders.
        QCOMPARE(rootKeys, (QList<bool>{false, false, true}));
        QCOMPARE(openEnabled, (QList<bool>{false, true}));
        QCOMPARE(result, int(AbstractDialog::Accepted));
        QCOMPARE(dialog.selectedFilePath(), m_mmc + QStringLiteral("/top.sor"));

        // This dialog is not run; it just shows how a save dialog maps the modes. Directory
        // becomes AnyFile, and the plural ExistingFiles becomes the single ExistingFile.
        FileDialog save(m_mmc, QFileDialog::AcceptSave);
        save.setFileMode(QFileDialog::Directory);
        QCOMPARE(save.fileMode(), QFileDialog::AnyFile);
        save.setFileMode(QFileDialog::ExistingFiles);
        QCOMPARE(save.fileMode(), QFileDialog::ExistingFile);
    }

    // An empty "current" stands for the root folder of "mmc" itself. An empty "report" means that
    // no further message box follows the question.
    void deleteInDialog_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("report");
        QTest::newRow("No") << "data/trace.sor" << int(Qt::Key_F2) << "";
        QTest::newRow("Yes") << "data/trace.sor" << int(Qt::Key_F1) << "";
        QTest::newRow("place folder") << "" << int(Qt::Key_F1) << "The following could not be deleted:  mmc\nA storage place and what holds the places are not deleted";
    }

    void deleteInDialog()
    {
        QFETCH(QString, current);
        QFETCH(int, answer);
        QFETCH(QString, report);
        const QString path = current.isEmpty() ? m_mmc : m_mmc + QLatin1Char('/') + current;
        FileDialog dialog(m_mmc, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
        // The model has to know the entry before it can become the current one, and it reads the
        // folders in the background.
        QTRY_VERIFY(dialog.fileSystem()->index(path).isValid());
        dialog.fileWidget()->setCurrentPath(path);
        // The entry is current but not selected, which shows that deleting goes by the cursor and
        // does not need a selection.
        QVERIFY(!dialog.fileWidget()->selectionModel()->hasSelection());
        QString question;
        QString shown;
        // Calls remove() directly instead of pressing the key: on a place's root folder the Delete
        // key is disabled, and the refusal inside remove() could not be reached through it.
        QList<UiHarness::DialogStep> steps{look(QStringLiteral("Open"), [&](AbstractDialog*) { dialog.remove(); }),
                                           press(QString(), Qt::Key(answer), &question)};
        if (!report.isEmpty())
            steps.append(press(QString(), Qt::Key_F1, &shown));
        steps.append(look(QStringLiteral("Open"), [&](AbstractDialog* top) {
            QCOMPARE(top, static_cast<AbstractDialog*>(&dialog));
            m_ui->press(Qt::Key_F2);
        }));
        m_ui->answerDialogs([&] { return dialog.exec(); }, steps);
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(m_ui->answeredSteps(), steps.size());
        QCOMPARE(question, QStringLiteral("Are you sure that you want to permanently delete:  ")
                               + QFileInfo(path).fileName());
        QCOMPARE(shown, report);
        // The entry survives in two cases: the answer was No (F2), or a report said that it could
        // not be deleted. For the three rows that gives true, false, true.
        QCOMPARE(QFileInfo::exists(path), answer == Qt::Key_F2 || !report.isEmpty());
    }

    // Three dialogs share one initializer, through which a dialog hands its folder on to the next.
    // The start folder is the last one left if it still exists, and the default directory
    // otherwise.
    void lastDirectory()
    {
        Corvane::FileDialogInitializer start;
        start.places = systemApplet()->fileSystemPlaces();
        start.defaultDirectory = m_usb;
        {
            // No last directory is set yet, so the first dialog starts in the default one. The
            // block destroys it before the initializer is read and used again.
            FileDialog first(&start, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
            QCOMPARE(first.fileSystem()->filePath(first.fileWidget()->currentIndex()), m_usb);
            QTRY_VERIFY(first.fileSystem()->index(m_data + QStringLiteral("/trace.sor")).isValid());
            m_ui->runNested([&] { return first.exec(); }, [&] {
                // The current entry is a file, and the dialog is left by Cancel. Even so its
                // folder must be remembered: data/trace.sor gives "data", in the place "mmc".
                first.fileWidget()->setCurrentPath(m_data + QStringLiteral("/trace.sor"));
                m_ui->press(Qt::Key_F2);
            });
            QVERIFY(!m_ui->watchdogFired());
            QVERIFY(!first.isAccepted());
        }
        QCOMPARE(start.lastDirectory, m_data);
        QCOMPARE(start.lastPlace.name(), QStringLiteral("mmc"));
        {
            FileDialog second(&start, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
            QCOMPARE(second.fileSystem()->filePath(second.fileWidget()->currentIndex()), m_data);
        }
        // With the remembered folder removed, the third dialog has to fall back to the default
        // directory instead of starting on a path that is not there.
        QVERIFY(QDir(m_data).removeRecursively());
        FileDialog third(&start, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
        QCOMPARE(third.fileSystem()->filePath(third.fileWidget()->currentIndex()), m_usb);
    }

    // A save dialog opens with its start folder current and picked: Save
    // works at once, whether the folder is the last one left or the one
    // the dialog was made on.
    void opensReadyToSave_data()
    {
        QTest::addColumn<bool>("last");
        QTest::newRow("the last folder left") << true;
        QTest::newRow("the folder given") << false;
    }

    void opensReadyToSave()
    {
        QFETCH(bool, last);
        Corvane::FileDialogInitializer start;
        start.places = systemApplet()->fileSystemPlaces();
        start.lastDirectory = m_data;
        // Both ways lead to the same folder: through the initializer's last directory, or given to
        // the constructor directly. The initializer is declared before the dialog and so outlives
        // it.
        std::unique_ptr<FileDialog> dialog(last ? new FileDialog(&start, QFileDialog::AcceptSave, QFileDialog::AnyFile)
                                                : new FileDialog(m_data, QFileDialog::AcceptSave, QFileDialog::AnyFile));
        bool saveEnabled = false;
        QString current;
        QStringList picked;
        m_ui->runNested([&] { return dialog->exec(); }, [&] {
            saveEnabled = dialog->acceptAction()->isEnabled();
            current = dialog->fileSystem()->filePath(dialog->fileWidget()->currentIndex());
            // cleanPath() puts the paths into one form, so that a trailing or doubled slash does
            // not spoil the comparison with the folder's path.
            for (const QString& path : dialog->fileWidget()->selectedPaths())
                picked.append(QDir::cleanPath(path));
            m_ui->render(QStringLiteral("fileDialog/save-opened"));
            // Save is not pressed, as the state of its key is the point; Cancel ends the dialog
            // without a name question.
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(current, m_data);
        QCOMPARE(picked, QStringList{m_data});
        QVERIFY(saveEnabled);
    }

    // An entry that goes from under the dialog takes the current entry
    // along: the current entry moves to what is left beside it (else to
    // its folder), and Rename and Delete follow it.
    void keysFollowARemovedEntry_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("onEntry");
        // Here the cursor lands on the place "mmc", whose root folder may be neither renamed nor
        // deleted, so the keys must go off. In the other two rows it lands on an ordinary file or
        // folder and they stay on.
        QTest::newRow("the stick pulled out") << "usb/sub" << "usb" << "mmc" << false;
        QTest::newRow("the folder of the file deleted") << "mmc/data/trace.sor" << "mmc/data" << "mmc/top.sor" << true;
        QTest::newRow("the last entry of a folder") << "usb/sub/only.sor" << "usb/sub/only.sor" << "usb/sub" << true;
    }

    void keysFollowARemovedEntry()
    {
        QFETCH(QString, current);
        QFETCH(QString, removed);
        QFETCH(QString, next);
        QFETCH(bool, onEntry);
        const QString media = Corvane::systemPath(QStringLiteral("/media"));
        // Gives "usb" a folder with a single file. Removing that file leaves no neighbour, so the
        // cursor has to go up to "sub".
        QVERIFY(writeFile(m_usb + QStringLiteral("/sub/only.sor"), "only"));
        FileDialog dialog(m_mmc, QFileDialog::AcceptSave, QFileDialog::AnyFile);
        dialog.setNameFilters({QStringLiteral("*.sor")});
        const QString path = media + QLatin1Char('/') + current;
        // The folders on the way read, so that the model hears of changes
        // in them.
        QFileSystemModel* model = dialog.fileSystem();
        // Climbs from the entry's folder to the root of its place: for usb/sub/only.sor it visits
        // usb/sub, then usb, and stops at the folder above.
        for (QString folder = QFileInfo(path).path(); folder.startsWith(m_mmc) || folder.startsWith(m_usb);
             folder = QFileInfo(folder).path()) {
            const QModelIndex index = model->index(folder);
            if (model->canFetchMore(index))
                model->fetchMore(index);
            // Counts the entries on disk without the name filter. This agrees with the model
            // because the files made here all end in ".sor"; a file of another kind would upset
            // the comparison.
            const int entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
            QTRY_COMPARE(model->rowCount(index), entries);
        }
        dialog.selectFile(path);
        QCOMPARE(model->filePath(dialog.fileWidget()->currentIndex()), path);
        bool keysBefore = false;
        bool keysAfter = true;
        QString moved;
        // Makes part of a picture name out of the row's name, for example "the-stick-pulled-out",
        // so that the rows do not share one picture.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        m_ui->runNested([&] { return dialog.exec(); }, [&] {
            keysBefore = dialog.deleteAction()->isEnabled() && dialog.renameAction()->isEnabled();
            const QString gone = media + QLatin1Char('/') + removed;
            // The rows remove folders as well as a single file, and QFile::remove() does not
            // delete a folder.
            QVERIFY(QFileInfo(gone).isDir() ? QDir(gone).removeRecursively() : QFile::remove(gone));
            // The model hears of it in its own time; the current entry is
            // then one that is there.
            const auto currentPath = [&] { return model->filePath(dialog.fileWidget()->currentIndex()); };
            // Both halves are needed: the model may briefly have no current entry, or still show
            // the removed one, whose path no longer exists.
            QTRY_VERIFY(!currentPath().isEmpty() && QFileInfo::exists(currentPath()));
            moved = currentPath();
            keysAfter = dialog.deleteAction()->isEnabled() && dialog.renameAction()->isEnabled();
            m_ui->render(QStringLiteral("fileDialog/entry-removed-") + tag);
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(keysBefore);
        QCOMPARE(moved, media + QLatin1Char('/') + next);
        QCOMPARE(keysAfter, onEntry);
    }

    // The pulse-width folders of a test and its traces, as the dialog lists
    // them: folders first, then files, each by the numbers in their names.
    // The keys act on the entry shown: Rename and Delete on the one the
    // cursor is on, Right opens that folder, Return opens that file; a
    // renamed folder takes its place in the order at once.
    void entriesInNumberOrder()
    {
        // The test follows one cursor through renaming, opening a folder, deleting and opening a
        // file. The key counts depend on the row order, so a new entry in this folder means
        // counting again.
        const QString pulses = m_mmc + QStringLiteral("/pulses");
        // Made out of order on purpose. Compared as plain text the folders would run 10000ns,
        // 1000ns, 100ns, 20ns, so a list sorted that way cannot pass; likewise fibre-10 would come
        // before fibre-2.
        for (const char* folder : {"100ns", "1000ns", "10000ns", "20ns"})
            QVERIFY(QDir().mkpath(pulses + QLatin1Char('/') + QLatin1String(folder)));
        QVERIFY(writeFile(pulses + QStringLiteral("/1000ns/inner.sor")));
        QVERIFY(writeFile(pulses + QStringLiteral("/fibre-10.sor")));
        QVERIFY(writeFile(pulses + QStringLiteral("/fibre-2.sor")));
        FileDialog dialog(pulses, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("*.sor")});
        QFileSystemModel* model = dialog.fileSystem();
        Tessary::FileWidget* browser = dialog.fileWidget();
        // The cursor starts on the folder itself, one row above its entries, so the first Down
        // lands on the first entry.
        QCOMPARE(model->filePath(browser->currentIndex()), pulses);
        const auto currentPath = [&] { return model->filePath(browser->currentIndex()); };
        // The names the cursor passes over, one key press each.
        const auto walk = [&](Qt::Key key, int steps) {
            QStringList names;
            for (int step = 0; step < steps; ++step) {
                m_ui->press(key);
                names.append(QFileInfo(currentPath()).fileName());
            }
            return names;
        };
        QStringList down;
        QStringList renamedBeside;
        QString preset;
        QString opened;
        QString deleted;
        QString question;
        QString afterDelete;
        const QList<UiHarness::DialogStep> steps{
            look(QStringLiteral("Open"),
                 [&](AbstractDialog*) {
                     // The open folder is read once it is shown.
                     QTRY_COMPARE(model->rowCount(model->index(pulses)), 6);
                     // Six presses pass over the four folders and two files and end on
                     // fibre-10.sor. Four presses up lead from the sixth entry to the second,
                     // 100ns, which is the one to be renamed.
                     down = walk(Qt::Key_Down, 6);
                     walk(Qt::Key_Up, 4);
                     QVERIFY(m_ui->pressSoftKey(QStringLiteral("Rename")));
                 }),
            {QStringLiteral("Rename Folder"),
             [&](AbstractDialog* keyboard) {
                 auto* keys = static_cast<Tessary::KeyboardDialog*>(keyboard)->keyboard();
                 // The keyboard must offer the old name, which proves that Rename took the entry
                 // under the cursor.
                 preset = keys->text();
                 // The new name sorts between 20ns and 1000ns, so the folder should keep its
                 // neighbours; this is checked by walking over them.
                 keys->setText(QStringLiteral("150ns"));
                 m_ui->press(Qt::Key_F1);
             }},
            look(QStringLiteral("Open"),
                 [&](AbstractDialog*) {
                     // The old name leaves the list when the model hears of it.
                     QTRY_VERIFY(!model->index(pulses + QStringLiteral("/100ns")).isValid());
                     QCOMPARE(currentPath(), pulses + QStringLiteral("/150ns"));
                     // One press up gives 20ns, then two down give 150ns and 1000ns. The cursor is
                     // left on 1000ns, the folder with a file in it.
                     renamedBeside = walk(Qt::Key_Up, 1);
                     renamedBeside += walk(Qt::Key_Down, 2);
                     m_ui->press(Qt::Key_Right);
                     const QModelIndex folder = browser->currentIndex();
                     // The folder's content is read after it opens. Pressing Down before a row is
                     // there would go to the next folder, 10000ns, instead of to inner.sor.
                     QTRY_VERIFY(browser->isExpanded(folder) && model->rowCount(folder) > 0);
                     m_ui->press(Qt::Key_Down);
                     opened = currentPath();
                     // The first Left goes from the file to its folder and the second closes that
                     // folder. Down then leads to 10000ns and not back to inner.sor.
                     walk(Qt::Key_Left, 2);
                     deleted = walk(Qt::Key_Down, 1).value(0);
                     QVERIFY(m_ui->pressSoftKey(QStringLiteral("Delete")));
                 }),
            press(QString(), Qt::Key_F1, &question),
            look(QStringLiteral("Open"),
                 [&](AbstractDialog*) {
                     QTRY_VERIFY(!model->index(pulses + QStringLiteral("/10000ns")).isValid());
                     // The cursor should be on 1000ns, which is closed again. With 10000ns gone,
                     // the next Down reaches fibre-2.sor, the file that Return opens.
                     afterDelete = QFileInfo(currentPath()).fileName();
                     walk(Qt::Key_Down, 1);
                     m_ui->render(QStringLiteral("fileDialog/number-order"));
                     m_ui->press(Qt::Key_Return);
                 }),
        };
        const int result = m_ui->answerDialogs([&] { return dialog.exec(); }, steps);
        QCOMPARE(down, (QStringList{"20ns", "100ns", "1000ns", "10000ns", "fibre-2.sor", "fibre-10.sor"}));
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(m_ui->answeredSteps(), steps.size());
        QCOMPARE(preset, QStringLiteral("100ns"));
        QVERIFY(QFileInfo(pulses + QStringLiteral("/150ns")).isDir());
        QCOMPARE(renamedBeside, (QStringList{"20ns", "150ns", "1000ns"}));
        QCOMPARE(opened, pulses + QStringLiteral("/1000ns/inner.sor"));
        QCOMPARE(deleted, QStringLiteral("10000ns"));
        QCOMPARE(question, QStringLiteral("Are you sure that you want to permanently delete:  10000ns"));
        QVERIFY(!QFileInfo::exists(pulses + QStringLiteral("/10000ns")));
        // Its neighbour was deleted while this folder had just been visited, so it is checked that
        // the right one of the two went.
        QVERIFY(QFileInfo(pulses + QStringLiteral("/1000ns")).isDir());
        // The entry above the deleted one in the list.
        QCOMPARE(afterDelete, QStringLiteral("1000ns"));
        QCOMPARE(result, int(AbstractDialog::Accepted));
        QCOMPARE(dialog.selectedFilePath(), pulses + QStringLiteral("/fibre-2.sor"));
    }

    // The question names a file by its place and the path within it. A path that lies in no place
    // gets a text without any path.
    void pathConflictText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("in no place") << Corvane::systemPath(QStringLiteral("/etc/x.sor"))
                                     << "File already exists.\nAre you sure that you want to overwrite this file?";
        // Built with systemPath() and not from m_data, because this function runs before init()
        // has set the members for the row.
        QTest::newRow("in mmc") << Corvane::systemPath(QStringLiteral("/media/mmc/data/trace.sor"))
                                << "mmc:/data/trace.sor\nAlready exists.  Are you sure that you want to overwrite "
                                   "this file?";
    }

    // The plain answer: F1 overwrites, which accepts the dialog with SaveAction and leaves the
    // path as it was given.
    void pathConflictText()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        Tessary::FilePathConflictDialog dialog(path);
        QString shown;
        QSize size;
        QStringList keys;
        const int result = m_ui->runNested([&] { return dialog.popup(); }, [&] {
            shown = dialog.messageBox()->text();
            size = dialog.size();
            keys = m_ui->softKeys().mid(0, 2);
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(shown, text);
        QCOMPARE(size, QSize(420, 120));
        QCOMPARE(keys, (QStringList{"Overwrite", "Save As"}));
        QCOMPARE(result, int(AbstractDialog::Accepted));
        QCOMPARE(dialog.action(), int(FilePathDialog::SaveAction));
        QCOMPARE(dialog.filePath(), path);
    }

    // Goes through Save As three times within one question: cancelled, the same file chosen again,
    // and at last a new name. The question stays open until there is a path that does not
    // conflict.
    void pathConflictSaveAs()
    {
        const QString path = m_data + QStringLiteral("/trace.sor");
        Tessary::FilePathConflictDialog dialog(path);
        dialog.setDefaultSuffix(QStringLiteral("sor"));
        dialog.setNameFilters({QStringLiteral("*.sor")});
        // A value put in beforehand, to show that a cancelled save dialog leaves the action
        // untouched. Choosing the same file resets it to NoAction.
        dialog.setAction(FilePathDialog::RenameAction);
        QList<int> actions;
        auto saveAs = press(QStringLiteral(""), Qt::Key_F2);
        // Used for both returns to the question. It proves that the same dialog is on top, notes
        // its action before a key can change it, and presses Save As again.
        auto keepOpen = [&](AbstractDialog* top) {
            QCOMPARE(top, static_cast<AbstractDialog*>(&dialog));
            actions << dialog.action();
            m_ui->press(Qt::Key_F2);
        };
        const QList<UiHarness::DialogStep> steps{
            saveAs,
            press(QStringLiteral("Save As"), Qt::Key_F2), // the save dialog cancelled
            look(QString(), keepOpen),    // back: the earlier action; Save As again
            // The save dialog starts in the file's folder: the same file.
            look(QStringLiteral("Save As"), [&](AbstractDialog* top) {
                // Selecting the file itself means that no name is asked; the save dialog's own
                // overwrite question comes next.
                static_cast<FileDialog*>(top)->selectFile(path);
                m_ui->press(Qt::Key_F1);
            }),
            press(QString(), Qt::Key_F1), // overwrite: Yes
            look(QString(), keepOpen),    // back: action 0; Save As again
            look(QStringLiteral("Save As"), [&](AbstractDialog* top) {
                // Selecting the folder instead brings up the name question, which the last step
                // answers with "other"; the suffix set on the conflict dialog completes it to
                // other.sor.
                static_cast<FileDialog*>(top)->selectFile(m_data);
                m_ui->press(Qt::Key_F1);
            }),
            type(QStringLiteral("other")),
        };
        // The conflict question (a popup) has no title of its own; the save
        // dialog is "Save As": the steps alternate between them.
        const int result = m_ui->answerDialogs([&] { return dialog.popup(); }, steps);
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(m_ui->answeredSteps(), steps.size());
        QCOMPARE(actions, (QList<int>{FilePathDialog::RenameAction, FilePathDialog::NoAction}));
        QCOMPARE(result, int(AbstractDialog::Accepted));
        QCOMPARE(dialog.action(), int(FilePathDialog::SaveAction));
        QCOMPARE(dialog.filePath(), m_data + QStringLiteral("/other.sor"));
    }

    // First No at once, then Yes followed by a cancelled save dialog. Cancelling there returns to
    // the question, so a second answer is needed before it ends as Canceled.
    void saveFailure()
    {
        const QString path = m_data + QStringLiteral("/trace.sor");
        {
            Tessary::FileSaveFailureDialog dialog(path);
            QString shown;
            QStringList keys;
            const int result = m_ui->runNested([&] { return dialog.popup(); }, [&] {
                shown = dialog.messageBox()->text();
                keys = m_ui->softKeys().mid(0, 2);
                m_ui->press(Qt::Key_F2);
            });
            QVERIFY(!m_ui->watchdogFired());
            QCOMPARE(keys, (QStringList{"Yes", "No"}));
            QCOMPARE(shown, QStringLiteral("Failed to save file,\nmmc:/data/trace.sor\nDo you want to save it using a "
                                           "different name?"));
            QCOMPARE(result, int(AbstractDialog::Canceled));
        }
        Tessary::FileSaveFailureDialog dialog(path);
        bool saveDialog = false;
        const QList<UiHarness::DialogStep> steps{
            press(QString(), Qt::Key_F1),
            look(QStringLiteral("Save As"), [&](AbstractDialog* top) {
                // Checks the type as well as the title, so that another dialog called "Save As"
                // would not pass.
                saveDialog = qobject_cast<FileDialog*>(top) != nullptr;
                m_ui->press(Qt::Key_F2);
            }),
            press(QString(), Qt::Key_F2),
        };
        const int result = m_ui->answerDialogs([&] { return dialog.popup(); }, steps);
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(saveDialog);
        QCOMPARE(result, int(AbstractDialog::Canceled));
    }

    void longPathsWrap()
    {
        // A name of 120 equal letters has no space to break at, so it fits the width only if the
        // text may also wrap inside a word.
        const QString path = m_data + QLatin1Char('/') + QString(120, QLatin1Char('x')) + QStringLiteral(".sor");
        Tessary::FilePathConflictDialog dialog(path);
        m_ui->runNested([&] { return dialog.popup(); }, [&] {
            Corvane::MessageBoxWidget* message = dialog.messageBox();
            // geometry() is relative to the parent widget, so this compares the right edge of the
            // text with the width of the dialog. The height check after it demands room for at
            // least four lines.
            QVERIFY(message->geometry().right() < dialog.width());
            const int line = message->fontMetrics().lineSpacing();
            QVERIFY2(message->heightForWidth(message->width()) >= 4 * line,
                     qPrintable(QString::number(message->heightForWidth(message->width()))));
            m_ui->render(QStringLiteral("path-conflict-long"));
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
    }

    void nameConflictKeys()
    {
        FileNameConflictDialog dialog(QStringLiteral("trace.sor"));
        // With Overwrite All switched off, the keys behind it move up: F5 is Skip All here, while
        // nameConflictAnswers(), with the full set, finds Skip on it.
        dialog.setResolutionEnabled(FileNameConflictDialog::OverwriteAll, false);
        QCOMPARE(dialog.messageBox()->text(), QStringLiteral("trace.sor already exists.\nEnter a new file name."));
        QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("trace.sor"));
        // Position 5 lies right after "trace" and before ".sor", so typing changes the name and
        // leaves the suffix.
        QCOMPARE(dialog.nameEdit()->cursorPosition(), 5);
        QStringList keys;
        QList<bool> accept;
        const int result = m_ui->runNested([&] { return dialog.popup(); }, [&] {
            keys = m_ui->softKeys().mid(0, 5);
            accept << dialog.acceptAction()->isEnabled();
            // Together with the state at the start this makes eight values. New names give true;
            // the old name, "..", ".", a name with a slash and blanks give false.
            for (const char* text : {"trace2.sor", "trace.sor", "..", ".", "a/b", "  ", "trace3.sor"}) {
                dialog.nameEdit()->setText(QLatin1String(text));
                accept << dialog.acceptAction()->isEnabled();
            }
            m_ui->render(QStringLiteral("name-conflict"));
            // Puts back a name that Accept refuses, which shows that Skip All does not depend on
            // the text.
            dialog.nameEdit()->setText(QStringLiteral("trace.sor"));
            m_ui->press(Qt::Key_F5);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(keys, (QStringList{"Accept", "Cancel", "Overwrite", "Skip", "Skip All"}));
        QCOMPARE(accept, (QList<bool>{false, true, false, false, false, false, false, true}));
        QCOMPARE(result, int(AbstractDialog::Accepted));
        QCOMPARE(dialog.resolution(), FileNameConflictDialog::SkipAll);
        QCOMPARE(dialog.fileName(), QStringLiteral("trace.sor"));
    }

    // The text field holds "renamed.sor" in each row, but just the Rename answer may hand it out;
    // the others must give back the original name.
    void nameConflictAnswers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<QString>("name");
        QTest::newRow("Accept") << int(Qt::Key_F1) << int(FileNameConflictDialog::Rename) << "renamed.sor";
        QTest::newRow("Cancel") << int(Qt::Key_F2) << int(FileNameConflictDialog::Cancel) << "trace.sor";
        QTest::newRow("Overwrite") << int(Qt::Key_F3) << int(FileNameConflictDialog::Overwrite) << "trace.sor";
        QTest::newRow("Overwrite All") << int(Qt::Key_F4) << int(FileNameConflictDialog::OverwriteAll) << "trace.sor";
        QTest::newRow("Skip") << int(Qt::Key_F5) << int(FileNameConflictDialog::Skip) << "trace.sor";
    }

    void nameConflictAnswers()
    {
        QFETCH(int, key);
        QFETCH(int, resolution);
        QFETCH(QString, name);
        FileNameConflictDialog dialog(QStringLiteral("trace.sor"));
        m_ui->runNested([&] { return dialog.popup(); }, [&] {
            dialog.nameEdit()->setText(QStringLiteral("renamed.sor"));
            m_ui->press(Qt::Key(key));
        });
        // The exec result is not looked at here; the resolution is what tells the answers apart.
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(int(dialog.resolution()), resolution);
        QCOMPARE(dialog.fileName(), name);
    }

    void nameConflictRestricted()
    {
        FileNameConflictDialog dialog(QStringLiteral("trace.sor"));
        // With these two off, the user can neither leave the question unanswered nor give another
        // name; overwriting and skipping remain.
        dialog.setResolutionEnabled(FileNameConflictDialog::Cancel, false);
        dialog.setResolutionEnabled(FileNameConflictDialog::Rename, false);
        m_ui->runNested([&] { return dialog.popup(); }, [&] {
            QVERIFY(!dialog.cancelAction()->isVisible());
            // Its key shows nothing and does nothing.
            m_ui->press(Qt::Key(Qt::Key_F1 + m_ui->softKeys().indexOf(QStringLiteral("Cancel"))));
            QVERIFY(dialog.isRunning());
            QVERIFY(dialog.nameEdit()->isReadOnly());
            // A read-only line edit still takes text from code. The name would be a good one, so
            // Accept can be off here only because renaming is.
            dialog.nameEdit()->setText(QStringLiteral("other.sor"));
            QVERIFY(!dialog.acceptAction()->isEnabled());
            // Return does not take the disabled key's way.
            dialog.accept();
            QVERIFY(dialog.isRunning());
            // The key is found by its label, since its position depends on which answers are
            // shown: index 2, for example, would be F3. The check that follows rules out -1, the
            // result for a missing label.
            const int overwrite = m_ui->softKeys().indexOf(QStringLiteral("Overwrite"));
            QVERIFY(overwrite >= 0);
            m_ui->press(Qt::Key(Qt::Key_F1 + overwrite));
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(dialog.resolution(), FileNameConflictDialog::Overwrite);
    }

    // File dialogs have to work without storage places too: there is no place model, and a path
    // cannot be put in terms of a place, so both parts come back empty. Saving under another name
    // is still offered.
    void withoutSystemApplet()
    {
        // init() has installed and restored the applet by now, so it is taken away again before
        // the dialogs are made.
        UiHarness::uninstallApplets();
        QVERIFY(!systemApplet());
        FileDialog dialog(QFileDialog::AcceptSave);
        QVERIFY(!dialog.placeModel());
        Tessary::FileSaveFailureDialog failure(m_data + QStringLiteral("/trace.sor"));
        QVERIFY(failure.tessaryFilePath().isEmpty());
        QVERIFY(failure.placePath().isEmpty());
        bool opened = false;
        const QList<UiHarness::DialogStep> steps{
            press(QString(), Qt::Key_F1),
            look(QStringLiteral("Save As"), [&](AbstractDialog* top) {
                opened = qobject_cast<FileDialog*>(top) != nullptr;
                m_ui->press(Qt::Key_F2);
            }),
            press(QString(), Qt::Key_F2),
        };
        m_ui->answerDialogs([&] { return failure.popup(); }, steps);
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(opened);
    }

    // Runs the save chain and the failure question once to get their pictures. The checks are
    // coarse: the size of the screen, and that the keyboard really changed what is shown.
    void render()
    {
        FileDialog dialog(QFileDialog::AcceptSave);
        prepareSave(dialog);
        QTRY_VERIFY(dialog.fileSystem()->index(m_data + QStringLiteral("/trace.sor")).isValid());
        // Opens the folder so that the picture shows a file too; the wait before it makes sure
        // that the model knows that file.
        dialog.fileWidget()->expand(dialog.fileSystem()->index(m_data));
        QImage saveImage;
        QImage keyboardImage;
        const QList<UiHarness::DialogStep> steps{
            look(QStringLiteral("Save As"), [&](AbstractDialog*) {
                saveImage = m_ui->render(QStringLiteral("save-dialog"));
                m_ui->press(Qt::Key_F1);
            }),
            {QStringLiteral("File Name"),
             [&](AbstractDialog* top) {
                 static_cast<Tessary::KeyboardDialog*>(top)->keyboard()->setText(QStringLiteral("trace2"));
                 // Drawn after the text is set and before F1 closes the keyboard.
                 keyboardImage = m_ui->render(QStringLiteral("file-name"));
                 m_ui->press(Qt::Key_F1);
             }},
        };
        m_ui->answerDialogs([&] { return dialog.exec(); }, steps);
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(saveImage.size(), QSize(640, 480));
        QVERIFY(!keyboardImage.isNull());
        QVERIFY(saveImage != keyboardImage);

        Tessary::FileSaveFailureDialog failure(m_data + QStringLiteral("/trace.sor"));
        m_ui->runNested([&] { return failure.popup(); }, [&] {
            m_ui->render(QStringLiteral("save-failure"));
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the code that moc
// generates for it has to be included after it.
TESSARY_UI_TEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
