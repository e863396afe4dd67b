// The file manager screen among the system screens, worked by its soft and
// hard keys, on the storage places "mmc" and "usb" in the test's root: the
// keys' states, selecting, the label of the current entry, the destination
// dialog, and copies that run in the background with their indicator.
// Images: the screen, the destination dialog, a name conflict and a slowed
// transfer with its progress bar.

#include "SystemAppletPlaces.h"
#include "TestFiles.h"
#include "UiHarness.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/system/FileSystemPlaceListModel.h"
#include "corvane/lib/core/MountTable.h"
#include "corvane/lib/core/SystemPath.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/IndicatorBar.h"
#include "tessary/lib/ui/StatusBar.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/filedialog/FileNameConflictDialog.h"
#include "tessary/lib/ui/widget/treeview/TreeView.h"
#include "tessary/plugins/systemapplet/BackgroundFileOperation.h"
#include "tessary/plugins/systemapplet/FileCopyIndicator.h"
#include "tessary/plugins/systemapplet/FileManagerDialog.h"
#include "tessary/plugins/systemapplet/FileManagerScreen.h"
#include "tessary/plugins/systemapplet/FileManagerWidget.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"

#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Corvane::AbstractDialog;
using Corvane::Test::listing;

namespace {

// Names as the file system holds them, bytes that are not UTF-8, and as
// the screen shows them.
const QByteArray UndecodableFile("trace-\xff\xfe.sor");
const QByteArray UndecodableFolder("d\xe9j\xe0");
const QString ShownFile = QStringLiteral("trace-\\xff\\xfe.sor");
const QString ShownFolder = QStringLiteral("d\\xe9j\\xe0");

bool makeRawFile(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

bool rawExists(const QByteArray& path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
}

QByteArray rawContent(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "(unreadable)";
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n < 0 ? QByteArray("(unreadable)") : QByteArray(buffer, int(n));
}

} // namespace

using Corvane::Test::writeFile;
using Tessary::SystemFileManagerScreen;
using Tessary::Test::UiHarness;

class TestFileManager : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<UiHarness> m_ui;
    QString m_media;
    QString m_mmc;
    QString m_usb;
    QString m_data;

    SystemFileManagerScreen* screen() const
    {
        return qobject_cast<SystemFileManagerScreen*>(
            m_ui->controller()->rootScreen()->screenAt(QStringLiteral("/system/fileManager")));
    }

    Corvane::IndicatorBar* indicators() const { return m_ui->statusBar()->systemTray()->indicators(); }

    Tessary::FileCopyIndicator* copyIndicator() const
    {
        for (int i = 0; i < indicators()->count(); ++i) {
            if (auto* found = qobject_cast<Tessary::FileCopyIndicator*>(indicators()->indicatorAt(i)))
                return found;
        }
        return nullptr;
    }

    static void setCopyDuration(const QByteArray& text)
    {
        QVERIFY(writeFile(Corvane::systemPath(QStringLiteral("/etc/tessary/debug/copy_duration_ms")), text));
        Tessary::BackgroundFileOperation reader;
        Q_UNUSED(reader);
    }

    // Answers a transfer's folder dialog with the USB stick's folder.
    void chooseUsb(AbstractDialog* dialog)
    {
        auto* files = qobject_cast<Tessary::FileDialog*>(dialog);
        QVERIFY(files);
        files->selectFile(m_usb);
        QCOMPARE(files->selectedFilePath(), m_usb);
        m_ui->press(Qt::Key_F1);
    }

    // Presses Copy or Move and picks the USB stick's folder in the dialog.
    void transferToUsbByKeys(const QString& key)
    {
        auto choose = [&](AbstractDialog* dialog) { chooseUsb(dialog); };
        m_ui->answerDialogs(
            [&] {
                pressSoftKey(key);
                return 0;
            },
            {{QStringLiteral("Choose Destination Folder"), choose}});
        QVERIFY(!m_ui->watchdogFired());
    }

