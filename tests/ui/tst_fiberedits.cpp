// The fibre parameter editors: the four validators, the line edits that own
// them, the index and backscatter keyboards and the table of a fibre's
// parameters, whose cells are typed on those keyboards.

#include "../platform/LogCapture.h"
#include "UiHarness.h"

#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/fiberbox/FiberKeyboardDialogs.h"
#include "tessary/lib/ui/widget/fiberbox/FiberLineEdits.h"
#include "tessary/lib/ui/widget/fiberbox/FiberParametersTable.h"
#include "tessary/lib/ui/widget/fiberbox/FiberValidators.h"

#include "corvane/lib/trace/FiberListModel.h"
#include "corvane/lib/ui/dialog/AbstractDialog.h"
#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"
#include "corvane/lib/ui/keyboard/NumericKeyboard.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QStringListModel>

#include <memory>

using Corvane::Fiber;
using Corvane::FiberListModel;
using Corvane::FiberParametersTableModel;
using Tessary::Test::UiHarness;

namespace {

// The values pass through the test tables as int, because the "kind" columns are declared int, and
// makeValidator() and makeEdit() turn them back into objects. Both switches handle LaunchOffset in
// their default branch, so a new kind needs a case in each, or it would be tested as a launch
// offset without any error.
enum Kind { Ior, Backscatter, HelixFactor, LaunchOffset };

// Returned through the RealValidator base, so one test body can run every row of its table. No
// parent is passed, so the unique_ptr is what deletes the validator.
std::unique_ptr<Corvane::RealValidator> makeValidator(int kind)
{
    switch (kind) {
    case Ior:
        return std::make_unique<Tessary::IorValidator>();
    case Backscatter:
        return std::make_unique<Tessary::BackscatterValidator>();
    case HelixFactor:
        return std::make_unique<Tessary::HelixFactorValidator>();
    default:
        return std::make_unique<Tessary::LaunchOffsetValidator>();
    }
}

// The edit is held through its numeric base, which is enough to reach value, text, suffix,
// decimals and validator alike for all four kinds.
std::unique_ptr<Tessary::RealNumericLineEdit> makeEdit(int kind)
{
    switch (kind) {
    case Ior:
        return std::make_unique<Tessary::IorLineEdit>();
    case Backscatter:
        return std::make_unique<Tessary::BackscatterLineEdit>();
    case HelixFactor:
        return std::make_unique<Tessary::HelixFactorEdit>();
    default:
        return std::make_unique<Tessary::LaunchDistanceEdit>();
    }
}

/// An editable single-mode fibre with two wavelengths.
Fiber editableFiber()
{
    // Every parameter gets a different number at each wavelength, so a write to the wrong row or
    // column shows up as a changed value. The table test compares against a second fibre built
    // here, which makes these numbers its "before" state.
    Fiber fiber(Corvane::Singlemode, QStringLiteral("G.652.D"), QStringLiteral("Lab"), 9.0f, 125.0f);
    fiber.setIor(1310, 1.4677f);
    fiber.setBackscatter(1310, 79.4f);
    fiber.setIor(1550, 1.4682f);
    fiber.setBackscatter(1550, 81.7f);
    return fiber;
}

/// Types @p text as key presses on the focus widget (the open keyboard).
void type(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

} // namespace

// Tests that open a keyboard go through UiHarness::runNested(). Its first callable opens the
// dialog and does not come back until the dialog is closed; its second runs while the dialog is up
// and has to close it, with F1 to accept or F2 to cancel. What the second one sees is copied into
// locals and mostly compared after the loop has ended, once watchdogFired() has shown that the
// loop ended by itself.
class TestFiberEdits : public QObject
{
    Q_OBJECT

private:
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so no
    // dialog or focus state carries over from one row to the next. A test's own widgets are locals
    // and are gone before cleanup() drops the harness.
    QScopedPointer<UiHarness> m_ui;

private slots:
    void init() { m_ui.reset(new UiHarness); }
    void cleanup() { m_ui.reset(); }

