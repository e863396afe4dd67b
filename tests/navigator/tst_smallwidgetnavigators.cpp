// Line edit, combo box, slider and spin box navigators between two buttons,
// by key events and wheel turns, and the jog wheel itself (the wheel's
// pseudo-terminal read by the wheel controller) on a product form.
//
//   [Left]   [   W   ]   [Right]

#include "Factories.h"
#include "NavigatorFixture.h"
#include "UiTestMain.h"

#include "stand-ins/wheel/PseudoTerminal.h"
#include "tessary/lib/platform/hal/WheelController.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/Slider.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

using Corvane::Navigator;
using NavigatorTest::Form;
using NavigatorTest::factory;

namespace {

/// The form around a widget named "W".
struct RowForm : Form
{
    // The three widgets share top and height and so form a single row. Left and Right from W reach
    // the buttons, while Up and Down find nothing above or below and depend on wrapping.
    explicit RowForm(QWidget* widget)
    {
        add(new QPushButton(QStringLiteral("Left")), QStringLiteral("Left"), QRect(0, 100, 100, 40));
        add(widget, QStringLiteral("W"), QRect(200, 100, 200, 40));
        add(new QPushButton(QStringLiteral("Right")), QStringLiteral("Right"), QRect(500, 100, 100, 40));
    }
};

/// A key press (key > 0) or a wheel turn of @p delta on the focus widget.
void act(int key, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The focus widget is looked up at each call, so repeated calls follow the focus. Delta and
    // modifiers reach the wheel turn alone; a key click goes out without modifiers.
    if (key)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    else
        NavigatorTest::sendWheel(QApplication::focusWidget(), delta, modifiers);
}

// Stands in the key column of the data rows and makes act() take its wheel branch.
const int wheel = 0;

} // namespace

// The tests share one pattern: build a RowForm around the widget, start it with a factory, focus
// W, act, then compare the name of the focus widget and the widget's own state. Both matter, since
// an event may move the focus, change the value or be consumed with neither effect.
class TestSmallWidgetNavigators : public QObject
{
    Q_OBJECT

private slots:
    // The text is "abc" with the cursor at 1. Digit 2 moves the focus, 4 moves the cursor, and 6,
    // the framework's default, tries the cursor first and then the focus.
    void lineEdit_data()
    {
        QTest::addColumn<bool>("product");
        QTest::addColumn<uint>("nibble"); // Left and Right; 0 keeps the factory's
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("cursor");

        const int left = Qt::Key_Left, right = Qt::Key_Right;
        QTest::newRow("product: Left moves the focus, not the cursor") << true << 0u << false << left << 1 << "Left"
                                                                       << 1;
        QTest::newRow("product: Right moves the focus") << true << 0u << false << right << 1 << "Right" << 1;
        QTest::newRow("nibble 4: Left moves the cursor") << true << 4u << false << left << 1 << "W" << 0;
        // The first press moves the cursor from 1 to 0. The second has nowhere to go, yet without
        // bit 2 it must not move the focus.
        QTest::newRow("nibble 4: Left at 0 is consumed") << true << 4u << false << left << 2 << "W" << 0;
        // Two presses take the cursor from 1 to 3, the end of the text; the third is consumed
        // there.
        QTest::newRow("nibble 4: Right at the end is consumed") << true << 4u << false << right << 3 << "W" << 3;
        // The first press moves the cursor to 0 and the second, at the text's edge, moves the
        // focus.
        QTest::newRow("framework: the cursor first, then the focus") << false << 0u << false << left << 2 << "Left"
                                                                     << 0;
        // Uses the framework factory, where an editable line edit would move its cursor first;
        // read-only leaves the cursor at 1 and gives up the focus on the first press.
        QTest::newRow("read-only: the focus at once") << false << 0u << true << left << 1 << "Left" << 1;
    }

    void lineEdit()
    {
        QFETCH(bool, product);
        QFETCH(uint, nibble);
        QFETCH(bool, readOnly);
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(QString, focus);
        QFETCH(int, cursor);

        auto* edit = new QLineEdit(QStringLiteral("abc"));
        edit->setReadOnly(readOnly);
        RowForm form(edit);
        QVERIFY(form.start(factory(product)));
        // Has to follow start(), which the navigator used here depends on. Up and Down keep their
        // usual 6.
        if (nibble)
            form.navigator->setKeyPressPolicies(edit, nibble, nibble, 6, 6);
        QVERIFY(form.focus(edit));
        // Set after the focus, because a line edit that gains the focus can select its text and so
        // move the cursor.
        edit->setCursorPosition(1);
        for (int i = 0; i < presses; ++i)
            act(key, 0);
        QCOMPARE(Form::focusName(), focus);
        QCOMPARE(edit->cursorPosition(), cursor);
        // Navigation keys must leave the text alone, wherever the focus ends up.
        QCOMPARE(edit->text(), QStringLiteral("abc"));
    }