    // Shows the file manager with @p path (in the places) as current entry.
    void showAt(const QString& path)
    {
        SystemFileManagerScreen* manager = screen();
        QVERIFY(manager);
        QVERIFY(manager->showScreen());
        QCoreApplication::processEvents();
        Tessary::FileManagerWidget* view = manager->fileView();
        QFileSystemModel* model = view->fileSystem();
        QVERIFY(model->index(path).isValid());
        // The model reads folders in the background: wait for the whole
        // folder, so that keys move among all its entries.
        const QModelIndex folder = model->index(path).parent();
        if (model->canFetchMore(folder))
            model->fetchMore(folder);
        const int entries = QDir(model->filePath(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
        QTRY_COMPARE(model->rowCount(folder), entries);
        view->setCurrentPath(path);
        QCOMPARE(view->fileSystem()->filePath(view->currentIndex()), path);
        view->treeView()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(view->fileListHasFocus());
    }

    // In the data folder: a file and a folder (with a file) whose names
    // are not UTF-8.
    void makeUndecodableNames()
    {
        const QByteArray data = QFile::encodeName(m_data);
        QVERIFY(makeRawFile(data + '/' + UndecodableFile, "raw trace"));
        QCOMPARE(::mkdir((data + '/' + UndecodableFolder).constData(), 0700), 0);
        QVERIFY(makeRawFile(data + '/' + UndecodableFolder + "/inside.sor", "inside"));
    }

    // The data folder's entries as the list shows them.
    QStringList shownEntries() const
    {
        QFileSystemModel* model = screen()->fileView()->fileSystem();
        const QModelIndex folder = model->index(m_data);
        QStringList shown;
        for (int row = 0; row < model->rowCount(folder); ++row)
            shown.append(model->index(row, 0, folder).data().toString());
        shown.sort();
        return shown;
    }

    // Presses the soft key showing @p text, on whichever page it is.
    void pressSoftKey(const QString& text)
    {
        for (int page = 0; page < 3; ++page) {
            const int index = m_ui->softKeys().indexOf(text);
            if (index >= 0) {
                m_ui->press(Qt::Key(Qt::Key_F1 + index));
                return;
            }
            // The last key of a full page leads to the next one.
            m_ui->press(Qt::Key_F6);
        }
        QFAIL(qPrintable(text + QStringLiteral(" is on no page")));
    }

private slots:
    void init()
    {
        m_ui.reset(new UiHarness);
        m_media = Corvane::systemPath(QStringLiteral("/media"));
        m_mmc = m_media + QStringLiteral("/mmc");
        m_usb = m_media + QStringLiteral("/usb");
        m_data = m_mmc + QStringLiteral("/data");
        QVERIFY(writeFile(m_data + QStringLiteral("/a.sor"), "alpha"));
        QVERIFY(writeFile(m_data + QStringLiteral("/b.sor"), "bravo"));
        QVERIFY(writeFile(m_data + QStringLiteral("/c.sor"), "charlie"));
        const QString failure = Tessary::Test::installSystemApplet(QStringLiteral(SYSTEMUI_PLUGIN), true);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        setCopyDuration("0\n");
    }

    void cleanup()
    {
        QVERIFY(Tessary::BackgroundFileOperation::cancelAll(5000));
        m_ui.reset();
        QDir(m_media).removeRecursively();
        QFile::remove(Tessary::Test::systemAppletSettingsFile());
    }

    void softKeys()
    {
        showAt(m_data + QStringLiteral("/a.sor"));
        QStringList texts;
        for (QAction* action : screen()->actions(0)->column(0))
            texts.append(action->text());
        QCOMPARE(texts, (QStringList{"New Folder", "Select", "Move", "Copy", "Rename", "Delete", "Select All",
                                     "Clear Selection", "Selection Mode"}));
        QCOMPARE(m_ui->titleBar()->text(), QStringLiteral("File Manager"));
        m_ui->render(QStringLiteral("fileManager"));
        // New Folder shows the style's icon.
        const QIcon shown = screen()->newFolderAction()->icon();
        const QIcon standard = screen()->style()->standardIcon(QStyle::SP_FileDialogNewFolder);
        QVERIFY(!shown.isNull());
        QCOMPARE(shown.availableSizes(), standard.availableSizes());
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
            QCOMPARE(shown.pixmap(32, mode).toImage(), standard.pixmap(32, mode).toImage());
    }

    void keyStates_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("onEntry");
        QTest::newRow("a place's root folder") << "mmc" << false;
        QTest::newRow("another place's root folder") << "usb" << false;
        QTest::newRow("a folder inside a place") << "mmc/data" << true;
        QTest::newRow("a file") << "mmc/data/a.sor" << true;
    }

    void keyStates()
    {
        QFETCH(QString, current);
        QFETCH(bool, onEntry);
        showAt(m_media + QLatin1Char('/') + current);
        SystemFileManagerScreen* manager = screen();
        for (QAction* action : {manager->selectAction(), manager->moveAction(), manager->copyAction(),
                                manager->renameAction(), manager->deleteAction()})
            QVERIFY2(action->isEnabled() == onEntry, qPrintable(action->text()));
        QVERIFY(manager->newFolderAction()->isEnabled());
    }

    void selectToggles()
    {
        showAt(m_data + QStringLiteral("/a.sor"));
        SystemFileManagerScreen* manager = screen();
        QCOMPARE(manager->selectAction()->text(), QStringLiteral("Select"));
        pressSoftKey(QStringLiteral("Select"));
        QCOMPARE(manager->fileView()->selectedPaths(), QStringList{m_data + QStringLiteral("/a.sor")});
        QCOMPARE(manager->selectAction()->text(), QStringLiteral("Deselect"));
        QVERIFY(m_ui->softKeys().contains(QStringLiteral("Deselect")));
        pressSoftKey(QStringLiteral("Deselect"));
        QCOMPARE(manager->fileView()->selectedPaths(), QStringList());
        QCOMPARE(manager->selectAction()->text(), QStringLiteral("Select"));
        // Without the focus in the list there is nothing to select.
        manager->fileView()->treeView()->clearFocus();
        QTRY_VERIFY(!manager->selectAction()->isEnabled());
    }

    // The list in number order (pulse-width folders: "20ns" before "100ns"
    // before "1000ns"), and the keys on the entry shown: the label names
    // it, Select picks it, a running selection picks each entry passed.
    void keysPickTheEntryShown()
    {
        for (const char* folder : {"100ns", "1000ns", "10000ns", "20ns"})
            QVERIFY(QDir().mkpath(m_data + QLatin1Char('/') + QLatin1String(folder)));
        showAt(m_data + QStringLiteral("/20ns"));
        SystemFileManagerScreen* manager = screen();
        Tessary::FileManagerWidget* view = manager->fileView();
        QStringList passed;
        QStringList labels;
        const auto down = [&] {
            m_ui->press(Qt::Key_Down);
            passed.append(QFileInfo(view->fileSystem()->filePath(view->currentIndex())).fileName());
            labels.append(manager->currentItemLabel()->text());
        };
        down();
        pressSoftKey(QStringLiteral("Select"));
        const QStringList first = view->selectedPaths();
        down();
        down();
        pressSoftKey(QStringLiteral("Select"));
        const QStringList both = view->selectedPaths();
        pressSoftKey(QStringLiteral("Selection Mode"));
        QCOMPARE(view->fileListRunningSelectionMode(), Tessary::TreeView::RunningSelect);
        down();
        down();
        const QStringList all = view->selectedPaths();

        // The picked entries in any order.
        const auto entries = [this](QStringList names) {
            for (QString& name : names)
                name.prepend(m_data + QLatin1Char('/'));
            return QSet<QString>(names.begin(), names.end());
        };
        QCOMPARE(passed, (QStringList{"100ns", "1000ns", "10000ns", "a.sor", "b.sor"}));
        QCOMPARE(labels, (QStringList{"mmc:/data/100ns", "mmc:/data/1000ns", "mmc:/data/10000ns", "mmc:/data/a.sor",
                                      "mmc:/data/b.sor"}));
        QCOMPARE(first, QStringList{m_data + QStringLiteral("/100ns")});
        QCOMPARE(QSet<QString>(both.begin(), both.end()), entries({"100ns", "10000ns"}));
        QCOMPARE(QSet<QString>(all.begin(), all.end()), entries({"100ns", "10000ns", "a.sor", "b.sor"}));
    }

    void selectionModeCycles()
    {
        showAt(m_data + QStringLiteral("/a.sor"));
        SystemFileManagerScreen* manager = screen();
        QCOMPARE(manager->selectionModeAction()->statusTip(), QStringLiteral("Unchanged"));
        QStringList tips;
        for (int i = 0; i < 3; ++i) {
            pressSoftKey(QStringLiteral("Selection Mode"));
            tips.append(manager->selectionModeAction()->statusTip());
        }
        QCOMPARE(tips, (QStringList{"Select", "Deselect", "Unchanged"}));
        QCOMPARE(manager->selectionModeAction()->text(), QStringLiteral("Selection Mode"));
        QCOMPARE(manager->fileView()->fileListRunningSelectionMode(), Tessary::TreeView::NoRunningSelection);
    }

    void currentItemLabel()
    {
        showAt(m_data + QStringLiteral("/a.sor"));
        QLabel* label = screen()->currentItemLabel();
        QCOMPARE(label->text(), QStringLiteral("mmc:/data/a.sor"));
        screen()->fileView()->treeView()->clearFocus();
        QTRY_COMPARE(label->text(), QString());
        screen()->fileView()->treeView()->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(label->text(), QStringLiteral("mmc:/data/a.sor"));
        m_ui->press(Qt::Key_Down);
        QTRY_COMPARE(label->text(), QStringLiteral("mmc:/data/b.sor"));
    }

    // Deleting the folder that holds the current entry: the current entry
    // moves to what is left beside the folder, else to the place, and the
    // label and the keys follow it.
    void deletedFolderOfTheCurrentEntry_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("onEntry");
        QTest::newRow("alone in its place") << "" << "mmc:" << false;
        QTest::newRow("beside a file") << "notes.sor" << "mmc:/notes.sor" << true;
    }

