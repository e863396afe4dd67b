// The system applet's date and time fields with their calendar and time
// dialogs, and the tree pick editor, driven by keys and the wheel. The
// fields' start values come from a faked wall clock (libfaketime at
// 2011-03-05 14:05 UTC) when CTest preloads it.

#include "UiHarness.h"

#include "tessary/lib/ui/dialog/ItemViewDialog.h"
#include "tessary/lib/ui/widget/TimeEdit.h"
#include "tessary/plugins/systemapplet/CalendarWidget.h"
#include "tessary/plugins/systemapplet/DateTimeDialogs.h"
#include "tessary/plugins/systemapplet/DateTimeEditors.h"
#include "tessary/plugins/systemapplet/DateTimeViews.h"
#include "tessary/plugins/systemapplet/TreeViewEditor.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>

using Tessary::CalendarWidget;
using Tessary::DateView;
using Tessary::TimeView;
using Tessary::Test::UiHarness;

namespace {

// An unset variable and an empty one both count as no faked clock.
bool clockIsFaked()
{
    return !qEnvironmentVariableIsEmpty("FAKETIME");
}

// Searches the field's children recursively. Callers use the result unchecked, so a field passed
// here must contain a line edit.
QLineEdit* editOf(QWidget* field)
{
    return field->findChild<QLineEdit*>();
}

} // namespace

// The dialog tests share one pattern: a key opens the dialog in a nested event loop, a callback
// run inside that loop reads and drives it, and the comparisons follow once the loop has ended.
// What the callback sees is copied into locals because the editor no longer has a dialog by then.
class TestDateTimeFields : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<UiHarness> m_ui;

