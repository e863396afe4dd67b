// The product slider: its editable mode by keys, focus and pointer, arrow
// steps in every orientation, and style-sheet rules on the mode.

#include "UiTestMain.h"

#include "tessary/lib/ui/Slider.h"

using Tessary::Slider;

// Drives a Tessary::Slider with synthetic key, mouse and focus events and checks its mode,
// signals, value and rendered pixels. QtTest runs the private slots as tests, and arrowsStep_data
// supplies the rows that arrowsStep fetches by column name. Each test builds its own slider, but
// within a test the order matters, since a check starts from the mode or value left by the step
// before.
class TestSlider : public QObject
{
    Q_OBJECT

private slots:
    void editableMode()
    {
        QWidget parent;
        auto* slider = new Slider(Qt::Horizontal, &parent);
        QVERIFY(!slider->isEditable());
        QSignalSpy changed(slider, SIGNAL(editableChanged(bool)));
        QTest::keyClick(slider, Qt::Key_Return);
        QVERIFY(slider->isEditable());
        QTest::keyClick(slider, Qt::Key_Return);
        QVERIFY(!slider->isEditable());
        QTest::keyClick(slider, Qt::Key_Return);
        QTest::keyClick(slider, Qt::Key_Escape);
        QVERIFY(!slider->isEditable());
        // One signal per change so far: Return on, Return off, Return on, Escape off. The later
        // count builds on this total.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(changed.last().first().toBool(), false);

        // Not editable, Escape is the screen's back key.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(slider, &escape);
        QVERIFY(!escape.isAccepted());

        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        // The slider is never shown, so focus loss is sent directly. The mode is already off, yet
        // the count goes from 4 to 5: listeners get a further false without a change.
        QApplication::sendEvent(slider, &focusOut);
        QCOMPARE(changed.count(), 5);
        QCOMPARE(changed.last().first().toBool(), false);

        slider->setEditable(true);
        QApplication::sendEvent(slider, &focusOut);
        QVERIFY(!slider->isEditable());

        slider->resize(200, 30);
        // The press alone must switch the mode on, so the check comes before the release.
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(100, 15));
        QVERIFY(slider->isEditable());
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(100, 15));
    }

    void arrowsStep_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("inverted");
        for (int orientation : {int(Qt::Horizontal), int(Qt::Vertical)}) {
            for (bool inverted : {false, true}) {
                QTest::addRow("%s%s", orientation == Qt::Horizontal ? "horizontal" : "vertical",
                              inverted ? ", inverted" : "")
                    << orientation << inverted;
            }
        }
    }

    // Inversion must not flip the arrows: in all four rows Left and Down subtract the single step
    // and Up and Right add it, so the value runs 50, 45, 40, 45, 50.
    void arrowsStep()
    {
        QFETCH(int, orientation);
        QFETCH(bool, inverted);
        Slider slider{Qt::Orientation(orientation)};
        slider.setInvertedAppearance(inverted);
        slider.setInvertedControls(inverted);
        slider.setRange(0, 100);
        slider.setSingleStep(5);
        slider.setValue(50);
        QTest::keyClick(&slider, Qt::Key_Left);
        QCOMPARE(slider.value(), 45);
        QTest::keyClick(&slider, Qt::Key_Down);
        QCOMPARE(slider.value(), 40);
        QTest::keyClick(&slider, Qt::Key_Up);
        QCOMPARE(slider.value(), 45);
        QTest::keyClick(&slider, Qt::Key_Right);
        QCOMPARE(slider.value(), 50);
        QTest::keyClick(&slider, Qt::Key_PageUp);
        // Page Up does follow the inverted controls. With Qt's default page step of 10, 50 becomes
        // 60, or 40 when inverted.
        QCOMPARE(slider.value(), inverted ? 40 : 60);
    }

    void styleSheetFollowsTheMode()
    {
        QWidget screen;
        // Qt style sheets write the :: of a namespaced class as --.
        screen.setStyleSheet(QStringLiteral(
            "Tessary--Slider { background: rgb(255, 255, 255); }"
            "Tessary--Slider[editable=\"true\"] { background: rgb(255, 0, 0); }"));
        auto* slider = new Slider(Qt::Horizontal, &screen);
        slider->setRange(0, 10);
        slider->setValue(3);
        slider->setGeometry(10, 10, 200, 30);
        screen.resize(220, 50);
        const QImage plain = Corvane::Test::renderImage(&screen, QStringLiteral("slider-not-editable"));
        QCOMPARE(QColor(plain.pixel(12, 12)), QColor(255, 255, 255));
        // Qt does not re-evaluate property selectors when a property changes, so the red pixel
        // proves that setEditable also refreshes the style.
        slider->setEditable(true);
        const QImage editable = Corvane::Test::renderImage(&screen, QStringLiteral("slider-editable"));
        QCOMPARE(QColor(editable.pixel(12, 12)), QColor(255, 0, 0));
    }
};

CORVANE_UI_TEST_MAIN(TestSlider)
#include "tst_slider.moc"