    void deletedFolderOfTheCurrentEntry()
    {
        QFETCH(QString, beside);
        QFETCH(QString, label);
        QFETCH(bool, onEntry);
        if (!beside.isEmpty())
            QVERIFY(writeFile(m_mmc + QLatin1Char('/') + beside, "beside"));
        showAt(m_data + QStringLiteral("/a.sor"));
        SystemFileManagerScreen* manager = screen();
        Tessary::FileManagerWidget* view = manager->fileView();
        QFileSystemModel* model = view->fileSystem();
        // Both levels read: the model hears of what goes from them.
        const QModelIndex place = model->index(m_mmc);
        if (model->canFetchMore(place))
            model->fetchMore(place);
        QTRY_COMPARE(model->rowCount(place), beside.isEmpty() ? 1 : 2);
        // The folder picked, the file inside it current.
        view->selectPath(m_data);
        QCOMPARE(view->selectedPaths(), QStringList{m_data});
        QCOMPARE(model->filePath(view->currentIndex()), m_data + QStringLiteral("/a.sor"));
        QCOMPARE(manager->currentItemLabel()->text(), QStringLiteral("mmc:/data/a.sor"));
        QString question;
        m_ui->answerDialogs(
            [&] {
                pressSoftKey(QStringLiteral("Delete"));
                return 0;
            },
            {{QStringLiteral("Delete Confirmation"), [&](AbstractDialog* dialog) {
                  question = qobject_cast<Tessary::MessageBox*>(dialog)->messageWidget()->text();
                  m_ui->press(Qt::Key_F1);
              }}});
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(question, QStringLiteral("Are you sure that you want to permanently delete:  data"));
        QTRY_VERIFY(!QFileInfo::exists(m_data));
        QTRY_COMPARE(manager->currentItemLabel()->text(), label);
        QCOMPARE(model->filePath(view->currentIndex()), QDir::cleanPath(m_mmc + QLatin1Char('/') + beside));
        for (QAction* action : {manager->moveAction(), manager->copyAction(), manager->renameAction(),
                                manager->deleteAction()})
            QVERIFY2(action->isEnabled() == onEntry, qPrintable(action->text()));
        m_ui->render(QStringLiteral("fileManager-folder-deleted-") + (onEntry ? "beside" : "alone"));
    }

