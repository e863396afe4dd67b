// Typed input on the product's user interface: message boxes, the property
// editor, keyboard dialogs, the keyboard editor and the line edits, driven
// by keys and soft keys inside their dialogs' nested loops.

#include "../platform/LogCapture.h"
#include "UiHarness.h"

#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/dialog/MessageBox.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/keyboard/OnScreenKeyboardFactory.h"
#include "tessary/lib/ui/widget/LineEdit.h"

#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/editor/PropertyEditor.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"
#include "corvane/lib/ui/keyboard/NumericKeyboard.h"
#include "corvane/lib/ui/keyboard/RealValidator.h"

#include <QAction>
#include <QApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QWindow>

using Corvane::AbstractOnScreenKeyboard;

namespace {

// Counts the activations a window gets.
class ActivationWatch : public QObject
{
public:
    // The filter goes on the window that is passed in, which must outlive the checks on the count.
    // The watch takes no parent, so it can stand on the stack; Qt drops an event filter by itself
    // when the filter object is destroyed.
    explicit ActivationWatch(QWidget* window)
    {
        window->installEventFilter(this);
    }

    // Public so that a test can set it back to zero just before the step it measures, which leaves
    // out activations from showing the windows.
    int activations = 0;

    // Watches without interfering: the base class returns false, so the window still handles the
    // event after it is counted. Returning true here would swallow the activation that the test
    // wants to take effect.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            ++activations;
        return QObject::eventFilter(watched, event);
    }
};

// Names the widget's class and that of its top-level window, for a failure text such as "QLineEdit
// in QWidget". Null is a normal input, because QApplication has no focus widget while none of its
// windows is active.
QString describeWidget(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("no widget");
    return QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" in ")
           + QString::fromLatin1(widget->window()->metaObject()->className());
}

} // namespace
using Tessary::KeyboardDialog;
using Tessary::Test::UiHarness;

// Most tests hand runNested() two functions: the first enters a dialog's blocking loop, the second
// drives the dialog while it is open. What the second sees is mostly copied to locals and compared
// after the loop has ended, because a failing QVERIFY or QCOMPARE returns just from the lambda it
// stands in, not from the test.
class TestTypedInput : public QObject
{
    Q_OBJECT

private:
    // Holds the controller, and through it the keyboard factory, for the length of one test.
    QScopedPointer<UiHarness> m_ui;
    QScopedPointer<LogCapture> m_log;

    // Goes through the controller at each call, so it may be used only between init() and
    // cleanup(), while m_ui is set.
    Tessary::OnScreenKeyboardFactory* keyboards() const { return m_ui->controller()->keyboardFactory(); }
    // Returns the same keyboard object that the dialogs borrow under this name, which is why tests
    // can compare the pointer with KeyboardDialog::keyboard() and look at the keyboard after the
    // dialog has gone.
    AbstractOnScreenKeyboard* keyboard(const char* name) const
    {
        return keyboards()->create(QString::fromLatin1(name));
    }

private slots:
    // Runs before each test function and each data row. The capture starts after the harness is
    // up, so messages from building the harness are not in the log that a test searches.
    void init()
    {
        m_ui.reset(new UiHarness);
        m_log.reset(new LogCapture);
    }

    // Takes things down in the reverse order of init(): the capture ends first, then the user
    // interface that was running under it.
    void cleanup()
    {
        m_log.reset();
        m_ui.reset();
    }

