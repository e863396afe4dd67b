// The system applet's spin boxes: navigation and editing modes, stepping by
// the digit under the cursor, and the on-screen keyboard of the real box,
// driven by keys.

#include "UiHarness.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/plugins/systemapplet/DoubleSpinBox.h"
#include "tessary/plugins/systemapplet/SpinBox.h"

#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using Tessary::DoubleSpinBox;
using Tessary::SpinBox;
using Tessary::Test::UiHarness;

namespace {

// Searches the children by type, since QAbstractSpinBox keeps its lineEdit() accessor protected.
// The result is null if the box has no such child, and the callers use it unchecked.
QLineEdit* editOf(QAbstractSpinBox* box)
{
    return box->findChild<QLineEdit*>();
}

// A real box on 123.45-like values with room to grow.
void prepare(DoubleSpinBox& box, double value, int decimals)
{
    box.setDecimals(decimals);
    box.setRange(0.0, 10000.0);
    // The value goes last because it is rounded to the decimals and clamped to the range in force
    // when it is set.
    box.setValue(value);
}

// Moves the cursor of @p box to @p position as a user would, so that the
// box sees the move.
void placeCursor(QAbstractSpinBox* box, int position)
{
    QLineEdit* edit = editOf(box);
    edit->deselect();
    // QLineEdit reports a cursor move only when the position really changes, so the cursor first
    // goes somewhere else: a target of 4 goes 0 then 4, a target of 0 goes 1 then 0. The text must
    // hold at least one character for this to work.
    edit->setCursorPosition(position == 0 ? 1 : 0);
    edit->setCursorPosition(position);
}

// QAbstractSpinBox has no isEditable(), so the concrete type is found at run time. Whatever is not
// a SpinBox is cast to DoubleSpinBox without a check, so pass only these two types.
bool isEditable(QAbstractSpinBox* box)
{
    if (auto* spin = qobject_cast<SpinBox*>(box))
        return spin->isEditable();
    return static_cast<DoubleSpinBox*>(box)->isEditable();
}

void setEditable(QAbstractSpinBox* box, bool editable)
{
    if (auto* spin = qobject_cast<SpinBox*>(box))
        spin->setEditable(editable);
    else
        static_cast<DoubleSpinBox*>(box)->setEditable(editable);
}

// Without a parent the caller owns the box, as modes() does through a unique_ptr; with one, the
// parent deletes it.
QAbstractSpinBox* makeBox(bool real, QWidget* parent = nullptr)
{
    if (real)
        return new DoubleSpinBox(parent);
    return new SpinBox(parent);
}

} // namespace

class TestSpinBoxes : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<UiHarness> m_ui;