private slots:
    // reset() builds the new harness before it drops the old one. Only one may exist at a time, so
    // cleanup() has to have emptied the pointer first.
    void init() { m_ui.reset(new UiHarness); }
    void cleanup() { m_ui.reset(); }

    void newFieldsShowTheClock()
    {
        // Without the faked clock the fields would start at the real date and time, which the
        // fixed values below cannot match.
        if (!clockIsFaked())
            QSKIP("needs libfaketime (Debian package libfaketime) preloaded by CTest");
        DateView date;
        TimeView time;
        QCOMPARE(date.text(), QStringLiteral("3/5/2011"));
        QCOMPARE(date.date(), QDate(2011, 3, 5));
        QCOMPARE(time.text(), QStringLiteral("14:05"));
        QVERIFY(editOf(&date)->isReadOnly());
        // Focus given to the field lands on its line edit, which is why the dialog tests send
        // their Return key there.
        QCOMPARE(date.focusProxy(), editOf(&date));
    }

    void formatAndText()
    {
        DateView view;
        // Set before the spies exist, so this change is not part of the counts below.
        view.setDate(QDate(2011, 3, 5));
        QSignalSpy formats(&view, SIGNAL(formatChanged(QString)));
        QSignalSpy dates(&view, SIGNAL(dateChanged(QDate)));
        view.setFormat(QStringLiteral("d.M.yyyy"));
        QCOMPARE(view.text(), QStringLiteral("5.3.2011"));
        QCOMPARE(formats.count(), 1);
        QCOMPARE(formats.first().first().toString(), QStringLiteral("d.M.yyyy"));

        view.setText(QStringLiteral("6.4.2012"));
        QCOMPARE(view.date(), QDate(2012, 4, 6));
        // This does not fit the format "d.M.yyyy": the field empties its text and its date becomes
        // null instead of keeping 6 April.
        view.setText(QStringLiteral("31/31"));
        QCOMPARE(view.text(), QString());
        QVERIFY(view.date().isNull());
        // One signal for the valid text and one for the rejected one. The change of format alone
        // announced no date.
        QCOMPARE(dates.count(), 2);
        QVERIFY(dates.last().first().toDate().isNull());

        // The same date again still tells.
        view.setDate(QDate(2011, 3, 5));
        view.setDate(QDate(2011, 3, 5));
        // The two signals from before plus one for each of the two equal setDate() calls.
        QCOMPARE(dates.count(), 4);
        QCOMPARE(view.property("text").toString(), QStringLiteral("5.3.2011"));
        view.clear();
        QCOMPARE(view.text(), QString());

        TimeView time;
        // Minute 61 does not exist, so the time becomes null and the text is emptied, as with the
        // date field.
        time.setText(QStringLiteral("7:61"));
        QVERIFY(time.time().isNull());
        QCOMPARE(time.text(), QString());
        time.setFormat(QStringLiteral("hh:mm:ss"));
        time.setTime(QTime(8, 9, 10));
        QCOMPARE(time.text(), QStringLiteral("08:09:10"));
    }

    // Each row names the start date, the soft key pressed once, the date then selected in the
    // dialog, and whether the dialog is accepted. A day missing from the target month falls back
    // to that month's last day: 31 January 2011 plus one month gives 28 February.
    void calendarByKeys_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QString>("softKey");
        QTest::addColumn<QDate>("picked");
        QTest::addColumn<bool>("accept");
        QTest::newRow("next month, short month")
            << QDate(2011, 1, 31) << "Next Month" << QDate(2011, 2, 28) << true;
        QTest::newRow("previous year from a leap day")
            << QDate(2012, 2, 29) << "Previous Year" << QDate(2011, 2, 28) << true;
        QTest::newRow("previous month")
            << QDate(2011, 3, 31) << "Previous Month" << QDate(2011, 2, 28) << true;
        // The selection still moves to 2012 inside the dialog; cancelling must keep it from
        // reaching the field.
        QTest::newRow("next year, cancelled")
            << QDate(2011, 6, 15) << "Next Year" << QDate(2012, 6, 15) << false;
    }

    void calendarByKeys()
    {
        QFETCH(QDate, start);
        QFETCH(QString, softKey);
        QFETCH(QDate, picked);
        QFETCH(bool, accept);
        DateView view;
        view.setWindowTitle(QStringLiteral("Set System Date"));
        view.setDate(start);
        view.show();
        // Created after setDate(), so that an accepted dialog counts exactly one change and a
        // cancelled one none.
        QSignalSpy dates(&view, SIGNAL(dateChanged(QDate)));
        QString title;
        QStringList keys;
        QDate shown;
        QDate selected;
        // The key click returns only when the dialog has closed, so the second function does all
        // the work while it is open. A QVERIFY failing in there leaves just that function, with
        // the dialog still open; the watchdog then ends the loop.
        m_ui->runNested([&] { QTest::keyClick(editOf(&view), Qt::Key_Return); return 0; }, [&] {
            Tessary::CalendarDialog* dialog = view.editor()->dialog();
            QVERIFY(dialog);
            title = dialog->title();
            keys = m_ui->softKeys();
            shown = dialog->date();
            QVERIFY(dialog->calendar()->dayView()->hasFocus());
            // The soft keys lie on F1 onwards in the order of their labels, so the label's index
            // gives the key: "Next Month" is at index 3 and is pressed with F4.
            m_ui->press(Qt::Key(Qt::Key_F1 + keys.indexOf(softKey)));
            selected = dialog->date();
            // Return accepts from the day view, where the focus is; F2 is the second soft key,
            // "Cancel".
            m_ui->press(accept ? Qt::Key_Return : Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(title, QStringLiteral("Set System Date"));
        QCOMPARE(keys, (QStringList{"Accept", "Cancel", "Previous Month", "Next Month", "Previous Year", "Next Year"}));
        QCOMPARE(shown, start);
        QCOMPARE(selected, picked);
        // The selection made in the dialog reaches the field only on acceptance; otherwise the
        // field keeps its start date.
        QCOMPARE(view.date(), accept ? picked : start);
        QCOMPARE(view.text(), (accept ? picked : start).toString(QStringLiteral("M/d/yyyy")));
        QCOMPARE(dates.count(), accept ? 1 : 0);
        QVERIFY(!view.editor()->dialog());
        QVERIFY(!view.editor()->isOpen());
    }

    // A notch is 120 units and moves the selection by one day. Only whole notches count, rounded
    // towards zero: 360 gives three days forward, 60 gives none, and -180 gives one day back, not
    // two.
    void calendarWheel_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<QDate>("selected");
        QTest::newRow("three notches forward") << 360 << QDate(2011, 3, 8);
        QTest::newRow("one notch back") << -120 << QDate(2011, 3, 4);
        QTest::newRow("half a notch") << 60 << QDate(2011, 3, 5);
        QTest::newRow("one and a half back") << -180 << QDate(2011, 3, 4);
    }

    void calendarWheel()
    {
        QFETCH(int, delta);
        QFETCH(QDate, selected);
        CalendarWidget calendar;
        QVERIFY(calendar.dayView());
        QVERIFY(calendar.hasWheelFilter());
        calendar.setSelectedDate(QDate(2011, 3, 5));
        // The wheel goes to the day view, as it would under the pointer, and the calendar's filter
        // has to turn it into a change of date. The calendar needs no dialog for this.
        UiHarness::turnWheel(calendar.dayView(), delta);
        QCOMPARE(calendar.selectedDate(), selected);
    }

    void timeDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }

    void timeDialog()
    {
        QFETCH(bool, accept);
        TimeView view;
        view.setWindowTitle(QStringLiteral("Set System Time"));
        view.setFormat(QStringLiteral("hh:mm"));
        view.setTime(QTime(14, 5));
        view.show();
        QSignalSpy times(&view, SIGNAL(timeChanged(QTime)));
        bool popup = false;
        QString title;
        QString format;
        // -1 is no section of the editor, so the comparison below fails if the callback never got
        // as far as reading it.
        int section = -1;
        QTime shown;
        QTime rolled;
        m_ui->runNested([&] { QTest::keyClick(editOf(&view), Qt::Key_Return); return 0; }, [&] {
            Tessary::TimeDialog* dialog = view.editor()->dialog();
            QVERIFY(dialog);
            popup = dialog->isPopup();
            title = dialog->title();
            format = dialog->format();
            section = dialog->timeEdit()->currentSection();
            shown = dialog->time();
            QVERIFY(dialog->timeEdit()->hasFocus());
            // Down on the hour section rolls the hour.
            m_ui->press(Qt::Key_Down);
            rolled = dialog->time();
            // Differs from both the start time 14:05 and the rolled 13:05, so the final text shows
            // which value the field took over.
            dialog->setTime(QTime(9, 30));
            // One picture is enough, so the cancelled row renders none.
            if (accept)
                m_ui->render(QStringLiteral("time-dialog"));
            m_ui->press(accept ? Qt::Key_F1 : Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(popup);
        QCOMPARE(title, QStringLiteral("Set System Time"));
        QCOMPARE(format, QStringLiteral("hh:mm"));
        QCOMPARE(section, int(QDateTimeEdit::HourSection));
        QCOMPARE(shown, QTime(14, 5));
        // One step down from 14:05 with the hour section current takes an hour off and leaves the
        // minutes alone.
        QCOMPARE(rolled, QTime(13, 5));
        QCOMPARE(view.text(), accept ? QStringLiteral("09:30") : QStringLiteral("14:05"));
        QCOMPARE(times.count(), accept ? 1 : 0);
        QVERIFY(!view.editor()->dialog());
    }

    // Picks an entry in a dialog that shows a tree and checks that the choice comes back to the
    // view that owns the editor. The two entries lie under different parents, so a matching row
    // number alone would not pass.
    void treeViewEditor()
    {
        QStandardItemModel model;
        for (const char* group : {"Europe", "America"}) {
            auto* parent = new QStandardItem(QString::fromLatin1(group));
            for (int i = 0; i < 3; ++i)
                parent->appendRow(new QStandardItem(QStringLiteral("%1 %2").arg(QString::fromLatin1(group)).arg(i)));
            model.appendRow(parent);
        }
        // The start is "Europe 0"; the wanted entry, row 2 under the second group, is "America 2".
        const QModelIndex start = model.index(0, 0, model.index(0, 0));
        const QModelIndex wanted = model.index(2, 0, model.index(1, 0));
        QTreeView owner(m_ui->window());
        owner.setModel(&model);
        owner.setCurrentIndex(start);
        owner.show();
        // Declared after the view it edits and therefore destroyed before it.
        Tessary::TreeViewEditor editor(&owner);
        QSignalSpy current(&editor, SIGNAL(currentCommitted(QModelIndex)));
        QStringList keys;
        QModelIndex shown;
        bool isTreeDialog = false;
        m_ui->runNested([&] { QTest::keyClick(&owner, Qt::Key_Return); return 0; }, [&] {
            QVERIFY(editor.dialog());
            isTreeDialog = qobject_cast<Tessary::TreeViewDialog*>(editor.dialog()) != nullptr;
            // Only the first two soft keys matter here; whatever the others read is left out of
            // the comparison.
            keys = m_ui->softKeys().mid(0, 2);
            shown = editor.view()->currentIndex();
            // Moves the current entry of the dialog's view, not of the owner, which takes it over
            // when F1 accepts.
            editor.view()->setCurrentIndex(wanted);
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(isTreeDialog);
        QCOMPARE(keys, (QStringList{"Accept", "Cancel"}));
        QCOMPARE(shown, start);
        QCOMPARE(owner.currentIndex(), wanted);
        // Accepting commits the choice once, with the index in the owner's own model.
        QCOMPARE(current.count(), 1);
        QCOMPARE(current.first().first().toModelIndex(), wanted);
    }

    // Checks the geometry as well as the rendering: the calendar must have a usable size and lie
    // wholly inside the window.
    void images()
    {
        // The field lies on the window, under the controller, so that the
        // image shows the dialog as it stands on the screen; a field of its
        // own would be a top-level window drawn over the dialog.
        DateView view(m_ui->window());
        view.setWindowTitle(QStringLiteral("Set System Date"));
        view.setDate(QDate(2011, 3, 5));
        view.show();
        view.lower();
        QImage image;
        QRect calendarArea;
        m_ui->runNested([&] { QTest::keyClick(editOf(&view), Qt::Key_Return); return 0; }, [&] {
            // The dialog stands in place of its screen, which the controller
            // hides meanwhile; the bare field here has no screen, so it is
            // hidden as its screen would be.
            view.hide();
            image = m_ui->render(QStringLiteral("calendar-dialog"));
            CalendarWidget* calendar = view.editor()->dialog()->calendar();
            // Measured in window coordinates while the dialog is still open, because the calendar
            // belongs to the dialog.
            calendarArea = QRect(calendar->mapTo(m_ui->window(), QPoint()), calendar->size());
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!image.isNull());
        QVERIFY(calendarArea.width() > 100 && calendarArea.height() > 100);
        QVERIFY(m_ui->window()->rect().contains(calendarArea));
    }
};

// Supplies main(): the test environment is set up before the application is made, and the program
// ends with 1, running no test, if the fixed look cannot be set.
TESSARY_UI_TEST_MAIN(TestDateTimeFields)

#include "tst_datetimefields.moc"
