// The on-screen keyboards by key events: the alphanumeric keyboard's key
// modes, symbols and navigation, the keyboard frame's own keys, reset, the
// text field's wheel and suffix, and the numeric keyboard's adaptation to
// its validator.

#include "UiTestMain.h"

#include "corvane/lib/core/navigator/NavigatorFactory.h"
#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/keyboard/AlphanumericKeyboard.h"
#include "corvane/lib/ui/keyboard/NumericKeyboard.h"
#include "corvane/lib/ui/keyboard/RealValidator.h"

#include <QGridLayout>
#include <QStyle>
#include <QStyleOptionButton>

#include <limits>
#include <memory>

using Corvane::AbstractOnScreenKeyboard;
using Corvane::AlphanumericKeyboard;
using Corvane::NumericKeyboard;
using Corvane::OnScreenKeyboardButton;

namespace {

// The key in a cell of the key grid, or null if the cell is empty or holds something other than a
// key.
OnScreenKeyboardButton* keyAt(AbstractOnScreenKeyboard& keyboard, int row, int column)
{
    QLayoutItem* item = keyboard.keyLayout()->itemAtPosition(row, column);
    return item ? qobject_cast<OnScreenKeyboardButton*>(item->widget()) : nullptr;
}

// Looks a key up by its lowercase text, which identifies it in whatever mode the keyboard is. The
// first match wins; null if there is none.
OnScreenKeyboardButton* keyNamed(AbstractOnScreenKeyboard& keyboard, const QString& lowercase)
{
    for (OnScreenKeyboardButton* key : keyboard.keys()) {
        if (key->lowercase() == lowercase)
            return key;
    }
    return nullptr;
}

/// Shows @p keyboard as a window of @p size and gives it the focus.
bool present(QWidget& keyboard, const QSize& size)
{
    keyboard.resize(size);
    keyboard.show();
    if (!QTest::qWaitForWindowActive(&keyboard))
        return false;
    keyboard.setFocus(Qt::OtherFocusReason);
    // The focus goes on to a widget inside the keyboard, so any descendant counts. It may take a
    // moment to arrive, hence the wait of up to five seconds.
    return QTest::qWaitFor([&keyboard]() { return keyboard.isAncestorOf(QApplication::focusWidget()); }, 5000);
}

/// Types @p text as key presses on the focus widget.
void type(const QString& text)
{
    // Needs a focus widget, so present() has to have succeeded before. The widget is fetched once,
    // and all characters go to it even if the focus moves meanwhile.
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// Asks for the message's own hidden flag instead of isVisible(), which would also be false
// whenever the keyboard around it is not shown.
bool messageShown(const NumericKeyboard& keyboard)
{
    return !keyboard.outOfRangeMessage()->isHidden();
}

/// A validator that calls trailing zeros not final but removes them.
class NoTrailingZeros : public QValidator
{
public:
    // Judges by the last character alone: "1.50" is intermediate, "1.5" acceptable. Nothing is
    // ever invalid.
    State validate(QString& text, int&) const override
    {
        return text.endsWith(QLatin1Char('0')) ? Intermediate : Acceptable;
    }
    void fixup(QString& text) const override
    {
        // Zeros are removed only behind a decimal point: "1.50" becomes "1.5", while "100" has no
        // point and keeps its zeros.
        while (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
};

} // namespace

// Each test builds its own keyboard, feeds it key events, clicks or wheel turns and reads the
// entry back through text(). Tests that depend on the focus call present() first; the others work
// on a keyboard that was never shown, which is why they ask for isHidden() and not for visibility.
// Slots ending in _data hold the cases for the test of the same name.
class TestKeyboards : public QObject
{
    Q_OBJECT

private slots:
    // Puts the default locale back before each test, because one of them switches to German and
    // the decimal point depends on it.
    void init() { QLocale::setDefault(QLocale::c()); }

    void returnTypesTheFocusedKeyByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        // The key at the top left carries all three texts: "a", "A" and "!".
        QTest::newRow("lowercase") << int(AbstractOnScreenKeyboard::Lowercase) << "a";
        QTest::newRow("uppercase") << int(AbstractOnScreenKeyboard::Uppercase) << "A";
        QTest::newRow("symbol") << int(AbstractOnScreenKeyboard::Symbol) << "!";
    }

    // Return on the focused key must type exactly what the key shows in the current mode.
    void returnTypesTheFocusedKeyByMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);

        AlphanumericKeyboard keyboard;
        keyboard.setKeyMode(AbstractOnScreenKeyboard::KeyMode(mode));
        QVERIFY(present(keyboard, QSize(640, 200)));
        OnScreenKeyboardButton* first = keyAt(keyboard, 0, 0);
        // When the keyboard gets the focus, the key at the top left receives it.
        QCOMPARE(QApplication::focusWidget(), first);
        QCOMPARE(first->text(), typed);
        QTest::keyClick(first, Qt::Key_Return);
        // Return clicks the key, and the text may follow only after keyClick() has returned, so it
        // is waited for. The focus must stay on the key so that it can be pressed again.
        QTRY_COMPARE(keyboard.text(), typed);
        QCOMPARE(QApplication::focusWidget(), first);
        Corvane::Test::renderImage(&keyboard, QStringLiteral("alphanumeric-%1").arg(QTest::currentDataTag()));
    }