    // A number outside the range is only Intermediate ("2" or "0.99" for the index, "100.01" for
    // backscatter), so it can stand in the field but not be accepted. One decimal too many or a
    // minus sign is Invalid, which makes a line edit refuse the keystroke. The decimal limits
    // tested are 6 for the index, 2 for backscatter, 3 for the helix factor and 4 for the launch
    // offset.
    void validators_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        const int ok = QValidator::Acceptable;
        const int partial = QValidator::Intermediate;
        const int invalid = QValidator::Invalid;
        QTest::newRow("ior typical") << int(Ior) << "1.4682" << ok;
        QTest::newRow("ior highest") << int(Ior) << "1.99999" << ok;
        QTest::newRow("ior six decimals") << int(Ior) << "1.468213" << ok;
        QTest::newRow("ior lowest") << int(Ior) << "1" << ok;
        QTest::newRow("ior 2") << int(Ior) << "2" << partial;
        QTest::newRow("ior below range") << int(Ior) << "0.99" << partial;
        QTest::newRow("ior seventh decimal") << int(Ior) << "1.0000001" << invalid;
        // In range and well within six decimals, yet only Intermediate: the user can still type on
        // to "1.01", and the text is not final while it ends in a zero. The "ior zeros" row of
        // fixup_data() covers how such zeros are removed.
        QTest::newRow("ior trailing zero") << int(Ior) << "1.0" << partial;
        QTest::newRow("backscatter 0") << int(Backscatter) << "0" << ok;
        QTest::newRow("backscatter 82.5") << int(Backscatter) << "82.5" << ok;
        QTest::newRow("backscatter 100") << int(Backscatter) << "100" << ok;
        QTest::newRow("backscatter negative") << int(Backscatter) << "-80" << invalid;
        QTest::newRow("backscatter above range") << int(Backscatter) << "100.01" << partial;
        QTest::newRow("backscatter third decimal") << int(Backscatter) << "1.234" << invalid;
        QTest::newRow("helix 0") << int(HelixFactor) << "0" << ok;
        QTest::newRow("helix 100") << int(HelixFactor) << "100" << ok;
        QTest::newRow("helix three decimals") << int(HelixFactor) << "1.235" << ok;
        QTest::newRow("helix fourth decimal") << int(HelixFactor) << "1.2345" << invalid;
        QTest::newRow("helix above range") << int(HelixFactor) << "100.001" << partial;
        QTest::newRow("helix negative") << int(HelixFactor) << "-1" << invalid;
        QTest::newRow("launch 0") << int(LaunchOffset) << "0" << ok;
        QTest::newRow("launch far") << int(LaunchOffset) << "987654.3219" << ok;
        QTest::newRow("launch fifth decimal") << int(LaunchOffset) << "0.12345" << invalid;
        QTest::newRow("launch negative") << int(LaunchOffset) << "-0.5" << invalid;
    }