    // Follows the F3 and F4 soft keys through the key modes. From small letters F3 gives symbols,
    // with F3 then labelled "abc"; F4 (Shift) leaves the mode at symbols but turns the label to
    // "ABC"; F3 then lands in capitals, with the label back at "Symbols". So Shift pressed among
    // the symbols is remembered for the return to letters.
    void keyboardModes()
    {
        KeyboardDialog dialog;
        QCOMPARE(dialog.title(), QStringLiteral("Input Text"));
        AbstractOnScreenKeyboard* shared = keyboard("default");
        QStringList keys;
        QList<int> modes;
        QStringList labels;
        m_ui->runNested([&] { return dialog.exec(); }, [&] {
            QCOMPARE(dialog.keyboard(), shared);
            // Just the first four soft keys matter here, so the list is cut before it is compared.
            keys = m_ui->softKeys().mid(0, 4);
            m_ui->press(Qt::Key_F3);
            modes << shared->keyMode();
            labels << m_ui->softKeys().at(2);
            m_ui->render(QStringLiteral("keyboard/symbols"));
            m_ui->press(Qt::Key_F4);
            modes << shared->keyMode();
            labels << m_ui->softKeys().at(2);
            m_ui->press(Qt::Key_F3);
            modes << shared->keyMode();
            labels << m_ui->softKeys().at(2);
            // This extra press goes from capitals back to symbols and is not recorded. It makes
            // sure the dialog is left in symbol mode, which the second half of the test starts
            // from.
            m_ui->press(Qt::Key_F3);
            m_ui->press(Qt::Key_Escape);
        });
        // Checked ahead of the recorded values: if the nested loop was ended by the watchdog, the
        // lists may be incomplete and their comparison would mislead.
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(keys, (QStringList{"Accept", "Cancel", "Symbols", "Shift"}));
        QCOMPARE(modes, (QList<int>{AbstractOnScreenKeyboard::Symbol, AbstractOnScreenKeyboard::Symbol,
                                    AbstractOnScreenKeyboard::Uppercase}));
        QCOMPARE(labels, (QStringList{"abc", "ABC", "Symbols"}));
        // Given back: no parent, hidden.
        QVERIFY(!shared->parent());
        QVERIFY(!shared->isVisible());

        // Left in symbol mode (or in capitals), the next dialog's keys show
        // what its own soft keys say: small letters, "Symbols" and Shift off.
        QCOMPARE(shared->keyMode(), AbstractOnScreenKeyboard::Symbol);
        for (int leftIn : {int(AbstractOnScreenKeyboard::Symbol), int(AbstractOnScreenKeyboard::Uppercase)}) {
            // The mode is set on the shared keyboard before the next dialog is constructed, so it
            // is up to that dialog to bring the keys back to small letters.
            shared->setKeyMode(AbstractOnScreenKeyboard::KeyMode(leftIn));
            KeyboardDialog next;
            m_ui->runNested([&] { return next.exec(); }, [&] {
                labels = m_ui->softKeys().mid(2, 1);
                modes = {shared->keyMode()};
                m_ui->render(QStringLiteral("keyboard/next-dialog-%1").arg(leftIn));
                // To symbols and back again. Ending in Lowercase shows that Shift is off as well:
                // a Shift left over from the earlier use would bring back Uppercase, as it does in
                // the first half of the test.
                m_ui->press(Qt::Key_F3);
                m_ui->press(Qt::Key_F3);
                modes << shared->keyMode();
                m_ui->press(Qt::Key_F2);
            });
            QCOMPARE(labels, QStringList{"Symbols"});
            QCOMPARE(modes, (QList<int>{AbstractOnScreenKeyboard::Lowercase, AbstractOnScreenKeyboard::Lowercase}));
        }
    }