    // Checks the switch to symbols: one signal for a real change, the new labels, the text typed,
    // and command keys that stay as they are.
    void symbolMode()
    {
        AlphanumericKeyboard keyboard;
        // The old-style SIGNAL is matched as text, so the argument type has to be spelled just as
        // the keyboard declares it.
        QSignalSpy modeChanged(&keyboard, SIGNAL(keyModeChanged(AbstractOnScreenKeyboard::KeyMode)));
        OnScreenKeyboardButton* g = keyNamed(keyboard, QStringLiteral("g"));
        OnScreenKeyboardButton* one = keyNamed(keyboard, QStringLiteral("1"));
        QVERIFY(g && one);
        // In the initial mode a letter key shows its symbol in the corner, while the key "1" shows
        // none.
        QVERIFY(g->showsCornerSymbol());
        QVERIFY(!one->showsCornerSymbol());

        keyboard.setKeyMode(AbstractOnScreenKeyboard::Symbol);
        // Setting the same mode a second time must not emit the signal again, so the count below
        // is 1.
        keyboard.setKeyMode(AbstractOnScreenKeyboard::Symbol);
        QCOMPARE(modeChanged.count(), 1);
        QCOMPARE(modeChanged.at(0).at(0).value<AbstractOnScreenKeyboard::KeyMode>(), AbstractOnScreenKeyboard::Symbol);
        // A button label takes a single ampersand as the mark of a shortcut, so the label doubles
        // it. The text typed is still a single "&".
        QCOMPARE(g->text(), QStringLiteral("&&"));
        g->click();
        QCOMPARE(keyboard.text(), QStringLiteral("&"));
        // In symbol mode the symbol is the main label, so no key repeats it in the corner. On
        // failure the message names the key.
        for (OnScreenKeyboardButton* key : keyboard.keys())
            QVERIFY2(!key->showsCornerSymbol(), qPrintable(key->lowercase()));

        // Command keys keep their labels in every mode.
        auto* clear = keyboard.findChild<OnScreenKeyboardButton*>(QStringLiteral("clear"));
        QVERIFY(clear);
        QCOMPARE(clear->text(), QStringLiteral("Clear"));
        clear->click();
        QVERIFY(keyboard.text().isEmpty());
        // The space key types a blank in symbol mode, too.
        keyboard.findChild<OnScreenKeyboardButton*>(QStringLiteral("space"))->click();
        QCOMPARE(keyboard.text(), QStringLiteral(" "));
    }

