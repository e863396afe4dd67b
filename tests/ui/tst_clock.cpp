// The clock under a faked wall clock (libfaketime, monotonic clock real).

#include "UiTestMain.h"

#include "tessary/lib/ui/StatusBar.h"

// Compares the clock's texts with a fixed faked time, and waits for a status bar message to
// expire. The first test is skipped unless FAKETIME is set.
class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void formats()
    {
        if (qEnvironmentVariable("FAKETIME").isEmpty())
            QSKIP("needs libfaketime (Debian package faketime) preloaded by CTest");
        Tessary::Clock clock;
        QCOMPARE(clock.timeText(), QStringLiteral("3:07 pm"));
        QCOMPARE(clock.dateText(), QStringLiteral("12/11/26"));
        clock.setTimeFormat(QStringLiteral("H:mm"));
        QCOMPARE(clock.timeText(), QStringLiteral("15:07"));
    }

    void statusTextLeavesAfterItsDuration()
    {
        Tessary::StatusBar bar;
        bar.showMessage(QStringLiteral("Scanning"), 3000);
        QCOMPARE(bar.currentMessage(), QStringLiteral("Scanning"));
        // The message lasts 3 s; the wait ends as soon as the text is empty and fails only after 6
        // s.
        QTRY_COMPARE_WITH_TIMEOUT(bar.currentMessage(), QString(), 6000);
    }
};

CORVANE_UI_TEST_MAIN(TestClock)
#include "tst_clock.moc"
