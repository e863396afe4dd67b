// The check box and time edit worked by keys and the jog wheel, and the
// screen switcher on a screen of the UI framework.

#include "UiHarness.h"

#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/Screen.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/widget/CheckBox.h"
#include "tessary/lib/ui/widget/TimeEdit.h"

#include "corvane/lib/ui/screen/ScreenSwitcher.h"

#include <QSignalSpy>

using Tessary::TimeEdit;
using Tessary::Test::UiHarness;

// Checks small input widgets through the events a user would cause, and a ScreenSwitcher through
// the life of the screen it points to. The check box and time edit are built directly in their
// tests, while the switcher test takes its controller and root screen from the shared harness. Key
// handling of the time edit is table driven: timeEditKeys_data lists start and expected states,
// and timeEditKeys replays one row at a time.
class TestSmallWidgets : public QObject
{
    Q_OBJECT

private:
    // Replaced before each test function or data row and destroyed after it, so screens and
    // controller state do not carry over.
    QScopedPointer<UiHarness> m_ui;

private slots:
    void init() { m_ui.reset(new UiHarness); }
    void cleanup() { m_ui.reset(); }

    void checkBoxByReturn()
    {
        Tessary::CheckBox box(QStringLiteral("Splice"));
        QSignalSpy clicked(&box, SIGNAL(clicked(bool)));
        QTest::keyClick(&box, Qt::Key_Return);
        QVERIFY(box.isChecked());
        QTest::keyClick(&box, Qt::Key_Return);
        QVERIFY(!box.isChecked());
        QCOMPARE(clicked.count(), 2);
        // The signal carries the new state, so the first click reports true.
        QCOMPARE(clicked.at(0).first().toBool(), true);
    }

    void timeEditKeys_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QTime>("result");
        QTest::addColumn<int>("sectionAfter");