private slots:
    // Qt Test runs init() and cleanup() around each data row, so no harness state carries over. A
    // test's local widgets are destroyed before cleanup() deletes the harness.
    void init() { m_ui.reset(new UiHarness); }
    void cleanup() { m_ui.reset(); }

    // Cursor positions count characters in "123.45", and the step is that of the digit to the
    // right. Position 3 faces the point and keeps the ones, like position 2; position 6 has no
    // digit to its right and gives the next smaller place, 0.001.
    void stepFromCursor_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::addColumn<double>("step");
        QTest::newRow("hundreds") << 0 << 100.0;
        QTest::newRow("tens") << 1 << 10.0;
        QTest::newRow("ones") << 2 << 1.0;
        QTest::newRow("before point") << 3 << 1.0;
        QTest::newRow("tenths") << 4 << 0.1;
        QTest::newRow("hundredths") << 5 << 0.01;
        QTest::newRow("end") << 6 << 0.001;
    }

    void stepFromCursor()
    {
        QFETCH(int, cursor);
        QFETCH(double, step);
        DoubleSpinBox box;
        prepare(box, 123.45, 2);
        QCOMPARE(box.text(), QStringLiteral("123.45"));
        placeCursor(&box, cursor);
        // QCOMPARE compares doubles with a small relative tolerance, so a computed 0.1 or 0.01
        // need not match the literal bit for bit.
        QCOMPARE(box.singleStep(), step);
    }

    void stepKeepsDigit_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursorAfter");
        QTest::newRow("tens up") << 123.45 << 2 << 1 << int(Qt::Key_Up) << "133.45" << 1;
        QTest::newRow("hundredths up") << 123.45 << 2 << 5 << int(Qt::Key_Up) << "123.46" << 5;
        // 123.45 - 100 drops the leading digit. The cursor stays at 0, now in front of the tens of
        // "23.45", yet the step must remain 100.
        QTest::newRow("hundreds down") << 123.45 << 2 << 0 << int(Qt::Key_Down) << "23.45" << 0;
        // 9.5 + 1 gives "10.5": the ones digit moves from index 0 to 1, and the cursor must follow
        // it to keep a step of 1.
        QTest::newRow("carry into a new digit") << 9.5 << 1 << 0 << int(Qt::Key_Up) << "10.5" << 1;
    }

    // In navigation mode too: the box starts in it.
    void stepKeepsDigit()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(int, cursor);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, cursorAfter);
        DoubleSpinBox box;
        prepare(box, value, decimals);
        QVERIFY(!box.isEditable());
        placeCursor(&box, cursor);
        const double step = box.singleStep();
        QTest::keyClick(&box, Qt::Key(key));
        QCOMPARE(box.text(), text);
        // The step still belongs to the digit under the cursor.
        QCOMPARE(box.singleStep(), step);
        QCOMPARE(editOf(&box)->cursorPosition(), cursorAfter);
        // Qt's spin boxes normally select their text after a step, which would lose the single
        // digit being worked on.
        QVERIFY(!editOf(&box)->hasSelectedText());
    }

    void selectionFreezesStep()
    {
        DoubleSpinBox box;
        prepare(box, 123.45, 2);
        placeCursor(&box, 4);
        QCOMPARE(box.singleStep(), 0.1);
        // This selects "12" and leaves the cursor at 2, where a plain cursor would mean a step of
        // 1.0. The step must stay at 0.1 from position 4.
        editOf(&box)->setSelection(0, 2);
        QCOMPARE(editOf(&box)->cursorPosition(), 2);
        QCOMPARE(box.singleStep(), 0.1);
        box.setEditable(true); // selects all
        QCOMPARE(box.singleStep(), 0.1);
        // Same position as under the selection above, but with nothing selected, so now the step
        // does change.
        placeCursor(&box, 2);
        QCOMPARE(box.singleStep(), 1.0);
    }

    void modes_data()
    {
        QTest::addColumn<bool>("real");
        QTest::newRow("SpinBox") << false;
        QTest::newRow("DoubleSpinBox") << true;
    }

    void modes()
    {
        QFETCH(bool, real);
        std::unique_ptr<QAbstractSpinBox> box(makeBox(real));
        QLineEdit* edit = editOf(box.get());
        // Navigation mode at the start.
        QVERIFY(!isEditable(box.get()));
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QVERIFY(edit->testAttribute(Qt::WA_TransparentForMouseEvents));

        setEditable(box.get(), true);
        QVERIFY(!box->isReadOnly());
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
        QVERIFY(!edit->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(edit->selectedText(), box->text());
        setEditable(box.get(), false);

        // A digit replaces the value and starts editing.
        box->setProperty("value", 42);
        QTest::keyClick(box.get(), Qt::Key_7);
        QVERIFY(isEditable(box.get()));
        QCOMPARE(box->property("value").toDouble(), 7.0);
        // Only the first character is compared, so the check does not depend on how either box
        // formats decimals.
        QCOMPARE(box->text().left(1), QStringLiteral("7"));
    }

    void spinBoxKeys()
    {
        SpinBox box;
        box.setRange(0, 100);
        box.setValue(42);
        // Read-only: Up and Down do not step.
        QTest::keyClick(&box, Qt::Key_Up);
        QTest::keyClick(&box, Qt::Key_Down);
        // One Up and two Downs do not cancel out: if the keys did step, the value would end at 41,
        // not 42.
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(box.value(), 42);
        QTest::keyClick(&box, Qt::Key_Return);
        QVERIFY(box.isEditable());
        QTest::keyClick(&box, Qt::Key_Up);
        QCOMPARE(box.value(), 43);
        QTest::keyClick(&box, Qt::Key_Return);
        QVERIFY(!box.isEditable());
        QCOMPARE(box.value(), 43);
    }

    void focusLeavesEditing_data() { modes_data(); }

    void focusLeavesEditing()
    {
        QFETCH(bool, real);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QAbstractSpinBox* box = makeBox(real, &window);
        auto* other = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Keyboard focus takes effect only in an active window, so the focus checks below must
        // wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        setEditable(box, true);
        other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(!isEditable(box));
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QVERIFY(!editOf(box)->hasSelectedText());
    }

    void keyboardDialog()
    {
        DoubleSpinBox box;
        prepare(box, 12.5, 2);
        box.show();
        QSignalSpy finished(&box, SIGNAL(editingFinished()));
        const QValidator* boxValidator = editOf(&box)->validator();
        const QValidator* used = nullptr;
        QString shown;
        // Return opens the on-screen keyboard here instead of just switching modes as in SpinBox.
        // The second lambda works on the dialog while it is open and copies out what is checked
        // afterwards. A failed QVERIFY inside it leaves only the lambda, not the test.
        m_ui->runNested([&] { QTest::keyClick(&box, Qt::Key_Return); return 0; }, [&] {
            Tessary::KeyboardDialog* dialog = box.keyboardEditor()->dialog();
            QVERIFY(dialog);
            used = dialog->keyboard()->validator();
            shown = dialog->keyboard()->text();
            dialog->keyboard()->setText(QStringLiteral("45.25"));
            // The box may report its focus leaving for the dialog.
            finished.clear();
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        // Without this, two null validators would compare equal below. The keyboard must use the
        // box's own validator object, not merely a similar one.
        QVERIFY(boxValidator);
        QCOMPARE(used, boxValidator);
        QCOMPARE(shown, QStringLiteral("12.5"));
        QCOMPARE(box.value(), 45.25);
        // Counted from the clear() just before F1, so accepting the dialog must report exactly one
        // finished edit.
        QCOMPARE(finished.count(), 1);
    }

    void images()
    {
        DoubleSpinBox box(m_ui->window());
        prepare(box, 123.45, 2);
        box.setGeometry(200, 200, 160, 40);
        box.show();
        // Focus is set before both pictures, so that it does not account for a difference between
        // them.
        box.setFocus();
        QTRY_VERIFY(box.hasFocus());
        const QImage navigation = m_ui->render(QStringLiteral("doublespinbox-navigation"));
        box.setEditable(true);
        const QImage editing = m_ui->render(QStringLiteral("doublespinbox-editing"));
        QVERIFY(!navigation.isNull());
        // The arrow buttons appear at the right end in editing mode only.
        const QRect buttons(340, 205, 16, 30);
        // The box covers x 200 to 359 and y 200 to 239, so the rectangle at x 340 to 355 lies
        // inside its right end. Comparing whole images would also pass on the text selection that
        // editing mode brings.
        QVERIFY(navigation.copy(buttons) != editing.copy(buttons));
    }
};

TESSARY_UI_TEST_MAIN(TestSpinBoxes)

#include "tst_spinboxes.moc"