    // From home by its key alone: the list has the focus at once; Right,
    // Down and the wheel move through it to a file, whose keys then work.
    void worksFromHomeByKeys()
    {
        m_ui->controller()->showHome();
        m_ui->press(Qt::Key_F9);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/fileManager"));
        Tessary::FileManagerWidget* view = screen()->fileView();
        QTRY_VERIFY(view->fileListHasFocus());
        QVERIFY(view->currentIndex().isValid());
        m_ui->render(QStringLiteral("fileManager-from-home"));

        QFileSystemModel* model = view->fileSystem();
        const QString target = m_data + QStringLiteral("/a.sor");
        // The storage places' folder is read in the background: the walk
        // starts once both places are listed.
        const QModelIndex places = model->index(QFileInfo(m_mmc).absolutePath());
        QTRY_VERIFY(model->rowCount(places) >= 2);
        // Along a level Down, and Up from its end (the list does not wrap).
        Qt::Key along = Qt::Key_Down;
        for (int step = 0; step < 12 && model->filePath(view->currentIndex()) != target; ++step) {
            const QPersistentModelIndex at = view->currentIndex();
            if (target.startsWith(model->filePath(at) + QLatin1Char('/'))) {
                // Right opens the folder; Down steps into it once it is read.
                m_ui->press(Qt::Key_Right);
                QTRY_VERIFY(view->isExpanded(at) && model->rowCount(at) > 0);
                m_ui->press(Qt::Key_Down);
                QTRY_VERIFY2(view->currentIndex().parent() == at, qPrintable(model->filePath(at)));
                along = Qt::Key_Down;
                continue;
            }
            m_ui->press(along);
            if (!view->fileListHasFocus() || view->currentIndex() == at) {
                // At the list's end the arrow goes on to the next control:
                // back to the list, and the other way along it.
                const Qt::Key back = along == Qt::Key_Down ? Qt::Key_Up : Qt::Key_Down;
                if (!view->fileListHasFocus())
                    m_ui->press(back);
                QVERIFY(view->fileListHasFocus());
                along = back;
                if (view->currentIndex() == at)
                    m_ui->press(along);
            }
            QVERIFY2(view->currentIndex() != at, qPrintable(model->filePath(at)));
        }
        QCOMPARE(model->filePath(view->currentIndex()), target);
        for (QAction* action : {screen()->selectAction(), screen()->moveAction(), screen()->copyAction(),
                                screen()->renameAction(), screen()->deleteAction()})
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        QCOMPARE(screen()->currentItemLabel()->text(), QStringLiteral("mmc:/data/a.sor"));

        // A step of the wheel moves to the next entry.
        UiHarness::turnWheel(view->treeView(), 120);
        QTRY_COMPARE(model->filePath(view->currentIndex()), m_data + QStringLiteral("/b.sor"));
        m_ui->render(QStringLiteral("fileManager-by-keys"));
    }