    // Follows an added key through the modes and then takes it out again.
    void keysWithoutTextInAModeHide()
    {
        AlphanumericKeyboard keyboard;
        // This key has a lowercase text and a symbol but an empty uppercase text, so uppercase
        // mode has nothing for it to type.
        auto* key = new OnScreenKeyboardButton(QStringLiteral("q"), QString(), QStringLiteral("?"));
        QCOMPARE(keyboard.insertButton(key, 4, 0), key);
        QCOMPARE(keyboard.insertButton(key, 5, 5), key); // stays where it was
        QCOMPARE(keyboard.keyLayout()->itemAtPosition(4, 0)->widget(), key);
        auto* clear = keyboard.findChild<OnScreenKeyboardButton*>(QStringLiteral("clear"));
        keyboard.show();
        keyboard.setKeyMode(AbstractOnScreenKeyboard::Uppercase);
        // The key without an uppercase text disappears, while the command key beside it stays and
        // keeps its label.
        QVERIFY(key->isHidden());
        QVERIFY(!clear->isHidden());
        QCOMPARE(clear->text(), QStringLiteral("Clear"));
        keyboard.setKeyMode(AbstractOnScreenKeyboard::Symbol);
        QVERIFY(!key->isHidden());
        QCOMPARE(key->text(), QStringLiteral("?"));

        // A removed key neither types nor follows the mode.
        keyboard.removeButton(key);
        QVERIFY(!keyboard.keys().contains(key));
        QVERIFY(!keyboard.keyLayout()->itemAtPosition(4, 0));
        // Removing takes the key out of the list and the grid but leaves it with its parent
        // widget, which still deletes it at the end.
        QCOMPARE(key->parent(), keyboard.keyLayout()->parentWidget());
        key->click();
        QVERIFY(keyboard.text().isEmpty());
        keyboard.setKeyMode(AbstractOnScreenKeyboard::Lowercase);
        // The keyboard is back in lowercase, but the removed key remains in the mode it had when
        // it was taken out.
        QCOMPARE(key->keyMode(), AbstractOnScreenKeyboard::Symbol);
    }