    // Accept takes over what was typed; both ways of giving up must bring back the text set before
    // the dialog opened.
    void presetText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("Accept") << int(Qt::Key_F1) << "typed";
        QTest::newRow("Cancel") << int(Qt::Key_F2) << "preset";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << "preset";
    }

    // The new text is put into the keyboard and not into the dialog, so dialog.text() after
    // closing tells whether the dialog took it over (F1) or kept its own "preset" (F2 and Escape).
    void presetText()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        KeyboardDialog dialog(QStringLiteral("default"));
        dialog.setText(QStringLiteral("preset"));
        QString shown;
        // No valid cursor position, so a nested part that did not run can't pass as a cursor at
        // the start of the text.
        int cursor = -1;
        m_ui->runNested([&] { return dialog.exec(); }, [&] {
            shown = dialog.keyboard()->text();
            cursor = dialog.keyboard()->lineEdit()->cursorPosition();
            dialog.keyboard()->setText(QStringLiteral("typed"));
            m_ui->press(Qt::Key(key));
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(shown, QStringLiteral("preset"));
        // The cursor stands behind the six letters of "preset", ready for appending.
        QCOMPARE(cursor, 6);
        QCOMPARE(dialog.text(), text);
    }

    // A dialog puts its validator, suffix and text on a keyboard that other dialogs will use as
    // well. The checks come after the inner block, when the dialog's destructor has run, and cover
    // both a dialog that was shown and one that was not.
    void keyboardComesBackClean()
    {
        AbstractOnScreenKeyboard* numeric = keyboard("numeric");
        {
            Tessary::RealNumericKeyboardDialog dialog(5.0f, 0.0f, 10.0f, 2);
            dialog.setSuffix(QStringLiteral("dB"));
            // The constructor has already fitted the shared keyboard with a validator, before the
            // dialog is shown. Without this check the later one for no validator could pass
            // without anything having been taken away.
            QVERIFY(numeric->validator());
            m_ui->runNested([&] { return dialog.popup(); }, [&] {
                // 50 lies outside the range 0 to 10, so the message appears and Accept is
                // disabled. That is why the dialog is left by F2 below.
                numeric->setText(QStringLiteral("50"));
                auto* message = static_cast<Corvane::NumericKeyboard*>(numeric)->outOfRangeMessage();
                QVERIFY(message->isVisible());
                QCOMPARE(message->text(), QStringLiteral("Value Must Be Between 0 And 10"));
                QVERIFY(!dialog.acceptAction()->isEnabled());
                m_ui->render(QStringLiteral("keyboard/real-db"));
                m_ui->press(Qt::Key_F2);
            });
            QVERIFY(!m_ui->watchdogFired());
        }
        QVERIFY(!numeric->validator());
        QVERIFY(numeric->suffix().isEmpty());
        QVERIFY(numeric->text().isEmpty());

        // A dialog destroyed without being shown gives the keyboard back.
        AbstractOnScreenKeyboard* letters = keyboard("default");
        {
            KeyboardDialog unshown(QStringLiteral("default"));
            unshown.setText(QStringLiteral("left over"));
            // The keyboard is now a child of the dialog, and a QObject deletes its children.
            // Unless the dialog lets go of it first, the shared keyboard would be destroyed at the
            // end of this block and the pointer used below would dangle.
            QCOMPARE(letters->parent(), &unshown);
        }
        QVERIFY(!letters->parent());
        QVERIFY(letters->isHidden());
        QVERIFY(letters->text().isEmpty());
        KeyboardDialog again;
        // After both returns the keyboard still serves another dialog. Cancelling makes exec()
        // return 0, where accepting gives 1.
        QCOMPARE(m_ui->runNested([&] { return again.exec(); }, [&] { m_ui->press(Qt::Key_F2); }), 0);
    }

    // Covers the way between numbers and text in the numeric dialogs, then a value outside the
    // range that has to be corrected before the dialog closes.
    void numericValues()
    {
        {
            Tessary::RealNumericKeyboardDialog ranged(2.5f, 0.0f, 10.0f, 3);
            QCOMPARE(ranged.text(), QStringLiteral("2.5"));
        }
        Tessary::RealNumericKeyboardDialog standard;
        // A float holds 1.4682 only approximately. The text must show the short decimal number and
        // not the digits of the nearest binary value; likewise 5 must come out without a decimal
        // point.
        standard.setValue(1.4682f);
        QCOMPARE(standard.text(), QStringLiteral("1.4682"));
        standard.setValue(5.0f);
        QCOMPARE(standard.text(), QStringLiteral("5"));
        QCOMPARE(standard.value(), 5.0f);
        // An empty text is not an error for value(): it reads as zero.
        standard.setText(QString());
        QCOMPARE(standard.value(), 0.0f);

        Tessary::IntegerNumericKeyboardDialog integer(0, 10);
        m_ui->runNested([&] { return integer.exec(); }, [&] {
            AbstractOnScreenKeyboard* keys = integer.keyboard();
            // Two presses of 1 make 11, just above the upper limit of 10. The keyboard lets the
            // digits in and reports the range, since a longer number may pass through values that
            // are not acceptable yet.
            QTest::keyClick(keys, Qt::Key_1);
            QTest::keyClick(keys, Qt::Key_1);
            QCOMPARE(keys->text(), QStringLiteral("11"));
            QVERIFY(!integer.acceptAction()->isEnabled());
            auto* message = static_cast<Corvane::NumericKeyboard*>(keys)->outOfRangeMessage();
            QCOMPARE(message->text(), QStringLiteral("Value Must Be Between 0 And 10"));
            // Neither the soft key nor accept() takes it.
            m_ui->press(Qt::Key_F1);
            integer.accept();
            // Still one open dialog, so both attempts to accept 11 were refused.
            QCOMPARE(m_ui->controller()->dialogCount(), 1);
            // Removes the second digit. The 1 that is left is within 0 to 10, so the same soft key
            // now closes the dialog and value() gives 1.
            keys->backspace();
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(integer.value(), 1);
    }

    // Two fixups that rewrite a typed text on accepting: the zero at the end of "1.50" goes, and
    // "5" gets the minus sign that a range of -10 to 0 calls for.
    void acceptKeepsTheFixedText_data()
    {
        QTest::addColumn<bool>("negativeRange");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("trailing zero") << false << "1.50" << "1.5";
        QTest::newRow("forced sign") << true << "5" << "-5";
    }

    // After Accept the dialog must hold the text as the validator rewrote it, not the text as it
    // was typed.
    void acceptKeepsTheFixedText()
    {
        QFETCH(bool, negativeRange);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        // Declared ahead of the dialog that gets its address, so it is destroyed after it.
        // Changing the order would leave the dialog with a dangling validator during its own
        // destruction.
        Corvane::RealValidator negative;
        negative.setRange(-10.0, 0.0, 2);
        negative.setSignFixup(Corvane::RealValidator::ForceNegativeSign);
        // The two rows need different constructors, hence the heap object; the scoped pointer
        // still destroys it before the validator above.
        QScopedPointer<Tessary::RealNumericKeyboardDialog> dialog(
            negativeRange ? new Tessary::RealNumericKeyboardDialog(&negative)
                          : new Tessary::RealNumericKeyboardDialog());
        const int result = m_ui->runNested([&] { return dialog->exec(); }, [&] {
            dialog->keyboard()->setText(typed);
            m_ui->press(Qt::Key_F1);
        });
        // 1 means accepted: the typed text, "5" among them, did not keep the dialog open.
        QCOMPARE(result, 1);
        QCOMPARE(dialog->text(), kept);
    }

    // The lists fix the order of the signals as well as their presence: the editor is updated
    // before it opens, and it commits after it has closed. Cancelling leaves out just the commit.
    void keyboardEditor_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("text");
        QTest::newRow("accepted") << int(Qt::Key_F1)
                                  << QStringList{"updated", "opened", "closed", "committed"} << "xyz";
        QTest::newRow("cancelled") << int(Qt::Key_F2) << QStringList{"updated", "opened", "closed"} << "abc";
    }

    // Opens the editor as a user does, by Return in the line edit, and checks three things
    // together: the order of the editor's signals, the text that ends up in the edit, and which of
    // the edit's own signals are heard.
    void keyboardEditor()
    {
        QFETCH(int, key);
        QFETCH(QStringList, expected);
        QFETCH(QString, text);
        Tessary::LineEdit edit;
        // Set before the spies exist, so this change of text is not counted.
        edit.setText(QStringLiteral("abc"));
        edit.show();
        edit.setFocus();
        Tessary::KeyboardEditor* editor = edit.keyboardEditor();
        // The lambdas run directly inside each emit, as everything is in one thread, so the list
        // holds the signals in the order they were sent.
        QStringList heard;
        connect(editor, &Corvane::AbstractEditor::updated, this, [&heard] { heard << "updated"; });
        connect(editor, &Corvane::AbstractEditor::opened, this, [&heard] { heard << "opened"; });
        connect(editor, &Corvane::AbstractEditor::closed, this, [&heard] { heard << "closed"; });
        connect(editor, &Corvane::AbstractEditor::committed, this, [&heard] { heard << "committed"; });
        QSignalSpy changed(&edit, SIGNAL(textChanged(QString)));
        QSignalSpy edited(&edit, SIGNAL(textEdited(QString)));
        QSignalSpy finished(&edit, SIGNAL(editingFinished()));
        QSignalSpy returned(&edit, SIGNAL(returnPressed()));
        QString title;
        QString shown;
        // The pointer outlives the dialog because the keyboard is shared and given back, so it may
        // still be compared after the loop.
        AbstractOnScreenKeyboard* used = nullptr;
        bool openFlag = false;
        // The key click does not return until the dialog it opens has closed, so it has to be the
        // blocking half. It has no result of its own, hence the 0.
        m_ui->runNested([&] { QTest::keyClick(&edit, Qt::Key_Return); return 0; }, [&] {
            // Exists just while the editor is open; after the loop dialog() is null again.
            Tessary::KeyboardDialog* dialog = editor->dialog();
            QVERIFY(dialog);
            title = dialog->title();
            used = dialog->keyboard();
            shown = used->text();
            openFlag = editor->isOpen();
            used->setText(QStringLiteral("xyz"));
            m_ui->press(Qt::Key(key));
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(title, QStringLiteral("Input Text"));
        QCOMPARE(used, keyboard("default"));
        QCOMPARE(shown, QStringLiteral("abc"));
        QVERIFY(openFlag);
        QCOMPARE(heard, expected);
        QCOMPARE(edit.text(), text);
        QVERIFY(!editor->dialog());
        QVERIFY(!editor->isOpen());
        // Silent while the dialog was open; afterwards it speaks again.
        QCOMPARE(changed.count(), 0);
        QVERIFY(!edit.signalsBlocked());
        // On accepting, the edit sends textEdited, returnPressed and editingFinished once each, as
        // if the text had been typed into it. Cancelling sends none of them. textChanged stays
        // silent in both cases, although accepting turns "abc" into "xyz".
        const bool accepted = key == Qt::Key_F1;
        QCOMPARE(edited.count(), accepted ? 1 : 0);
        QCOMPARE(returned.count(), accepted ? 1 : 0);
        QCOMPARE(finished.count(), accepted ? 1 : 0);
        edit.setText(QStringLiteral("later"));
        QCOMPARE(changed.count(), 1);
    }

    // With an unknown keyboard name Return logs the problem and opens nothing. The edit must also
    // come out with its signals unblocked, or it would stay mute after the failed attempt.
    void unknownKeyboard()
    {
        Tessary::LineEdit edit;
        edit.setKeyboard(QStringLiteral("nope"));
        edit.show();
        QSignalSpy opened(edit.keyboardEditor(), SIGNAL(opened()));
        // No nested loop is needed, because no dialog opens and the click returns at once.
        QTest::keyClick(&edit, Qt::Key_Return);
        QVERIFY(m_log->contains(QStringLiteral("ui"), QStringLiteral("keyboard nope does not exisit")));
        QCOMPARE(opened.count(), 0);
        QCOMPARE(m_ui->controller()->dialogCount(), 0);
        QVERIFY(!edit.signalsBlocked());
    }

    // The editor serves a widget whose property is not a text: the spin box's number becomes text
    // for the keyboard and has to be converted back on commit. "abc" can't become an integer, so
    // the old 7 stays and committed() is not sent.
    void refusedCommitWritesNothing()
    {
        QSpinBox spin;
        spin.setValue(7);
        auto* editor = new Tessary::KeyboardEditor(&spin);
        QSignalSpy committed(editor, SIGNAL(committed()));
        const int result = m_ui->runNested([&] { editor->open(); return 0; }, [&] {
            QCOMPARE(editor->dialog()->keyboard()->text(), QStringLiteral("7"));
            editor->dialog()->keyboard()->setText(QStringLiteral("abc"));
            m_ui->press(Qt::Key_F1);
        });
        QCOMPARE(result, 0);
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(spin.value(), 7);
        QCOMPARE(committed.count(), 0);
        QVERIFY(m_log->contains(QStringLiteral("ui"), QStringLiteral("FAILED to commit")));

        // A number goes in.
        m_ui->runNested([&] { editor->open(); return 0; }, [&] {
            // The same editor is opened a second time after the refusal, which shows that a failed
            // commit does not leave it stuck.
            editor->dialog()->keyboard()->setText(QStringLiteral("42"));
            m_ui->press(Qt::Key_F1);
        });
        QCOMPARE(spin.value(), 42);
        // The spy has been listening since before the refused attempt, so a count of 1 covers both
        // runs.
        QCOMPARE(committed.count(), 1);

        // Without an editor widget nothing is committed.
        QLineEdit plain(QStringLiteral("kept"));
        // Bound to a widget but given no editor widget, so commit() has no source to read from and
        // must leave "kept" alone.
        Corvane::PropertyEditor bare(&plain);
        QSignalSpy bareCommitted(&bare, SIGNAL(committed()));
        bare.commit();
        QCOMPARE(plain.text(), QStringLiteral("kept"));
        QCOMPARE(bareCommitted.count(), 0);
    }

    // First the choice of the property on the edited widget, then a round trip through an editor
    // widget.
    void propertyEditorBinding()
    {
        QLineEdit edit(QStringLiteral("text"));
        Corvane::PropertyEditor editor(&edit);
        // The editor finds "text" without being told; it is the property QLineEdit declares as its
        // user property.
        QCOMPARE(editor.widgetProperty(), QStringLiteral("text"));
        QVERIFY(editor.editorProperty().isNull());
        // A name the widget doesn't have clears the binding instead of keeping the old one: the
        // name reads back empty and the value is invalid.
        editor.setWidgetProperty(QStringLiteral("nope"));
        QCOMPARE(editor.widgetProperty(), QString());
        QVERIFY(!editor.widgetValue().isValid());
        QCOMPARE(m_log->startingWith(QString()).filter(QStringLiteral("does not have property")).size(), 1);
        editor.setWidgetProperty(QStringLiteral("text"));
        QCOMPARE(editor.widgetProperty(), QStringLiteral("text"));
        // Still the single message from the wrong name: neither reading the invalid value nor
        // setting a good name adds another.
        QCOMPARE(m_log->startingWith(QString()).filter(QStringLiteral("does not have property")).size(), 1);

        // An editor widget through a named (dynamic) property.
        QWidget holder;
        editor.setEditor(&holder);
        // QWidget declares no "draft", so this works through a dynamic property, which comes into
        // being when it is first written.
        editor.setEditorProperty("draft");
        QSignalSpy updated(&editor, SIGNAL(updated()));
        // update() copies from the edited widget to the editor widget, and commit() below copies
        // the other way. The value is changed in between so that the second copy can be told from
        // the first.
        editor.update();
        QCOMPARE(holder.property("draft").toString(), QStringLiteral("text"));
        QCOMPARE(updated.count(), 1);
        holder.setProperty("draft", QStringLiteral("changed"));
        editor.commit();
        QCOMPARE(edit.text(), QStringLiteral("changed"));
    }

    // The fixup travels as an int because an enum would need its own metatype registration to be
    // used in a data column.
    void realAndIntegerEdits_data()
    {
        QTest::addColumn<int>("fixup");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5 without zeros") << int(Corvane::RealValidator::RemoveTrailingZeros) << 1.5f << "1.5";
        QTest::newRow("2 without zeros") << int(Corvane::RealValidator::RemoveTrailingZeros) << 2.0f << "2";
        QTest::newRow("1.5 padded") << int(Corvane::RealValidator::PadTrailingZeros) << 1.5f << "1.500";
        QTest::newRow("2 padded") << int(Corvane::RealValidator::PadTrailingZeros) << 2.0f << "2.000";
    }

    // The edit has three decimals by default, so 1.5 is padded to "1.500" and 2 to "2.000", while
    // removing zeros gives "1.5" and "2".
    void realAndIntegerEdits()
    {
        QFETCH(int, fixup);
        QFETCH(float, value);
        QFETCH(QString, text);
        Tessary::RealNumericLineEdit real;
        QCOMPARE(real.decimals(), 3);
        // In place before setValue(), so that it shapes the text written there.
        real.realValidator()->setDecimalsFixup(Corvane::RealValidator::DecimalsFixup(fixup));
        real.setValue(value);
        QCOMPARE(real.text(), text);
        bool ok = false;
        QCOMPARE(real.value(&ok), value);
        QVERIFY(ok);

        Tessary::IntegerNumericLineEdit integer;
        integer.setValue(-12);
        QCOMPARE(integer.text(), QStringLiteral("-12"));
        QCOMPARE(integer.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // QLineEdit::setText() does not ask the validator, so a text that could not be typed can
        // still stand in the edit. value() then has to report it through the flag.
        integer.setText(QStringLiteral("12a"));
        integer.value(&ok);
        QVERIFY(!ok);
    }

    // A measurement is one text outside and two parts inside: "1.250 km" becomes the number "1.25"
    // and the suffix "km", and is read back as "1.25 km" without the zero at the end.
    void measurementEdit()
    {
        Tessary::MeasurementLineEdit edit;
        QVERIFY(edit.measurementText().isNull());
        edit.setMeasurementText(QStringLiteral("1.250 km"));
        QCOMPARE(edit.suffix(), QStringLiteral("km"));
        QCOMPARE(edit.text(), QStringLiteral("1.25"));
        QCOMPARE(edit.measurementText(), QStringLiteral("1.25 km"));
        // No number to be found, so the text is ignored and the last measurement stays.
        edit.setMeasurementText(QStringLiteral("far away"));
        QCOMPARE(edit.measurementText(), QStringLiteral("1.25 km"));
    }

    // Unlike a plain line edit, a numeric one opens its keyboard empty although it holds 3; the
    // suffix does go along. Cancelling leaves the 3 untouched.
    void numericEditKeyboard()
    {
        Tessary::RealNumericLineEdit edit;
        edit.setSuffix(QStringLiteral("km"));
        edit.setRange(0.0f, 10.0f);
        edit.setValue(3.0f);
        edit.show();
        edit.setFocus();
        QString shown;
        QString suffix;
        QSignalSpy invalid(&edit, SIGNAL(invalidTextEntered(QString)));
        m_ui->runNested([&] { QTest::keyClick(&edit, Qt::Key_Return); return 0; }, [&] {
            AbstractOnScreenKeyboard* keys = edit.keyboardEditor()->dialog()->keyboard();
            QCOMPARE(keys, keyboard("numeric"));
            shown = keys->text();
            suffix = keys->suffix();
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(shown, QString());
        // Also shows that the nested part ran, which the empty text above could not do alone.
        QCOMPARE(suffix, QStringLiteral("km"));
        QCOMPARE(edit.text(), QStringLiteral("3"));
        // The focus went to the dialog and back: no complaint meanwhile.
        QCOMPARE(invalid.count(), 0);
    }

    // An edit that loses the focus with a value outside its range reports that text once and goes
    // back to its last good value, here from 50 to 5.
    void leavingWithAnInvalidText()
    {
        QWidget window;
        auto* edit = new Tessary::IntegerNumericLineEdit(&window);
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        edit->setRange(0, 10);
        edit->setValue(5);
        window.show();
        // Keyboard focus needs an active window, so both focus changes below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Written by program, past the validator, which is how 50 gets into an edit limited to 0
        // to 10.
        edit->setText(QStringLiteral("50"));
        QSignalSpy invalid(edit, SIGNAL(invalidTextEntered(QString)));
        // The step under test. It must come after the spy is set up, since the signal is sent
        // while the focus moves.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QCOMPARE(invalid.count(), 1);
        QCOMPARE(invalid.first().first().toString(), QStringLiteral("50"));
        QCOMPARE(edit->text(), QStringLiteral("5"));
    }

    void suffixMargin()
    {
        Tessary::RealNumericLineEdit edit;
        edit.resize(160, 30);
        edit.setValue(12.5f);
        edit.setSuffix(QStringLiteral("dB"));
        // The right margin has to be wider than the suffix itself, or the number would run into
        // it.
        QVERIFY(edit.textMargins().right() > edit.fontMetrics().horizontalAdvance(QStringLiteral("dB")));
        const QImage with = Corvane::Test::renderImage(&edit, QStringLiteral("lineedit/suffix-db"));
        edit.setSuffix(QString());
        QCOMPARE(edit.textMargins(), QMargins());
        const QImage without = Corvane::Test::renderImage(&edit, QStringLiteral("lineedit/no-suffix"));
        // The suffix is painted at the right end; without it the number moves
        // there.
        QVERIFY(with != without);
        // Counts dark pixels in a strip near the right end. For an image 160 wide and 30 high that
        // is x from 136 to 155 and y from 4 to 25; the outer four pixels are left out so that the
        // frame does not count as text.
        int dark = 0;
        for (int x = with.width() - 24; x < with.width() - 4; ++x) {
            for (int y = 4; y < with.height() - 4; ++y)
                dark += qGray(with.pixel(x, y)) < 100 ? 1 : 0;
        }
        // A low limit on purpose, as the exact number of dark pixels depends on the font.
        QVERIFY(dark > 10);
    }

    // The keyboard stands in a window of its own over the main window:
    // whatever activates the main window (the window system, as on a frame
    // buffer when a window is shown or raised, or the widgets' own
    // activation) leaves the keys with the keyboard. Keys go, as the
    // keyboard sends them, to the window that has the system's focus.
    void keyboardKeepsTheKeys_data()
    {
        QTest::addColumn<bool>("windowSystem");
        QTest::newRow("window system") << true;
        QTest::newRow("widgets") << false;
    }

    void keyboardKeepsTheKeys()
    {
        QFETCH(bool, windowSystem);
        KeyboardDialog dialog(QStringLiteral("default"));
        ActivationWatch mainWindow(m_ui->window());
        // Both flags start false, so a nested part that returns early through a failed check makes
        // the test fail after the loop.
        bool settled = false;
        bool mainActivated = false;
        QWidget* keyBefore = nullptr;
        QWidget* keyAfter = nullptr;
        QString typed;
        m_ui->runNested([&] { return dialog.popup(); }, [&] {
            // Two notions of focus have to agree before the test starts: the window that the
            // window system gives the keys to, and the window that the widgets regard as active.
            QTRY_VERIFY(QGuiApplication::focusWindow() == dialog.windowHandle() && dialog.isActiveWindow());
            keyBefore = QApplication::focusWidget();
            QVERIFY(keyBefore && dialog.isAncestorOf(keyBefore));
            // Showing the windows may already have activated the main window; from here on just
            // the activation caused below counts.
            mainWindow.activations = 0;
            if (windowSystem)
                m_ui->window()->windowHandle()->requestActivate();
            else
                QApplication::setActiveWindow(m_ui->window());
            // Proves that the main window really was activated. Without it the test would pass
            // when the request had no effect at all.
            QTRY_VERIFY(mainWindow.activations > 0);
            mainActivated = true;
            // qWaitFor() reports failure by its result, unlike the QTRY macros, which would leave
            // the lambda with the dialog still open.
            settled = QTest::qWaitFor([&] {
                return QGuiApplication::focusWindow() == dialog.windowHandle() && dialog.isActiveWindow();
            });
            keyAfter = QApplication::focusWidget();
            if (!settled) {
                // Closes the dialog by hand so that popup() returns and the test can fail below,
                // with the name of the widget that took the keys.
                dialog.finish(-3);
                return;
            }
            // Sent to the QWindow and not to a widget, so Qt itself picks the focus widget. Return
            // presses the key that has the focus, which enters an "a".
            QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
            QTRY_COMPARE(dialog.keyboard()->text(), QStringLiteral("a"));
            typed = dialog.keyboard()->text();
            m_ui->render(QStringLiteral("keyboard/after-main-window-activation"));
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(mainActivated);
        QVERIFY2(settled, qPrintable(QStringLiteral("the keys went to ") + describeWidget(keyAfter)));
        // Having the keys back in the dialog is not enough: they must be with the same key of the
        // keyboard as before.
        QCOMPARE(keyAfter, keyBefore);
        QCOMPARE(typed, QStringLiteral("a"));
        QCOMPARE(dialog.text(), QStringLiteral("a"));
    }

    // Goes through the results of the Yes/No boxes, the texts of the overwrite question, the
    // scrolling of a long message and the late layout of a plain box.
    void messageBoxes()
    {
        const int yes = m_ui->runNested(
            [&] { return Tessary::MessageBox::question(QStringLiteral("Delete?"), Tessary::Dialog::YesNo, QString()); },
            [&] { m_ui->press(Qt::Key_F1); });
        const int no = m_ui->runNested(
            [&] { return Tessary::MessageBox::question(QStringLiteral("Delete?"), Tessary::Dialog::YesNo, QString()); },
            [&] { m_ui->press(Qt::Key_F2); });
        // No is -1, not 0, so it can be told from the 0 that a cancelled keyboard dialog returns.
        QCOMPARE(yes, 1);
        QCOMPARE(no, -1);

        const QString path = QStringLiteral("/media/mmc/data/a rather long folder name/trace-0001.sor");
        Tessary::FileOverwriteConfirmation confirmation(path);
        QCOMPARE(confirmation.messageWidget()->text(),
                 path + QStringLiteral(" already exists.\nAre you sure that you want to overwrite this file?"));
        Tessary::FileOverwriteConfirmation unnamed;
        QCOMPARE(unnamed.messageWidget()->text(),
                 QStringLiteral("File already exists.\nAre you sure that you want to overwrite this file?"));
        QCOMPARE(m_ui->runNested([&] { return confirmation.popup(); }, [&] {
            m_ui->render(QStringLiteral("messagebox/overwrite"));
            m_ui->press(Qt::Key_F2);
        }), -1);

        // Each of the 200 letters is replaced by 12 characters, which makes a text of 2400
        // characters, too long for the box to show at once.
        Tessary::MessageBox critical(QString(200, QLatin1Char('x')).replace(QLatin1Char('x'),
                                                                         QStringLiteral("Laser fault ")),
                                     QMessageBox::Critical, Tessary::Dialog::Okay, QStringLiteral("Error"));
        m_ui->runNested([&] { return critical.popup(); }, [&] {
            // At most 500 x 300 shows at once; the text scrolls by the keys,
            // to its end.
            const QSize size = critical.messageArea()->size();
            QVERIFY(size.width() <= 500);
            QVERIFY(size.height() <= 300);
            Corvane::MessageBoxWidget* message = critical.messageWidget();
            // The message widget has the full height its text needs at this width. Cutting it to
            // the box is left to the scroll area around it.
            QCOMPARE(message->height(), message->heightForWidth(message->width()));
            m_ui->render(QStringLiteral("messagebox/critical"));
            QScrollBar* bar = critical.messageArea()->verticalScrollBar();
            QCOMPARE(bar->value(), 0);
            m_ui->press(Qt::Key_Down);
            QCOMPARE(bar->value(), bar->singleStep());
            // Pages down until a press no longer moves the bar, so the number of pages need not be
            // known. The start value of -1 differs from the bar's value, so at least one press is
            // made.
            for (int previous = -1; previous != bar->value();) {
                previous = bar->value();
                m_ui->press(Qt::Key_PageDown);
            }
            QCOMPARE(bar->value(), bar->maximum());
            m_ui->press(Qt::Key_Up);
            QCOMPARE(bar->value(), bar->maximum() - bar->singleStep());
            m_ui->render(QStringLiteral("messagebox/critical-scrolled"));
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());

        // A box with a message and no icon is laid out when first shown.
        Tessary::MessageBox plain(QStringLiteral("Saved."), Tessary::Dialog::Okay, QString());
        // No layout exists yet, which makes the check inside the loop show that it was built on
        // showing.
        QVERIFY(!plain.layout());
        m_ui->runNested([&] { return plain.popup(); }, [&] {
            QVERIFY(plain.layout());
            QCOMPARE(plain.contentsMargins(), QMargins(4, 4, 4, 4));
            m_ui->press(Qt::Key_F1);
        });
    }
};

// Supplies the program's main function. The .moc file included after it is needed because a class
// with Q_OBJECT is defined in a .cpp file.
TESSARY_UI_TEST_MAIN(TestTypedInput)

#include "tst_typedinput.moc"
