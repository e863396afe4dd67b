// The screen checks every rendered screen runs: each finds the fault it is
// made for on a small screen that has it, and passes the same screen
// without it.

#include "ScreenChecks.h"
#include "UiHarness.h"

#include "tessary/lib/ui/Dialog.h"
#include "tessary/lib/ui/UiController.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

using Tessary::Test::UiHarness;

namespace {

// Takes every Escape from the widget it watches, as a cell delegate does.
class EscapeEater : public QObject
{
public:
    // Returning true ends the delivery, so neither the watched widget nor its parents see the key.
    // The type is tested before the cast, as other events are no QKeyEvent. Everything else, an
    // Escape release included, passes.
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    }
};

// A dialog with one line edit, which takes the focus.
class EditDialog : public Tessary::Dialog
{
public:
    EditDialog()
        : Tessary::Dialog(Tessary::Dialog::AcceptCancel), edit(new QLineEdit(this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edit);
    }

    QLineEdit* edit;

protected:
    void activate() override { edit->setFocus(Qt::OtherFocusReason); }
};

} // namespace

class TestScreenChecks : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<UiHarness> m_ui;

private slots:
    // QtTest calls init() and cleanup() around each data row, so focus and open dialogs of one row
    // do not reach the next.
    void init() { m_ui.reset(new UiHarness); }
    void cleanup() { m_ui.reset(); }

    void readOuts_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("fault");
        QTest::newRow("percent, same") << 100 << 80 << "80 %" << false;
        QTest::newRow("percent, held back") << 100 << 80 << "0 %" << true;
        QTest::newRow("plain number") << 10 << 7 << "7" << false;
        QTest::newRow("plain number, other") << 10 << 7 << "6" << true;
        // 50 of 200 is a quarter, so "25%" agrees with the slider although neither number appears
        // in the other. In the next row 15 is the plain value, whatever its share of 60.
        QTest::newRow("share of the range") << 200 << 50 << "25%" << false;
        QTest::newRow("with a unit") << 60 << 15 << "15 s" << false;
        QTest::newRow("words, no number") << 100 << 80 << "Bright" << false;
    }

    void readOuts()
    {
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, shown);
        QFETCH(bool, fault);
        QWidget window;
        auto* line = new QHBoxLayout(&window);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, maximum);
        slider->setValue(value);
        line->addWidget(slider);
        line->addWidget(new QLabel(shown));
        // A caption two places away is no read-out of the slider.
        line->addWidget(new QLabel(QStringLiteral("3")));
        window.show();
        // The second label's 3 equals no row's value or percentage (80, 7, 50 or 15; 80, 70 or 25
        // %). Taken for a read-out, it would bring a fault into the rows that expect none.
        const QStringList faults = Corvane::Test::describeReadoutFaults({&window});
        QCOMPARE(faults.size(), fault ? 1 : 0);
        if (fault)
            QVERIFY2(faults.first().contains(shown), qPrintable(faults.first()));
    }

    void titles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("fault");
        QTest::newRow("titled") << "Choose" << false;
        QTest::newRow("untitled") << "" << true;
    }

    void titles()
    {
        QFETCH(QString, title);
        QFETCH(bool, fault);
        EditDialog dialog;
        dialog.setTitle(title);
        QStringList faults;
        // The first callable blocks in the dialog's loop and the second runs while it is open, so
        // the second has to end the dialog, here with F2. The faults are copied out and compared
        // once the loop is over.
        m_ui->runNested([&] { return dialog.exec(); }, [&] {
            faults = Corvane::Test::describeTitleFaults({m_ui->window()});
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(faults.size(), fault ? 1 : 0);
    }

    void escape_data()
    {
        QTest::addColumn<bool>("eaten");
        QTest::newRow("reaches the dialog") << false;
        QTest::newRow("taken by the control") << true;
    }

    void escape()
    {
        QFETCH(bool, eaten);
        EditDialog dialog;
        dialog.setTitle(QStringLiteral("Name"));
        EscapeEater eater;
        if (eaten)
            dialog.edit->installEventFilter(&eater);
        QStringList faults;
        bool runningAfter = false;
        m_ui->runNested([&] { return dialog.exec(); }, [&] {
            // Escape goes to the widget with the focus. Probed before activate() has moved the
            // focus, the key would miss the edit and its filter, and the "taken by the control"
            // row would test nothing.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.edit));
            faults = Corvane::Test::describeEscapeFaults({m_ui->window()});
            // The probe stops the key where it would leave: the dialog runs on.
            runningAfter = dialog.isRunning();
            m_ui->press(Qt::Key_F2);
        });
        QVERIFY(!m_ui->watchdogFired());
        // Starts out false, so this also fails when the nested callable was left before it asked
        // the dialog.
        QVERIFY(runningAfter);
        QCOMPARE(faults.size(), eaten ? 1 : 0);
        // The fault has to name the class of the control that kept the key, so that a reader of
        // the report can find it.
        if (eaten)
            QVERIFY2(faults.first().contains(QLatin1String("QLineEdit")), qPrintable(faults.first()));
    }
};

TESSARY_UI_TEST_MAIN(TestScreenChecks)

#include "tst_screenchecks.moc"