    void validators()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, state);
        const auto validator = makeValidator(kind);
        // validate() takes the cursor position by non-const reference, so it needs a variable. The
        // end of the text is where the cursor stands after typing.
        int position = text.size();
        QCOMPARE(int(validator->validate(text, position)), state);
    }

    // Each text holds a usable number in a form that is not final: a leading plus, trailing zeros
    // or a bare decimal point. For example "+82.50" loses both its plus and its last zero and
    // becomes "82.5".
    void fixup_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("ior plus") << int(Ior) << "+1.5" << "1.5";
        QTest::newRow("ior zeros") << int(Ior) << "1.468200" << "1.4682";
        QTest::newRow("backscatter plus") << int(Backscatter) << "+82.50" << "82.5";
        QTest::newRow("helix plus") << int(HelixFactor) << "+1.5" << "1.5";
        QTest::newRow("launch plus") << int(LaunchOffset) << "+1.5" << "1.5";
        QTest::newRow("launch point") << int(LaunchOffset) << "2." << "2";
    }

    void fixup()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, fixed);
        const auto validator = makeValidator(kind);
        // fixup() rewrites the string in place, so text holds the corrected form from here on.
        validator->fixup(text);
        QCOMPARE(text, fixed);
        int position = text.size();
        // A repaired text must also pass the same validator; otherwise fixup() would leave the
        // user with a field that still cannot be accepted.
        QCOMPARE(validator->validate(text, position), QValidator::Acceptable);
    }

    // The values are floats, so the text must not show their rounding error. 1.4682f differs from
    // 1.4682 by less than 0.0000001, which at six decimals gives 1.468200, and without the
    // trailing zeros "1.4682" is expected.
    void editsShowValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("decimals");
        QTest::newRow("ior") << int(Ior) << 1.4682f << "1.4682" << "" << 6;
        QTest::newRow("ior highest") << int(Ior) << 1.99999f << "1.99999" << "" << 6;
        QTest::newRow("backscatter") << int(Backscatter) << 82.5f << "82.5" << "dB" << 2;
        QTest::newRow("helix") << int(HelixFactor) << 1.2f << "1.2" << "%" << 3;
        QTest::newRow("launch") << int(LaunchOffset) << 1500.0f << "1500" << "" << 4;
    }

    void editsShowValues()
    {
        QFETCH(int, kind);
        QFETCH(float, value);
        QFETCH(QString, text);
        QFETCH(QString, suffix);
        QFETCH(int, decimals);
        auto edit = makeEdit(kind);
        edit->setValue(value);
        QCOMPARE(edit->text(), text);
        QVERIFY(edit->hasAcceptableInput());
        QCOMPARE(edit->suffix(), suffix);
        QCOMPARE(edit->decimals(), decimals);
        // The edit owns the validator it works with.
        QCOMPARE(edit->validator(), edit->realValidator());
        QCOMPARE(edit->realValidator()->parent(), edit.get());
        // A QPointer turns null when its object is destroyed, so it can tell after edit.reset()
        // whether the validator went away with its edit.
        const QPointer<Corvane::RealValidator> validator = edit->realValidator();
        edit.reset();
        QVERIFY(!validator);
    }

    // The keyboard opens empty although the edit holds 1.2, and cancelling it with F2 must leave
    // that value alone.
    void helixFactorKeyboard()
    {
        Tessary::HelixFactorEdit edit;
        edit.setValue(1.2f);
        edit.show();
        edit.setFocus();
        QString title;
        // The keyboard is expected to be empty, so an empty start value would pass even if the
        // second callable never ran. The placeholder makes that case fail.
        QString shown = QStringLiteral("not read");
        QString suffix;
        // The key click returns only after the keyboard dialog has closed, so the dialog has to be
        // read in the second callable. The 0 merely gives the first callable a result, as popup()
        // does in other tests.
        m_ui->runNested([&] { QTest::keyClick(&edit, Qt::Key_Return); return 0; }, [&] {
            Tessary::KeyboardDialog* dialog = edit.keyboardEditor()->dialog();
            title = dialog->title();
            shown = dialog->keyboard()->text();
            suffix = dialog->keyboard()->suffix();
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(title, QStringLiteral("Helix Factor"));
        QCOMPARE(shown, QString());
        QCOMPARE(suffix, QStringLiteral("%"));
        QCOMPARE(edit.text(), QStringLiteral("1.2"));
    }

    // The launch box keypad opens empty and says nothing of the range: no
    // error before the user typed anything, nor once the text is emptied.
    void launchBoxKeypadOpensWithoutError()
    {
        Tessary::LaunchDistanceEdit edit;
        edit.setValue(12.5f);
        edit.show();
        edit.setFocus();
        QString shown = QStringLiteral("not read");
        QList<bool> messages;
        m_ui->runNested([&] { QTest::keyClick(&edit, Qt::Key_Return); return 0; }, [&] {
            auto* keys = qobject_cast<Corvane::NumericKeyboard*>(edit.keyboardEditor()->dialog()->keyboard());
            QVERIFY(keys);
            // The message already has its text while it is hidden, so the test has to look at
            // visibility and not at the wording to know whether an error is shown.
            QCOMPARE(keys->outOfRangeMessage()->text(), QStringLiteral("Value Must Be Greater Than Or Equal To 0"));
            shown = keys->text();
            messages << keys->outOfRangeMessage()->isVisible();
            type(QStringLiteral("1.5"));
            messages << keys->outOfRangeMessage()->isVisible();
            // Three steps remove the three characters of "1.5" one by one. This reaches the empty
            // text by editing, which is a different path from the keypad opening empty.
            keys->backspace();
            keys->backspace();
            keys->backspace();
            QCOMPARE(keys->text(), QString());
            messages << keys->outOfRangeMessage()->isVisible();
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(shown, QString());
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(messages, (QList<bool>{false, false, false}));
        // Cancelling on an emptied keypad must not store zero or an empty value: the edit keeps
        // 12.5.
        QCOMPARE(edit.value(), 12.5f);
    }

    // An out-of-range text can neither be accepted nor end the editing. The same open keyboard
    // then takes a valid number, so one editingFinished() in total shows that the first F1 had no
    // effect.
    void outOfRangeIsNeverFinished()
    {
        Tessary::BackscatterLineEdit edit;
        edit.setValue(80.0f);
        edit.show();
        edit.setFocus();
        QSignalSpy finished(&edit, SIGNAL(editingFinished()));
        // Starts as true, the wrong answer, so the test passes only if the callable ran and found
        // the accept action disabled.
        bool acceptWhileOutOfRange = true;
        m_ui->runNested([&] { QTest::keyClick(&edit, Qt::Key_Return); return 0; }, [&] {
            Tessary::KeyboardDialog* dialog = edit.keyboardEditor()->dialog();
            // With or without its minus sign this number lies outside 0 to 100, so the outcome
            // does not depend on how the keyboard treats the sign.
            type(QStringLiteral("-100.01"));
            acceptWhileOutOfRange = dialog->acceptAction()->isEnabled();
            // The accept action is disabled, so this key must leave the dialog open; the next
            // lines go on using the same dialog.
            m_ui->press(Qt::Key_F1);
            // Without clearing, the digits of the next number would be added to the rejected text.
            dialog->keyboard()->clear();
            type(QStringLiteral("82.5"));
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY(!acceptWhileOutOfRange);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(edit.value(), 82.5f);
    }

    // A row without a value uses the constructor that takes none, so its 0.0f is only a filler.
    // The expected text is then empty, not "0".
    void keyboardDialogs_data()
    {
        QTest::addColumn<bool>("backscatter");
        QTest::addColumn<bool>("withValue");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("ior empty") << false << false << 0.0f << "" << "IOR" << "";
        QTest::newRow("ior value") << false << true << 1.4682f << "1.4682" << "IOR" << "";
        QTest::newRow("backscatter empty") << true << false << 0.0f << "" << "Backscatter" << "dB";
        QTest::newRow("backscatter value") << true << true << 82.5f << "82.5" << "Backscatter" << "dB";
    }

    void keyboardDialogs()
    {
        QFETCH(bool, backscatter);
        QFETCH(bool, withValue);
        QFETCH(float, value);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, suffix);
        std::unique_ptr<Tessary::RealNumericKeyboardDialog> dialog;
        if (backscatter)
            dialog.reset(withValue ? new Tessary::BackscatterDialog(value) : new Tessary::BackscatterDialog);
        else
            dialog.reset(withValue ? new Tessary::IorDialog(value) : new Tessary::IorDialog);
        // Text, title and suffix are set by the constructor and can be read before the dialog has
        // ever been shown.
        QCOMPARE(dialog->text(), text);
        QCOMPARE(dialog->title(), title);
        QCOMPARE(dialog->suffix(), suffix);
        // The dialog is the validator's parent and therefore deletes it. The QPointer at the end
        // of the test confirms this.
        QCOMPARE(dialog->validator()->parent(), dialog.get());
        QCOMPARE(dialog->validator()->decimals(), backscatter ? 2 : 6);
        QString shown;
        m_ui->runNested([&] { return dialog->popup(); }, [&] {
            shown = dialog->keyboard()->text();
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        // Unlike the keyboards opened from a line edit, a dialog built with a value shows that
        // value on its keyboard.
        QCOMPARE(shown, text);
        QVERIFY(!dialog->isAccepted());
        const QPointer<QValidator> validator = dialog->validator();
        dialog.reset();
        QVERIFY(!validator);
    }

    void tableTakesOnlyParameterModels()
    {
        FiberListModel fibers;
        FiberParametersTableModel parameters;
        parameters.setSourceModel(&fibers);
        QStringListModel other({QStringLiteral("a")});
        Tessary::FiberParametersTable table;
        table.setModel(&parameters);
        QCOMPARE(table.model(), &parameters);

        // Created after the valid model was set, so the capture holds only what the second
        // setModel() logs.
        LogCapture log;
        table.setModel(&other);
        // A model of the wrong type is not just ignored: the table also lets go of the valid model
        // it had and ends up with none.
        QVERIFY(!table.model());
        QVERIFY(log.contains(QStringLiteral("ui"), QStringLiteral("model is not a FiberParametersTableModel: ")));
        // The message carries the model's address, which differs from run to run, so only its
        // start and its end are compared. value(0) yields an empty string if nothing matched,
        // which fails the check instead of reading past the end of the list.
        QVERIFY(log.startingWith(QStringLiteral("model is not a FiberParametersTableModel: 0x"))
                    .value(0)
                    .endsWith(QStringLiteral(" QStringListModel")));
    }

    // Each refused number is one that the matching validator rates as Intermediate in
    // validators_data(): it can be typed, but it must keep the accept action disabled.
    void cellsAreTypedOnTheirKeyboards_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<float>("stored");
        QTest::newRow("ior") << 0 << "IOR" << "2" << "1.4691" << 1.4691f;
        QTest::newRow("backscatter") << 1 << "Backscatter" << "100.01" << "82.5" << 82.5f;
    }

    void cellsAreTypedOnTheirKeyboards()
    {
        QFETCH(int, column);
        QFETCH(QString, title);
        QFETCH(QString, refused);
        QFETCH(QString, typed);
        QFETCH(float, stored);
        FiberListModel fibers;
        fibers.setFibers({editableFiber()});
        FiberParametersTableModel parameters;
        parameters.setSourceModel(&fibers);
        parameters.setWavelengths({1310, 1550});
        Tessary::FiberParametersTable table;
        table.setModel(&parameters);
        // A view only takes a root index of its own model, so the fibre's parameter node is first
        // mapped from the list model into the table model. The table then shows the rows of fibre
        // 0 alone.
        table.setRootIndex(parameters.mapFromSource(fibers.parametersRoot(0)));
        table.show();
        table.setFocus();
        // Rows follow the order given to setWavelengths(), so row 1 is 1550 and row 0, which must
        // stay unchanged, is 1310.
        table.setCurrentIndex(parameters.index(1, column, table.rootIndex()));

        // A cancelled keyboard writes nothing.
        m_ui->runNested([&] { QTest::keyClick(&table, Qt::Key_Return); return 0; }, [&] {
            // The text is valid and could have been accepted, so the unchanged fibre is due to the
            // cancel and not to a refused number.
            type(typed);
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        const Fiber before = editableFiber();
        // Column 0 is the index of refraction and column 1 the backscatter. The value is read from
        // the fibre list, so the check covers the whole way from the cell through the table model
        // to the stored fibre.
        const auto value = [&](const Fiber& f) { return column == 0 ? f.ior(1550) : f.backscatter(1550); };
        QCOMPARE(value(fibers.at(fibers.index(0, 0))), value(before));

        QString shownTitle;
        QString shownText = QStringLiteral("not read");
        bool refusedAcceptable = true;
        m_ui->runNested([&] { QTest::keyClick(&table, Qt::Key_Return); return 0; }, [&] {
            // The test has no direct access to the cell's keyboard, so it takes the topmost dialog
            // from the harness. The cast is unchecked and relies on Return having opened a
            // KeyboardDialog.
            auto* dialog = static_cast<Tessary::KeyboardDialog*>(m_ui->topDialog());
            shownTitle = dialog->title();
            shownText = dialog->keyboard()->text();
            type(refused);
            refusedAcceptable = dialog->acceptAction()->isEnabled();
            dialog->keyboard()->clear();
            type(typed);
            if (column == 0)
                m_ui->render(QStringLiteral("fiber/index-keyboard"));
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(shownTitle, title);
        // The cell's present value is not carried over to the keyboard; the user always starts
        // from an empty text.
        QCOMPARE(shownText, QString());
        QVERIFY(!refusedAcceptable);
        QCOMPARE(value(fibers.at(fibers.index(0, 0))), stored);
        // The other wavelength's row is untouched.
        const auto other = [&](const Fiber& f) { return column == 0 ? f.ior(1310) : f.backscatter(1310); };
        QCOMPARE(other(fibers.at(fibers.index(0, 0))), other(before));
    }

    void readOnlyCellsOpenNothing()
    {
        FiberListModel fibers;
        Fiber fixed = editableFiber();
        fixed.setReadonly(true);
        fibers.setFibers({fixed});
        FiberParametersTableModel parameters;
        parameters.setSourceModel(&fibers);
        Tessary::FiberParametersTable table;
        table.setModel(&parameters);
        table.setRootIndex(parameters.mapFromSource(fibers.parametersRoot(0)));
        table.show();
        table.setCurrentIndex(parameters.index(0, 0, table.rootIndex()));
        // Called without runNested(), because no dialog may open and the key click must therefore
        // return at once.
        QTest::keyClick(&table, Qt::Key_Return);
        QCOMPARE(m_ui->controller()->dialogCount(), 0);
        // Other columns than the two parameters open nothing either.
        table.editCell(QModelIndex());
        // An invalid index names no cell, so editCell() has to return without opening a keyboard.
        QCOMPARE(m_ui->controller()->dialogCount(), 0);
    }
};

// The class has Q_OBJECT but is declared in a .cpp file, so the generated moc code must be
// included after it, as the last line does.
TESSARY_UI_TEST_MAIN(TestFiberEdits)

#include "tst_fiberedits.moc"