    // Buttons usually take Space as a click. Here Space types a blank instead, and Return is the
    // key that clicks.
    void spaceOnAKeyTypesABlankReturnClicks()
    {
        AlphanumericKeyboard keyboard;
        QVERIFY(present(keyboard, QSize(640, 200)));
        OnScreenKeyboardButton* b = keyNamed(keyboard, QStringLiteral("b"));
        b->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), b);
        QSignalSpy clicked(b, SIGNAL(clicked()));
        QTest::keyClick(b, Qt::Key_Space);
        QCOMPARE(keyboard.text(), QStringLiteral(" "));
        QTest::keyClick(b, Qt::Key_Return);
        // One click after both keys: it comes from Return, as Space would have made it two. The
        // text " b" shows both in order.
        QTRY_COMPARE(clicked.count(), 1);
        QCOMPARE(keyboard.text(), QStringLiteral(" b"));
    }

    // Moving the focus between the text field and the keys must not disturb the cursor or the
    // selection.
    void focusKeepsTheSelection()
    {
        AlphanumericKeyboard keyboard;
        QVERIFY(present(keyboard, QSize(640, 200)));
        QLineEdit* line = keyboard.lineEdit();
        line->setText(QStringLiteral("abcdef"));
        line->setCursorPosition(2);
        line->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), line);
        // Gaining the focus leaves the cursor at 2 and selects nothing.
        QCOMPARE(line->cursorPosition(), 2);
        QVERIFY(!line->hasSelectedText());

        // Three characters from position 1 are "bcd", which leaves the cursor at 1 + 3 = 4. A
        // plain QLineEdit would drop this selection once the focus goes to another widget.
        line->setSelection(1, 3);
        keyNamed(keyboard, QStringLiteral("a"))->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(QApplication::focusWidget() != line);
        QCOMPARE(line->selectedText(), QStringLiteral("bcd")); // focus-out keeps it
        line->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), line);
        QCOMPARE(line->selectedText(), QStringLiteral("bcd"));
        QCOMPARE(line->cursorPosition(), 4);
    }

    void downToSpaceAndBack_data()
    {
        QTest::addColumn<bool>("backTracking");
        QTest::addColumn<QString>("above");
        // Both cases go from "v" down to Space and up again. Back-tracking remembers the key it
        // came from; without it the search from Space finds "u".
        QTest::newRow("back-tracking returns to v") << true << "v";
        QTest::newRow("without, the first key above Space") << false << "u";
    }

    // Checks where the Up key leads from the wide space key, with and without back-tracking.
    void downToSpaceAndBack()
    {
        QFETCH(bool, backTracking);
        QFETCH(QString, above);

        AlphanumericKeyboard keyboard;
        const Corvane::NavigatorFactory factory;
        std::unique_ptr<Corvane::Navigator> navigator(factory.create(nullptr, nullptr));
        navigator->setBackTrackingEnabled(backTracking);
        // The keyboard is only given the pointer; the navigator stays owned by this test. It is
        // set before the keyboard is shown, so it is in place for the arrow keys below.
        keyboard.setNavigator(navigator.get());
        QVERIFY(present(keyboard, QSize(640, 200)));
        OnScreenKeyboardButton* v = keyNamed(keyboard, QStringLiteral("v"));
        v->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), v);

        QTest::keyClick(v, Qt::Key_Down);
        // Space is a command key and is recognised by its object name, not by a lowercase text.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("space"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        auto* reached = qobject_cast<OnScreenKeyboardButton*>(QApplication::focusWidget());
        QVERIFY(reached);
        QCOMPARE(reached->lowercase(), above);
        // The arrow keys only move the focus and leave no trace in the entry.
        QVERIFY(keyboard.text().isEmpty());
    }

    void decimalPointOfTheLocale()
    {
        // The locale is switched before the keyboard is built, so that its point key is created
        // under the German decimal comma. The next init() sets the locale back.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        AlphanumericKeyboard keyboard;
        OnScreenKeyboardButton* point = keyAt(keyboard, 3, 12);
        QVERIFY(point);
        point->click();
        QCOMPARE(keyboard.text(), QStringLiteral(","));
    }

    void keysAtTheFrame_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // The text column is what the key event carries. Return, Enter and Tab bring control
        // characters that must not reach the entry, yet the keyboard accepts them. Escape is left
        // unaccepted so that it can go on to a parent.
        QTest::newRow("a letter") << int(Qt::Key_X) << "x" << "abx" << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << " " << "ab " << true;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "\b" << "a" << true;
        QTest::newRow("Return types nothing") << int(Qt::Key_Return) << "\r" << "ab" << true;
        QTest::newRow("Enter types nothing") << int(Qt::Key_Enter) << "\r" << "ab" << true;
        QTest::newRow("Tab types nothing") << int(Qt::Key_Tab) << "\t" << "ab" << true;
        QTest::newRow("Escape goes on") << int(Qt::Key_Escape) << "\x1b" << "ab" << false;
    }

    // Sends each key to the keyboard frame itself, starting from the entry "ab".
    void keysAtTheFrame()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);

        AlphanumericKeyboard keyboard;
        keyboard.setText(QStringLiteral("ab"));
        // The event is built by hand so that its accepted flag can be read afterwards. A key event
        // starts out accepted, so false for Escape means that the keyboard ignored it.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&keyboard, &event);
        QCOMPARE(keyboard.text(), typed);
        QCOMPARE(event.isAccepted(), accepted);
    }

    // Changes everything reset() has to undo, and the key mode, which it has to leave alone.
    void resetClearsTheEntryButKeepsTheMode()
    {
        AlphanumericKeyboard keyboard;
        QDoubleValidator validator;
        keyboard.setValidator(&validator);
        keyboard.setInputMask(QStringLiteral("999"));
        keyboard.setMaxLength(5);
        keyboard.setText(QStringLiteral("12"));
        keyboard.setSuffix(QStringLiteral("km"));
        keyboard.setKeyMode(AbstractOnScreenKeyboard::Symbol);

        keyboard.reset();
        QVERIFY(keyboard.text().isEmpty());
        QVERIFY(keyboard.inputMask().isEmpty());
        // After a reset "no limit" is the largest int, not the default limit QLineEdit has by
        // itself.
        QCOMPARE(keyboard.maxLength(), std::numeric_limits<int>::max());
        QVERIFY(keyboard.suffix().isEmpty());
        QVERIFY(!keyboard.validator());
        // The text field must let go of the validator as well, or it would go on filtering what is
        // typed.
        QVERIFY(!keyboard.lineEdit()->validator());
        QCOMPARE(keyboard.keyMode(), AbstractOnScreenKeyboard::Symbol);
    }

    // Turning the wheel over the text field moves its cursor without selecting or changing text.
    void wheelMovesTheCursor()
    {
        AlphanumericKeyboard keyboard;
        QLineEdit* line = keyboard.lineEdit();
        line->setText(QStringLiteral("abcdef"));
        line->setCursorPosition(1);
        // Each pair is a wheel delta and the cursor expected after it, one character for each 120.
        // From 1, a delta of 240 leads to 3, and from there -120 leads to 2.
        for (const auto& step : {qMakePair(240, 3), qMakePair(-120, 2)}) {
            QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, step.first), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QVERIFY(QApplication::sendEvent(line, &wheel));
            QCOMPARE(line->cursorPosition(), step.second);
        }
        QVERIFY(!line->hasSelectedText());
        QCOMPARE(line->text(), QStringLiteral("abcdef"));
    }

    // Input counts as acceptable if the validator's fixup would make it so, without changing what
    // is in the field.
    void acceptableAfterFixup()
    {
        AlphanumericKeyboard keyboard;
        NoTrailingZeros validator;
        keyboard.setValidator(&validator);
        keyboard.setText(QStringLiteral("1.50"));
        // "1.50" is only intermediate, but fixup turns it into "1.5", which passes. The entry
        // itself still reads "1.50" afterwards.
        QVERIFY(keyboard.hasAcceptableInput());
        QCOMPARE(keyboard.text(), QStringLiteral("1.50"));

        QIntValidator range(10, 20);
        keyboard.setValidator(&range);
        keyboard.setText(QStringLiteral("5"));
        // 5 lies below 10, and this validator has no fixup that would bring it into the range.
        QVERIFY(!keyboard.hasAcceptableInput());
    }

    // Renders the field with and without a suffix and compares the strip at the right end.
    void suffixAfterTheText()
    {
        Corvane::KeyboardLineEdit line;
        line.setText(QStringLiteral("12.5"));
        line.resize(200, 30);
        const QImage plain = Corvane::Test::renderImage(&line, QStringLiteral("line-edit-plain"));
        line.setSuffix(QStringLiteral("km"));
        QCOMPARE(line.property("suffix").toString(), QStringLiteral("km"));
        // The right margin grows to keep the typed text clear of the suffix, and the suffix does
        // not become part of the text.
        QVERIFY(line.textMargins().right() > 4);
        QCOMPARE(line.text(), QStringLiteral("12.5"));
        const QImage withSuffix = Corvane::Test::renderImage(&line, QStringLiteral("line-edit-suffix-km"));
        // The suffix is painted at the right end, where the plain field is empty.
        const QRect right(150, 8, 44, 14);
        auto darkPixels = [&right](const QImage& image) {
            int count = 0;
            for (int y = right.top(); y <= right.bottom(); ++y) {
                for (int x = right.left(); x <= right.right(); ++x)
                    count += qGray(image.pixel(x, y)) < 128;
            }
            return count;
        };
        // "12.5" ends well before the strip, so any dark pixel there belongs to the suffix. The
        // low limit of 10 leaves room for different fonts.
        QCOMPARE(darkPixels(plain), 0);
        QVERIFY(darkPixels(withSuffix) > 10);
        line.setSuffix(QString());
        // An empty suffix gives the margin back.
        QCOMPARE(line.textMargins(), QMargins());
    }

    // The grid shares its width out evenly; a command key still shows its
    // whole label at the sizes the keyboards get in the dialogs.
    void commandKeysShowTheirWholeLabel_data()
    {
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("key");
        QTest::newRow("numeric Backspace") << true << QSize(320, 200) << "backspace";
        QTest::newRow("numeric Clear") << true << QSize(320, 200) << "clear";
        QTest::newRow("alphanumeric Backspace") << false << QSize(520, 200) << "backspace";
        QTest::newRow("alphanumeric Clear") << false << QSize(520, 200) << "clear";
    }

    // Compares the width the style leaves for the label with the width the label needs in the
    // button's font.
    void commandKeysShowTheirWholeLabel()
    {
        QFETCH(bool, numeric);
        QFETCH(QSize, size);
        QFETCH(QString, key);
        std::unique_ptr<AbstractOnScreenKeyboard> keyboard;
        if (numeric)
            keyboard = std::make_unique<NumericKeyboard>();
        else
            keyboard = std::make_unique<AlphanumericKeyboard>();
        // The keyboard has to be shown at its size first; the layout gives the keys their final
        // widths only then.
        QVERIFY(present(*keyboard, size));
        auto* button = keyboard->findChild<OnScreenKeyboardButton*>(key);
        QVERIFY(button);
        QStyleOptionButton option;
        option.initFrom(button);
        // initFrom() copies general widget state such as the rectangle and the palette, but not
        // the label.
        option.text = button->text();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        QVERIFY2(contents.width() >= button->fontMetrics().horizontalAdvance(button->text()),
                 qPrintable(QStringLiteral("%1 wide for \"%2\"").arg(contents.width()).arg(button->text())));
        // The digit keys keep their share: the keyboard still fits its size.
        QCOMPARE(keyboard->size(), size);
        Corvane::Test::renderImage(keyboard.get(), (numeric ? QStringLiteral("numeric-") : QStringLiteral("alphanumeric-"))
                                                       + key + QStringLiteral("-label"));
    }

    // Walks through the range 10 to 100: 5 is too small, 50 fits, 500 is too large. The message
    // follows each key.
    void numericIntegerRange()
    {
        NumericKeyboard keyboard;
        QIntValidator validator(10, 100);
        keyboard.setValidator(&validator);
        // No number from 10 to 100 needs a sign or a decimal point, so both keys are hidden.
        QVERIFY(keyboard.negativeKey()->isHidden());
        QVERIFY(keyboard.decimalPointKey()->isHidden());
        QCOMPARE(keyboard.outOfRangeMessage()->text(), QStringLiteral("Value Must Be Between 10 And 100"));
        QVERIFY(present(keyboard, QSize(320, 200)));
        // The first focus goes to the key in row 0, column 2, not to the top left as on the
        // alphanumeric keyboard.
        QCOMPARE(QApplication::focusWidget(), keyAt(keyboard, 0, 2));
        // Nothing typed is no error.
        QVERIFY(!messageShown(keyboard));

        type(QStringLiteral("5"));
        QCOMPARE(keyboard.text(), QStringLiteral("5"));
        // The message appears even though 5 could still grow into 50; it judges the value as it
        // stands.
        QVERIFY(messageShown(keyboard));
        Corvane::Test::renderImage(&keyboard, QStringLiteral("numeric-10-to-100-message"));
        type(QStringLiteral("0"));
        QCOMPARE(keyboard.text(), QStringLiteral("50"));
        QVERIFY(!messageShown(keyboard));
        type(QStringLiteral("0"));
        QVERIFY(messageShown(keyboard));
        // An emptied entry counts like one not yet typed, so the message goes away.
        keyboard.clear();
        QVERIFY(!messageShown(keyboard));

        // Reset shows both keys again, with an empty hidden message.
        keyboard.reset();
        QVERIFY(!keyboard.negativeKey()->isHidden());
        QVERIFY(!keyboard.decimalPointKey()->isHidden());
        QVERIFY(keyboard.outOfRangeMessage()->text().isEmpty());
        QVERIFY(!messageShown(keyboard));
    }

    // With a range from -100 to -1 the keyboard adds the sign by itself, and the sign key can take
    // it off again.
    void numericNegativeRange()
    {
        NumericKeyboard keyboard;
        QIntValidator validator(-100, -1);
        keyboard.setValidator(&validator);
        QVERIFY(present(keyboard, QSize(320, 200)));

        type(QStringLiteral("5"));
        QCOMPARE(keyboard.text(), QStringLiteral("-5"));
        // The cursor moves along with the sign: behind "-5" it is at 2, and behind "5" at 1, so
        // the next digit still goes to the end.
        QCOMPARE(keyboard.lineEdit()->cursorPosition(), 2);
        keyboard.negativeKey()->click();
        QCOMPARE(keyboard.text(), QStringLiteral("5"));
        QCOMPARE(keyboard.lineEdit()->cursorPosition(), 1);

        // Zero, the sign taken off, then 5: the stripped zero ends the run.
        keyboard.clear();
        type(QStringLiteral("0"));
        QCOMPARE(keyboard.text(), QStringLiteral("-0"));
        keyboard.negativeKey()->click();
        QCOMPARE(keyboard.text(), QStringLiteral("0"));
        // The new digit replaces the lone zero and the sign comes back: "-5", neither "05" nor
        // "-05".
        type(QStringLiteral("5"));
        QCOMPARE(keyboard.text(), QStringLiteral("-5"));

        keyboard.clear();
        // On an empty entry the sign key puts a minus that waits for its digits.
        keyboard.negativeKey()->click();
        QCOMPARE(keyboard.text(), QStringLiteral("-"));
    }

    void numericRealMessages_data()
    {
        QTest::addColumn<double>("bottom");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("scientific");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<bool>("point");

        const double infinity = std::numeric_limits<double>::infinity();
        // The bounds choose the wording: one infinite bound leaves "greater" or "less than", two
        // finite ones give "between", and two infinite ones no message. The sign key is expected
        // when the bottom is negative, the point key when decimals are allowed.
        QTest::newRow("0 to infinity") << 0.0 << infinity << 4 << false << "Value Must Be Greater Than Or Equal To 0"
                                       << false << true;
        // In standard notation the bounds are written without padding, "2" despite six decimals.
        // The scientific case does use its two decimals and gives "1.50e+00".
        QTest::newRow("1.5 to 2") << 1.5 << 2.0 << 6 << false << "Value Must Be Between 1.5 And 2" << false << true;
        QTest::newRow("up to 5, no decimals") << -infinity << 5.0 << 0 << false << "Value Must Be Less Than Or Equal To 5"
                                              << true << false;
        QTest::newRow("scientific") << 1.5 << 2.0 << 2 << true << "Value Must Be Between 1.50e+00 And 2.00e+00"
                                    << false << true;
        QTest::newRow("unbounded") << -infinity << infinity << 2 << false << "" << true << true;
    }

    // Only sets a validator and reads what the keyboard made of it; nothing is typed and nothing
    // shown.
    void numericRealMessages()
    {
        QFETCH(double, bottom);
        QFETCH(double, top);
        QFETCH(int, decimals);
        QFETCH(bool, scientific);
        QFETCH(QString, message);
        QFETCH(bool, negative);
        QFETCH(bool, point);

        NumericKeyboard keyboard;
        Corvane::RealValidator validator;
        validator.setRange(bottom, top, decimals);
        validator.setNotation(scientific ? QDoubleValidator::ScientificNotation : QDoubleValidator::StandardNotation);
        keyboard.setValidator(&validator);
        QCOMPARE(keyboard.outOfRangeMessage()->text(), message);
        // The columns say whether a key is offered, hence the negation of isHidden().
        QCOMPARE(!keyboard.negativeKey()->isHidden(), negative);
        QCOMPARE(!keyboard.decimalPointKey()->isHidden(), point);
    }

    void numericLeadingZeros_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        // A digit replaces a leading zero, but a point keeps it. In the C locale a comma is not
        // the point and is dropped, so "0,5" ends like "0" followed by 5.
        QTest::newRow("0 then 7") << "07" << "7";
        QTest::newRow("0, point, 5") << "0.5" << "0.5";
        QTest::newRow("a comma is no point here") << "0,5" << "5";
    }

    // Types each sequence under a validator for 0 to 100 with two decimals, where no sign is
    // needed and a point is allowed.
    void numericLeadingZeros()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);

        NumericKeyboard keyboard;
        Corvane::RealValidator validator;
        validator.setRange(0, 100, 2);
        validator.setNotation(QDoubleValidator::StandardNotation);
        keyboard.setValidator(&validator);
        QVERIFY(present(keyboard, QSize(320, 200)));
        type(keys);
        QCOMPARE(keyboard.text(), text);
    }
};

CORVANE_UI_TEST_MAIN(TestKeyboards)
#include "tst_keyboards.moc"