    void hardKeyLeaves()
    {
        QVERIFY(m_ui->controller()->rootScreen()->screenAt(QStringLiteral("/system/settings"))->showScreen());
        m_ui->press(Qt::Key_F9);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/fileManager"));
        m_ui->press(Qt::Key_F9);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/settings"));
    }

    void destinationDialog_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("acceptKey");
        QTest::newRow("copy") << "Copy" << "Copy";
        QTest::newRow("move") << "Move" << "Move To Here";
    }

    void destinationDialog()
    {
        QFETCH(QString, command);
        QFETCH(QString, acceptKey);
        showAt(m_data + QStringLiteral("/a.sor"));
        const QStringList before = listing(m_media);
        QStringList keys;
        QString title;
        QString shown;
        auto look = [&](AbstractDialog* dialog) {
            keys = m_ui->softKeys();
            title = m_ui->titleBar()->text();
            if (auto* files = qobject_cast<Tessary::FileDialog*>(dialog))
                shown = files->selectedFilePath();
            m_ui->render(QStringLiteral("destination-") + command.toLower());
            m_ui->press(Qt::Key_F2);
        };
        m_ui->answerDialogs(
            [&] {
                pressSoftKey(command);
                return 0;
            },
            {{QStringLiteral("Choose Destination Folder"), look}});
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(m_ui->answeredSteps(), 1);
        QCOMPARE(title, QStringLiteral("Choose Destination Folder"));
        QCOMPARE(keys.value(0), acceptKey);
        QCOMPARE(keys.value(1), QStringLiteral("Cancel"));
        QCOMPARE(shown, m_data);
        // Cancelled: nothing started.
        QVERIFY(!copyIndicator());
        QCOMPARE(listing(m_media), before);
    }

    void copyTwoFilesByKeys()
    {
        showAt(m_data + QStringLiteral("/a.sor"));
        pressSoftKey(QStringLiteral("Select"));
        m_ui->press(Qt::Key_Down);
        pressSoftKey(QStringLiteral("Select"));
        QCOMPARE(screen()->fileView()->selectedPaths().size(), 2);
        transferToUsbByKeys(QStringLiteral("Copy"));
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("Successfully Transfered 2 Files"));
        QCOMPARE(Corvane::Test::listing(m_usb), (QStringList{m_usb + "/a.sor", m_usb + "/b.sor"}));
        // When the closing text's time is up the line is empty: the text of
        // a transfer that has ended does not come back.
        QTRY_VERIFY_WITH_TIMEOUT(m_ui->statusBar()->currentMessage() != QStringLiteral("Successfully Transfered 2 Files"),
                                 15000);
        QCOMPARE(m_ui->statusBar()->currentMessage(), QString());
        QFile copied(m_usb + QStringLiteral("/b.sor"));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("bravo"));
        QVERIFY(QFileInfo::exists(m_data + QStringLiteral("/a.sor")));
        QTRY_VERIFY(!copyIndicator());
    }

    // Select All takes what the list shows inside the current entry's
    // storage place; the open folders of another place stay unselected.
    void selectAllKeepsToThePlace()
    {
        QVERIFY(writeFile(m_usb + QStringLiteral("/u.sor"), "usb"));
        QVERIFY(writeFile(m_data + QStringLiteral("/sub/d.sor"), "delta"));
        showAt(m_data + QStringLiteral("/a.sor"));
        Tessary::FileManagerWidget* view = screen()->fileView();
        QFileSystemModel* model = view->fileSystem();
        // Every folder open and read at once: the model reads folders in
        // the background and sorts the places as they come in, which can
        // leave a branch closed under load; a folder found closed is opened
        // again.
        const QStringList folders{m_usb, m_mmc, m_data, m_data + QStringLiteral("/sub")};
        const auto allOpen = [&] {
            bool open = true;
            for (const QString& folder : folders) {
                const QModelIndex index = model->index(folder);
                if (!view->isExpanded(index)) {
                    view->expand(index);
                    open = false;
                }
                if (model->rowCount(index) != QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size())
                    open = false;
            }
            return open;
        };
        QTRY_VERIFY2(allOpen(), "the folders of both places did not stay open");
        view->setCurrentPath(m_data + QStringLiteral("/a.sor"));
        pressSoftKey(QStringLiteral("Select All"));
        m_ui->render(QStringLiteral("fileManager-select-all"));
        QStringList picked = view->selectedPaths();
        picked.sort();
        QCOMPARE(picked, listing(m_mmc));
        // From the other place, that place's entries alone.
        view->setCurrentPath(m_usb + QStringLiteral("/u.sor"));
        pressSoftKey(QStringLiteral("Select All"));
        QCOMPARE(view->selectedPaths(), QStringList{m_usb + QStringLiteral("/u.sor")});
    }

    // A storage place is never among the entries picked: Select All and a
    // running selection over the places pick only what lies in them, and a
    // move takes those entries along.
    void placesAreNeverPicked_data()
    {
        QTest::addColumn<bool>("selectAll");
        QTest::newRow("Select All, then Move") << true;
        QTest::newRow("Selection Mode over the places") << false;
    }

    void placesAreNeverPicked()
    {
        QFETCH(bool, selectAll);
        Tessary::FileManagerWidget* view = screen()->fileView();
        if (selectAll) {
            showAt(m_data + QStringLiteral("/a.sor"));
            pressSoftKey(QStringLiteral("Select All"));
        } else {
            showAt(m_mmc);
            // The running selection takes the current entry, then each one
            // the current moves to.
            pressSoftKey(QStringLiteral("Selection Mode"));
            QCOMPARE(view->fileListRunningSelectionMode(), Tessary::TreeView::RunningSelect);
            view->setCurrentPath(m_usb);
            QCOMPARE(view->fileSystem()->filePath(view->currentIndex()), m_usb);
        }
        const QStringList picked = view->selectedPaths();
        QVERIFY2(!picked.contains(m_mmc) && !picked.contains(m_usb), qPrintable(picked.join(' ')));
        QVERIFY(picked.contains(m_data) || !selectAll);
        if (!selectAll)
            return;
        transferToUsbByKeys(QStringLiteral("Move"));
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("Successfully Transfered 3 Files"));
        QCOMPARE(Corvane::Test::listing(m_usb), (QStringList{m_usb + "/data", m_usb + "/data/a.sor",
                                                             m_usb + "/data/b.sor", m_usb + "/data/c.sor"}));
        QVERIFY(QFileInfo(m_mmc).isDir());
    }

    // A file system mounted on a listed place folder tells the folder's
    // watch nothing (here the model watches nothing, as blind as a watch
    // is to a mount); a change of the system's mounts has the places read
    // again.
    void followsMounts()
    {
        QVERIFY(writeFile(m_usb + QStringLiteral("/bare.sor"), "folder's own"));
        showAt(m_usb + QStringLiteral("/bare.sor"));
        QFileSystemModel* model = screen()->fileView()->fileSystem();
        model->setOption(QFileSystemModel::DontWatchForChanges);
        const auto shown = [model](const QString& folder) {
            const QModelIndex parent = model->index(folder);
            QStringList names;
            for (int row = 0; row < model->rowCount(parent); ++row)
                names.append(model->fileName(model->index(row, 0, parent)));
            names.sort();
            return names;
        };
        QCOMPARE(shown(m_usb), QStringList{"bare.sor"});
        QVERIFY(QFile::remove(m_usb + QStringLiteral("/bare.sor")));
        QVERIFY(writeFile(m_usb + QStringLiteral("/stick/a.sor"), "on the stick"));
        QVERIFY(writeFile(m_usb + QStringLiteral("/b.sor"), "on the stick"));
        auto* mounts = model->findChild<Corvane::MountWatcher*>();
        QVERIFY(mounts);
        emit mounts->changed();
        QTRY_COMPARE(shown(m_usb), (QStringList{"b.sor", "stick"}));
    }

    // Names that are not UTF-8 are listed, with each such byte shown as
    // "\xNN", and the entry keeps its own name.
    void listsNamesThatAreNotUtf8()
    {
        makeUndecodableNames();
        const QString file = m_data + QLatin1Char('/') + QFile::decodeName(UndecodableFile);
        showAt(file);
        QCOMPARE(shownEntries(), (QStringList{"a.sor", "b.sor", "c.sor", ShownFolder, ShownFile}));
        Tessary::FileManagerWidget* view = screen()->fileView();
        QCOMPARE(QFile::encodeName(view->fileSystem()->filePath(view->currentIndex())),
                 QFile::encodeName(m_data) + '/' + UndecodableFile);
        QCOMPARE(screen()->currentItemLabel()->text(), QStringLiteral("mmc:/data/") + ShownFile);
        // The arrows move through them as through any entry, once the model
        // has sorted the folder (its only folder first), which it does after
        // reading it.
        const QPersistentModelIndex folder =
            view->fileSystem()->index(m_data + QLatin1Char('/') + QFile::decodeName(UndecodableFolder));
        QTRY_COMPARE(folder.row(), 0);
        for (int step = 0; step < 4 && view->currentIndex().data().toString() != ShownFolder; ++step)
            m_ui->press(Qt::Key_Up);
        QCOMPARE(view->currentIndex().data().toString(), ShownFolder);
        QCOMPARE(screen()->currentItemLabel()->text(), QStringLiteral("mmc:/data/") + ShownFolder);
        m_ui->render(QStringLiteral("fileManager-undecodable-names"));
    }

    void transfersNamesThatAreNotUtf8_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("inside");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("count");
        QTest::newRow("copy the file") << "Copy" << UndecodableFile << QByteArray() << QByteArray("raw trace") << 1;
        QTest::newRow("move the file") << "Move" << UndecodableFile << QByteArray() << QByteArray("raw trace") << 1;
        // The folder and the file in it.
        QTest::newRow("copy the folder") << "Copy" << UndecodableFolder << QByteArray("/inside.sor")
                                         << QByteArray("inside") << 1;
        QTest::newRow("move the folder") << "Move" << UndecodableFolder << QByteArray("/inside.sor")
                                         << QByteArray("inside") << 1;
    }

    void transfersNamesThatAreNotUtf8()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, inside);
        QFETCH(QByteArray, content);
        QFETCH(int, count);
        makeUndecodableNames();
        showAt(m_data + QLatin1Char('/') + QFile::decodeName(entry));
        auto choose = [&](AbstractDialog* dialog) { chooseUsb(dialog); };
        m_ui->answerDialogs(
            [&] {
                pressSoftKey(command);
                return 0;
            },
            {{QStringLiteral("Choose Destination Folder"), choose}});
        QVERIFY(!m_ui->watchdogFired());
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("Successfully Transfered %1 Files").arg(count));
        const QByteArray source = QFile::encodeName(m_data) + '/' + entry;
        const QByteArray target = QFile::encodeName(m_usb) + '/' + entry;
        QCOMPARE(rawContent(target + inside), content);
        QCOMPARE(rawExists(source), command == QLatin1String("Copy"));
        QTRY_VERIFY(!copyIndicator());
    }

    // Rename and Delete by their keys, on names that are not UTF-8: a name
    // typed around the bytes keeps them.
    void renamesAndDeletesNamesThatAreNotUtf8()
    {
        makeUndecodableNames();
        const QByteArray data = QFile::encodeName(m_data);
        auto type = [this](const QString& title, const std::function<QString(const QString&)>& edit) {
            return UiHarness::DialogStep{title, [this, edit](AbstractDialog* dialog) {
                                             auto* keyboard = static_cast<Tessary::KeyboardDialog*>(dialog)->keyboard();
                                             keyboard->setText(edit(keyboard->text()));
                                             m_ui->press(Qt::Key_F1);
                                         }};
        };
        auto run = [this](const QString& key, const QList<UiHarness::DialogStep>& steps) {
            m_ui->answerDialogs(
                [&] {
                    pressSoftKey(key);
                    return 0;
                },
                steps);
            QVERIFY(!m_ui->watchdogFired());
            QCOMPARE(m_ui->answeredSteps(), steps.size());
        };

        showAt(m_data + QLatin1Char('/') + QFile::decodeName(UndecodableFolder));
        run(QStringLiteral("Rename"),
            {type(QStringLiteral("Rename Folder"), [](const QString& name) { return name + QStringLiteral("-2"); })});
        QCOMPARE(rawContent(data + '/' + UndecodableFolder + "-2/inside.sor"), QByteArray("inside"));
        QVERIFY(!rawExists(data + '/' + UndecodableFolder));

        showAt(m_data + QLatin1Char('/') + QFile::decodeName(UndecodableFile));
        run(QStringLiteral("Rename"), {type(QStringLiteral("Rename File"), [](const QString&) {
                return QStringLiteral("plain");
            })});
        QCOMPARE(rawContent(data + "/plain.sor"), QByteArray("raw trace"));
        QVERIFY(!rawExists(data + '/' + UndecodableFile));

        QVERIFY(makeRawFile(data + "/gone-\xff.sor", "to go"));
        showAt(m_data + QLatin1Char('/') + QFile::decodeName("gone-\xff.sor"));
        QString question;
        run(QStringLiteral("Delete"), {{QStringLiteral("Delete Confirmation"), [&](AbstractDialog* dialog) {
                                             if (auto* box = qobject_cast<Tessary::MessageBox*>(dialog))
                                                 question = box->messageWidget()->text();
                                             m_ui->press(Qt::Key_F1);
                                         }}});
        QVERIFY2(question.endsWith(QStringLiteral("gone-\\xff.sor")), qPrintable(question));
        QTRY_VERIFY(!rawExists(data + "/gone-\xff.sor"));
        QTRY_COMPARE(shownEntries(), (QStringList{"a.sor", "b.sor", "c.sor", ShownFolder + "-2", "plain.sor"}));
    }

    // Escape stops the copy that runs; the screen stays, and the next
    // Escape leaves it.
    void escapeCancelsTransfer()
    {
        for (int i = 0; i < 6; ++i)
            QVERIFY(writeFile(m_data + QStringLiteral("/many/%1.sor").arg(i), "x"));
        // A pause far longer than the test: the copy is in its first one.
        setCopyDuration("600000\n");
        QVERIFY(m_ui->controller()->rootScreen()->screenAt(QStringLiteral("/system/settings"))->showScreen());
        showAt(m_data + QStringLiteral("/many"));
        auto choose = [&](AbstractDialog* dialog) { chooseUsb(dialog); };
        m_ui->answerDialogs(
            [&] {
                pressSoftKey(QStringLiteral("Copy"));
                return 0;
            },
            {{QStringLiteral("Choose Destination Folder"), choose}});
        QVERIFY(!m_ui->watchdogFired());
        QTRY_VERIFY(m_ui->statusBar()->currentMessage().startsWith(QStringLiteral("Transfering: ")));
        QVERIFY(screen()->fileView()->fileListHasFocus());
        m_ui->press(Qt::Key_Escape);
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("File Transfer Cancelled"));
        setCopyDuration("0\n");
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/fileManager"));
        QVERIFY(listing(m_usb).size() < 7);
        QTRY_VERIFY(!copyIndicator());
        m_ui->press(Qt::Key_Escape);
        QCOMPARE(m_ui->stackPaths().last(), QStringLiteral("/system/settings"));
    }

    void conflictAndSlowedTransfer()
    {
        QVERIFY(writeFile(m_usb + QStringLiteral("/data/b.sor"), "old"));
        setCopyDuration("150\n");
        showAt(m_data);
        bool offeredOverwriteAll = false;
        QString conflictTitle;
        auto choose = [&](AbstractDialog* dialog) {
            qobject_cast<Tessary::FileDialog*>(dialog)->selectFile(m_usb);
            m_ui->press(Qt::Key_F1);
        };
        auto overwrite = [&](AbstractDialog* dialog) {
            m_ui->render(QStringLiteral("conflict"));
            conflictTitle = dialog->title();
            offeredOverwriteAll = m_ui->softKeys().contains(QStringLiteral("Overwrite All"));
            m_ui->press(Qt::Key(Qt::Key_F1 + m_ui->softKeys().indexOf(QStringLiteral("Overwrite"))));
        };
        auto overwriteFile = [&](AbstractDialog*) {
            m_ui->press(Qt::Key(Qt::Key_F1 + m_ui->softKeys().indexOf(QStringLiteral("Overwrite"))));
        };
        m_ui->answerDialogs(
            [&] {
                pressSoftKey(QStringLiteral("Copy"));
                return 0;
            },
            {{QStringLiteral("Choose Destination Folder"), choose},
             {QStringLiteral("File Name Conflict"), overwrite},
             {QStringLiteral("File Name Conflict"), overwriteFile}});
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(m_ui->answeredSteps(), 3);
        QVERIFY(offeredOverwriteAll);
        QCOMPARE(conflictTitle, QStringLiteral("File Name Conflict"));
        Tessary::FileCopyIndicator* indicator = copyIndicator();
        QVERIFY(indicator);
        QProgressBar* progress = indicator->progressBar();
        QTRY_VERIFY(progress->value() >= 2);
        QVERIFY(progress->isVisible());
        // The folder's three files; the folder itself is no step.
        QCOMPARE(progress->maximum(), 3);
        QVERIFY(m_ui->statusBar()->currentMessage().startsWith(QStringLiteral("Transfering: ")));
        // The bar holds its longest text whole.
        QCOMPARE(progress->format(), QStringLiteral("%p% (%v of %m)"));
        QVERIFY2(progress->width() >= progress->fontMetrics().horizontalAdvance(QStringLiteral("100% (3 of 3)")) + 4,
                 qPrintable(QString::number(progress->width())));
        m_ui->render(QStringLiteral("transferring"));
        QTRY_COMPARE(m_ui->statusBar()->currentMessage(), QStringLiteral("Successfully Transfered 3 Files"));
        setCopyDuration("0\n");
        QFile merged(m_usb + QStringLiteral("/data/b.sor"));
        QVERIFY(merged.open(QIODevice::ReadOnly));
        QCOMPARE(merged.readAll(), QByteArray("bravo"));
    }
};

TESSARY_UI_TEST_MAIN(TestFileManager)
#include "tst_filemanager.moc"