    void comboBox_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("popup");

        QTest::newRow("Return opens the popup") << false << int(Qt::Key_Return) << "W" << true;
        QTest::newRow("editable: Return opens the popup") << true << int(Qt::Key_Return) << "W" << true;
        QTest::newRow("editable: Left moves the cursor") << true << int(Qt::Key_Left) << "W" << false;
        // The cursor starts at 3, the end of "abc", so Right cannot move it and goes to the focus
        // instead.
        QTest::newRow("editable: Right at the end moves the focus") << true << int(Qt::Key_Right) << "Right" << false;
        QTest::newRow("Left moves the focus") << false << int(Qt::Key_Left) << "Left" << false;
    }

    void comboBox()
    {
        QFETCH(bool, editable);
        QFETCH(int, key);
        QFETCH(QString, focus);
        QFETCH(bool, popup);

        auto* combo = new QComboBox;
        combo->setEditable(editable);
        combo->addItems({QStringLiteral("abc"), QStringLiteral("def")});
        RowForm form(combo);
        QVERIFY(form.start(factory(true)));
        QVERIFY(form.focus(combo));
        // lineEdit() is null for a combo box that is not editable, hence the condition here and at
        // the end.
        if (editable)
            combo->lineEdit()->setCursorPosition(3);

        act(key, 0);
        // The popup opens and closes through the event loop, so both are waited for. It has to be
        // gone before the focus is compared, as its view can hold the focus while open.
        if (popup) {
            QTRY_VERIFY(combo->view()->isVisible());
            Corvane::Test::renderImage(&form.root, QStringLiteral("combo-popup-%1").arg(editable));
            combo->hidePopup();
            QTRY_VERIFY(!combo->view()->isVisible());
        }
        QCOMPARE(Form::focusName(), focus);
        // Left moves the cursor from 3 to 2; the other keys leave it at the end.
        if (editable)
            QCOMPARE(combo->lineEdit()->cursorPosition(), key == Qt::Key_Left ? 2 : 3);
    }

    // An editable slider takes a key if its digit has bit 4 but takes the wheel even without that
    // bit. One that is not editable passes both on to the focus, even with digit 6.
    void slider_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<uint>("nibble"); // Right, and the forward wheel
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("changed");

        const int right = Qt::Key_Right;
        QTest::newRow("editable: the wheel to the slider") << true << 6u << wheel << "W" << true;
        QTest::newRow("editable: the wheel to the slider without bit 4") << true << 2u << wheel << "W" << true;
        QTest::newRow("editable: Right with bit 4 to the slider") << true << 6u << right << "W" << true;
        QTest::newRow("editable: Right without bit 4 moves the focus") << true << 2u << right << "Right" << false;
        QTest::newRow("not editable: Right moves the focus") << false << 6u << right << "Right" << false;
        QTest::newRow("not editable: the wheel moves the focus") << false << 6u << wheel << "Right" << false;
    }

    void slider()
    {
        QFETCH(bool, editable);
        QFETCH(uint, nibble);
        QFETCH(int, key);
        QFETCH(QString, focus);
        QFETCH(bool, changed);

        auto* slider = new Tessary::Slider(Qt::Horizontal);
        slider->setRange(0, 10);
        slider->setValue(5);
        RowForm form(slider);
        QVERIFY(form.start(factory(true)));
        // Key and wheel get the same digit, so a row can use either. Right is the direction of the
        // key used and of a forward turn.
        form.navigator->setKeyPressPolicy(slider, Navigator::Right, nibble);
        form.navigator->setWheelPolicy(slider, Navigator::Right, nibble);
        QVERIFY(form.focus(slider));
        slider->setEditable(editable);

        // The delta of 120 counts in the wheel rows; act() ignores it when a key is given.
        act(key, 120);
        QCOMPARE(Form::focusName(), focus);
        // A wheel turn has to raise the value, by an amount left open here. A key press is exactly
        // one step, so the check below expects 6.
        QCOMPARE(slider->value() > 5, changed);
        if (key)
            QCOMPARE(slider->value(), changed ? 6 : 5);
    }

    void spinBox_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("value");

        QTest::newRow("Up steps") << false << int(Qt::Key_Up) << 0 << "W" << 6;
        QTest::newRow("Down steps") << false << int(Qt::Key_Down) << 0 << "W" << 4;
        // Right changes nothing, but an editable spin box does not let the focus go either.
        QTest::newRow("Right stays") << false << int(Qt::Key_Right) << 0 << "W" << 5;
        QTest::newRow("wheel forward, one step") << false << wheel << 120 << "W" << 6;
        QTest::newRow("wheel backward, one step") << false << wheel << -120 << "W" << 4;
        // A delta of 0 is not positive and counts as a backward turn: 5 becomes 4.
        QTest::newRow("zero delta steps down") << false << wheel << 0 << "W" << 4;
        QTest::newRow("read-only: Right moves the focus") << true << int(Qt::Key_Right) << 0 << "Right" << 5;
        // The form has a single row, so Down finds nothing below W and wraps to the top of the
        // next column, where the Right button is.
        QTest::newRow("read-only: Down moves the focus") << true << int(Qt::Key_Down) << 0 << "Right" << 5;
        QTest::newRow("read-only: the wheel moves the focus") << true << wheel << 120 << "Right" << 5;
    }

    void spinBox()
    {
        QFETCH(bool, readOnly);
        QFETCH(int, key);
        QFETCH(int, delta);
        QFETCH(QString, focus);
        QFETCH(int, value);

        auto* spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(5);
        spin->setReadOnly(readOnly);
        RowForm form(spin);
        QVERIFY(form.start(factory(true)));
        QVERIFY(form.focus(spin));
        // The jog wheel's modifiers: Control would make Qt step ten times.
        act(key, delta, Tessary::TessaryUi::WheelModifier);
        QCOMPARE(Form::focusName(), focus);
        QCOMPARE(spin->value(), value);
    }

    // One clockwise step of the wheel is sent. An editable spin box goes from 5 to 6 and a list
    // from row 0 to row 1, both keeping the focus, while a read-only spin box passes the focus to
    // the right.
    void jogWheel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("value");
        QTest::newRow("editable spin box") << "spin" << "W" << 6;
        QTest::newRow("read-only spin box") << "read-only spin" << "Right" << 5;
        QTest::newRow("list") << "list" << "W" << 1;
    }

    void jogWheel()
    {
        QFETCH(QString, kind);
        QFETCH(QString, focus);
        QFETCH(int, value);

        // Declared before the controller that reads from it, so it is still there when the
        // controller is destroyed.
        Sim::PseudoTerminal terminal;
        // A system that offers no pseudo-terminal skips the row instead of failing it.
        if (!terminal.open())
            QSKIP(qPrintable(QStringLiteral("no pseudo-terminal available: ") + terminal.errorString()));
        // Exactly one of these two is set below; the current value is later read from whichever it
        // is.
        QSpinBox* spin = nullptr;
        QListWidget* list = nullptr;
        QWidget* widget;
        if (kind == QLatin1String("list")) {
            list = new QListWidget;
            list->addItems({QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two")});
            list->setCurrentRow(0);
            widget = list;
        } else {
            spin = new QSpinBox;
            spin->setValue(5);
            spin->setSingleStep(1);
            spin->setReadOnly(kind.startsWith(QLatin1String("read-only")));
            widget = spin;
        }
        RowForm form(widget);
        QVERIFY(form.start(factory(true)));
        QVERIFY(form.focus(widget));

        Tessary::WheelController controller;
        controller.setDevice(terminal.slavePath());
        // The reader has to run before the bytes are sent, since the test then waits for their
        // effect.
        QVERIFY(controller.monitor()->isRunning());
        QByteArray bytes;
        QString error;
        QVERIFY2(Sim::PseudoTerminal::parse("cw", &bytes, &error), qPrintable(error));
        QVERIFY(terminal.send(bytes));

        const auto current = [&]() { return spin ? spin->value() : list->currentRow(); };
        // The bytes arrive through the event loop. Either change ends the wait: a read-only spin
        // box shows just a new focus, the other two just a new value, so waiting for one kind
        // alone would time out in some row.
        QTRY_VERIFY(current() != (spin ? 5 : 0) || Form::focusName() != QStringLiteral("W"));
        QCOMPARE(Form::focusName(), focus);
        QCOMPARE(current(), value);
        // The kind "read-only spin" contains a space, which becomes a hyphen in the image name.
        Corvane::Test::renderImage(&form.root, QStringLiteral("jog-wheel-%1").arg(kind).replace(QLatin1Char(' '), '-'));
    }
};

CORVANE_UI_TEST_MAIN(TestSmallWidgetNavigators)
#include "tst_smallwidgetnavigators.moc"