        const int s = QDateTimeEdit::SecondSection;
        const int m = QDateTimeEdit::MinuteSection;
        const int h = QDateTimeEdit::HourSection;
        QTest::newRow("minute down") << m << QTime(0, 5, 30) << int(Qt::Key_Down) << QTime(0, 4, 30) << m;
        // Reaching zero moves the cursor on: 0:01:30 less a minute is 0:00:30, and the section
        // changes from minutes to seconds. The next row starts at zero minutes, where Down changes
        // neither time nor section.
        QTest::newRow("minute down to the minimum") << m << QTime(0, 1, 30) << int(Qt::Key_Down) << QTime(0, 0, 30) << s;
        QTest::newRow("minute at the minimum") << m << QTime(0, 0, 30) << int(Qt::Key_Down) << QTime(0, 0, 30) << m;
        QTest::newRow("hour down to the minimum") << h << QTime(1, 0, 0) << int(Qt::Key_Down) << QTime(0, 0, 0) << s;
        // Down does not borrow from the minutes: with the hour already 0, 0:59:00 stays as it is
        // and so does the section.
        QTest::newRow("hour at the minimum") << h << QTime(0, 59, 0) << int(Qt::Key_Down) << QTime(0, 59, 0) << h;
        // A step up carries through all fields, so 23:59:59 becomes 0:00:00.
        QTest::newRow("second up wraps") << s << QTime(23, 59, 59) << int(Qt::Key_Up) << QTime(0, 0, 0) << s;
        QTest::newRow("minute up") << m << QTime(0, 5, 30) << int(Qt::Key_Up) << QTime(0, 6, 30) << m;
        // Left and Right move between sections without touching the time, and stop at the outer
        // ones instead of wrapping round.
        QTest::newRow("left in hours") << h << QTime(1, 2, 3) << int(Qt::Key_Left) << QTime(1, 2, 3) << h;
        QTest::newRow("right in seconds") << s << QTime(1, 2, 3) << int(Qt::Key_Right) << QTime(1, 2, 3) << s;
        QTest::newRow("left in seconds") << s << QTime(1, 2, 3) << int(Qt::Key_Left) << QTime(1, 2, 3) << m;
        QTest::newRow("right in hours") << h << QTime(1, 2, 3) << int(Qt::Key_Right) << QTime(1, 2, 3) << m;
    }

    void timeEditKeys()
    {
        QFETCH(int, section);
        QFETCH(QTime, start);
        QFETCH(int, key);
        QFETCH(QTime, result);
        QFETCH(int, sectionAfter);
        TimeEdit edit(start);
        edit.setDisplayFormat(QStringLiteral("HH:mm:ss"));
        edit.setMinimumTime(QTime(0, 0, 0));
        // Must follow setDisplayFormat, because the format decides which sections exist to be
        // selected.
        edit.setCurrentSection(QDateTimeEdit::Section(section));
        QTest::keyClick(&edit, Qt::Key(key));
        QCOMPARE(edit.time(), result);
        QCOMPARE(int(edit.currentSection()), sectionAfter);
    }

    void timeEditWheelAndFocus()
    {
        QWidget window;
        auto* edit = new TimeEdit(QTime(0, 5, 30), &window);
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        // The size a layout would give it.
        edit->resize(edit->sizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        // Window activation is asynchronous, so focus is waited for rather than checked at once.
        QTRY_VERIFY(edit->hasFocus());
        edit->setCurrentSection(QDateTimeEdit::SecondSection);
        // Left leaves the seconds for the minutes, which is the section the wheel turns below act
        // on.
        QTest::keyClick(edit, Qt::Key_Left);
        QCOMPARE(edit->currentSection(), QDateTimeEdit::MinuteSection);

        const Qt::KeyboardModifiers wheel = Tessary::TessaryUi::WheelModifier;
        QCOMPARE(int(wheel), int(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        // A turn of 120 is one step of the current section: 0:05:30 goes to 0:06:30, two turns
        // back give 0:04:30, and a turn of 0 changes nothing.
        UiHarness::turnWheel(edit, 120);
        QCOMPARE(edit->time(), QTime(0, 6, 30));
        UiHarness::turnWheel(edit, -120);
        UiHarness::turnWheel(edit, -120);
        QCOMPARE(edit->time(), QTime(0, 4, 30));
        UiHarness::turnWheel(edit, 0);
        QCOMPARE(edit->time(), QTime(0, 4, 30));
        Corvane::Test::renderImage(&window, QStringLiteral("timeedit/minutes"));
    }

    void screenSwitcher()
    {
        m_ui->controller();
        auto* screen = new Tessary::Screen(QStringLiteral("target"), m_ui->controller()->rootScreen(), 0);
        // Installation completes through the event loop, so the test spins it before using the
        // screen.
        QTRY_VERIFY(screen->isInstalled());
        screen->setTitle(QStringLiteral("Target"));
        Corvane::ScreenSwitcher switcher(screen);
        QCOMPARE(switcher.text(), QStringLiteral("Target"));
        QVERIFY(switcher.isEnabled());
        screen->setTitle(QStringLiteral("Renamed"));
        // The switcher follows title and enabled state by itself; refresh is not called until the
        // screen is gone.
        QCOMPARE(switcher.text(), QStringLiteral("Renamed"));
        screen->setEnabled(false);
        QVERIFY(!switcher.isEnabled());
        screen->setEnabled(true);
        QVERIFY(switcher.isEnabled());

        switcher.trigger();
        // The path is built from the screen's name, not from its title, which is "Renamed" by now.
        QCOMPARE(m_ui->controller()->activeScreenPath(), QStringLiteral("/target"));

        // The screen is taken out of the root before it is deleted here. The switcher outlives it:
        // its screen pointer becomes null, refresh keeps the last text, and trigger leaves the
        // screen stack empty.
        m_ui->controller()->rootScreen()->remove(screen);
        delete screen;
        QVERIFY(!switcher.screen());
        switcher.refresh();
        QCOMPARE(switcher.text(), QStringLiteral("Renamed"));
        switcher.trigger();
        QVERIFY(m_ui->controller()->screenStack().isEmpty());

        Corvane::ScreenSwitcher empty(nullptr);
        QVERIFY(empty.text().isEmpty());
        // No check follows: the test passes if triggering a switcher without a screen returns
        // normally.
        empty.trigger();
    }
};

TESSARY_UI_TEST_MAIN(TestSmallWidgets)

#include "tst_smallwidgets.moc"
