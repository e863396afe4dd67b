// Indicators and the indicator bar: items and attached widgets following the
// states, announcements only while on screen, enter and exit methods, the
// bar's row, its handlers and the parents it gives indicators back to.

#include "UiTestMain.h"

#include "corvane/lib/ui/Indicator.h"
#include "corvane/lib/ui/IndicatorBar.h"
#include "tessary/lib/ui/StatusBar.h"

#include <QFinalState>
#include <QHBoxLayout>
#include <QSignalTransition>

#include <memory>

using Corvane::AbstractIndicatorState;
using Corvane::Indicator;
using Corvane::IndicatorBar;
using Corvane::IndicatorItem;
using Corvane::IndicatorMethod;
using Corvane::IndicatorState;

namespace {

// Moves a machine on: each switch drives the transitions made on it.
class Switch : public QObject
{
    Q_OBJECT
public:
    void flip() { emit flipped(); }
    /// Adds a transition from @p from to @p to on this switch.
    void drive(QState* from, QAbstractState* to) { from->addTransition(this, SIGNAL(flipped()), to); }
signals:
    // drive() names this signal as a string, so a rename here must be repeated there; the compiler
    // does not notice a mismatch.
    void flipped();
};

// An indicator with slots of every shape an enter or exit method may name.
class ProbeIndicator : public Indicator
{
    Q_OBJECT
public:
    using Indicator::Indicator;
    // The slots append in the order they run, so comparing the whole list checks the number and
    // order of calls as well as their kind.
    QStringList calls;
public slots:
    void onPlain() { calls << QStringLiteral("plain"); }
    // The parameter type is spelled with its namespace because moc records the signature as
    // written, and methods_data() compares that text. The short name would compile too, but would
    // give another signature.
    void onState(Corvane::AbstractIndicatorState* state) { calls << QStringLiteral("state ") + state->objectName(); }
    // Takes a parameter that is no state, so the rows in methods_data() expect it never to be
    // resolved or called.
    void onNumber(int) { calls << QStringLiteral("number"); }
};

// Receives what the bar's handlers connect.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // One list for both slots, so the order between messages and statuses is checked too.
    QStringList received;
public slots:
    void onMessage(const QString& text, int type, int duration)
    {
        received << QStringLiteral("message %1 %2 %3").arg(text).arg(type).arg(duration);
    }
    void onStatus(const QString& text, int duration) { received << QStringLiteral("status %1 %2").arg(text).arg(duration); }
};

// A single solid colour, so a pixel sampled inside the drawn icon can be compared for exact
// equality.
QIcon squareIcon(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

QLayout* attachedRow(Indicator& indicator)
{
    // The main layout holds the item row and the attached-widget row; which
    // comes first depends on the attachment location.
    auto* main = indicator.layout();
    // The location is read on each call, so the row is still found after setAttachmentLocation()
    // has swapped the two.
    const int index = indicator.attachmentLocation() == Indicator::AttachedRight ? 1 : 0;
    return main->itemAt(index)->layout();
}

// Two parallel regions: A (initially active) and A left; B left (initially
// active) and B.
struct TwoRegions
{
    explicit TwoRegions(Indicator& indicator)
        : root(new QState(QState::ParallelStates))
        , regionA(new QState(root))
        , regionB(new QState(root))
        , a(new IndicatorState(regionA))
        , aLeft(new QState(regionA))
        , bLeft(new QState(regionB))
        , b(new IndicatorState(regionB))
    {
        // ProbeIndicator::onState() logs this name, which is where the expected text "state A"
        // comes from.
        a->setObjectName(QStringLiteral("A"));
        b->setObjectName(QStringLiteral("B"));
        // A region with child states needs an initial state, or the machine stops with an error on
        // entering it.
        regionA->setInitialState(a);
        regionB->setInitialState(bLeft);
        // A can only be left, never entered again, while B can be left and entered as often as a
        // test needs.
        leaveA.drive(a, aLeft);
        enterB.drive(bLeft, b);
        leaveB.drive(b, bLeft);
        indicator.setInitialState(root);
        // Only A and B are added as indicator states. aLeft and bLeft are plain states that stand
        // for "not in A" and "not in B" and never count as current.
        indicator.addState(a);
        indicator.addState(b);
    }
    // Members are initialised in the order of their declaration, and each state takes its parent
    // from a pointer above it, so the root must stay before the regions and the regions before
    // their states.
    QState* root;
    QState* regionA;
    QState* regionB;
    IndicatorState* a;
    QState* aLeft;
    QState* bLeft;
    IndicatorState* b;
    // One switch for each transition, so a flip moves one region and leaves the other where it is.
    Switch leaveA;
    Switch enterB;
    Switch leaveB;
};

} // namespace

class TestIndicator : public QObject
{
    Q_OBJECT

private slots:
    // Attaches one widget to both states and lets their active times overlap: A alone, A and B, B
    // alone, then neither. The widget may disappear only at the last step.
    void widgetOfTwoStatesStaysUntilBothAreLeft()
    {
        QWidget window;
        window.resize(200, 30);
        auto* indicator = new Indicator(&window);
        indicator->setGeometry(0, 0, 200, 30);
        TwoRegions machine(*indicator);
        machine.a->setIcon(squareIcon(Qt::blue));
        auto* gauge = new QFrame;
        // A plain frame does not fill its background by itself, and the red colour is sampled from
        // the picture below.
        gauge->setAutoFillBackground(true);
        QPalette red = gauge->palette();
        red.setColor(QPalette::Window, Qt::red);
        gauge->setPalette(red);
        gauge->setFixedSize(20, 12);
        indicator->attachWidget(gauge, machine.a);
        QCOMPARE(gauge->parentWidget(), static_cast<QWidget*>(indicator->item(machine.a)));
        indicator->attachWidget(gauge, machine.b);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        indicator->start();
        // Checked without a wait: the initial states must be entered when start() returns,
        // although QStateMachine::start() alone leaves that to the event loop.
        QVERIFY(indicator->isCurrentState(machine.a));
        QVERIFY(gauge->isVisible());
        QCOMPARE(attachedRow(*indicator)->indexOf(gauge), 0);
        const QImage image = Corvane::Test::renderImage(&window, QStringLiteral("indicator-state-a"));
        // The item's icon (at its right end) comes first, the attached widget after it.
        const QRect item = indicator->item(machine.a)->geometry();
        // Samples near the middle of the 16 pixel icon: with right() at 99 the icon covers columns
        // 84 to 99 and column 91 is read. The indicator sits at (0, 0) of the window, so the
        // item's geometry fits the window's picture as it is.
        QCOMPARE(image.pixelColor(item.right() - 8, item.center().y()), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(gauge->geometry().center()), QColor(Qt::red));
        QVERIFY(gauge->geometry().left() > indicator->item(machine.a)->geometry().left());

        // B is entered before A is left, so there is no moment without an active state that holds
        // the widget.
        machine.enterB.flip();
        QTRY_VERIFY(indicator->isCurrentState(machine.b));
        QVERIFY(gauge->isVisible());
        machine.leaveA.flip();
        QTRY_VERIFY(!indicator->isCurrentState(machine.a));
        QVERIFY(gauge->isVisible());
        // A's own item hides at once, even though the widget attached to A stays visible for B.
        QVERIFY(indicator->item(machine.a)->isHidden());
        machine.leaveB.flip();
        QTRY_VERIFY(!indicator->isCurrentState(machine.b));
        QVERIFY(gauge->isHidden());
        // Hiding is not enough: the widget must also leave the row, where indexOf() gives -1 for a
        // widget the layout does not hold.
        QCOMPARE(attachedRow(*indicator)->indexOf(gauge), -1);
        QCOMPARE(indicator->currentStates(), QSet<AbstractIndicatorState*>());

        // Detached, it has no parent; attaching it again to B shows it on B's next entry.
        indicator->detachWidget(gauge, machine.a);
        // Only after this second call is the widget free of both states, so the parent is checked
        // here and not between the two.
        indicator->detachWidget(gauge, machine.b);
        QCOMPARE(gauge->parent(), nullptr);
        indicator->attachWidget(gauge, machine.b);
        machine.enterB.flip();
        QTRY_VERIFY(gauge->isVisible());
        // Detached while B is active: it leaves the row at once and a new
        // attachment is placed again on entry.
        indicator->detachWidget(gauge, machine.b);
        QCOMPARE(attachedRow(*indicator)->indexOf(gauge), -1);
        indicator->attachWidget(gauge, machine.b);
        // Leaves B and enters it again, because an attachment made while B is already active is
        // placed in the row only on the next entry.
        machine.leaveB.flip();
        machine.enterB.flip();
        QTRY_COMPARE(attachedRow(*indicator)->indexOf(gauge), 0);
        QVERIFY(gauge->isVisible());
    }

    void attachedLeft()
    {
        QWidget window;
        auto* indicator = new Indicator(&window);
        indicator->setGeometry(0, 0, 200, 30);
        TwoRegions machine(*indicator);
        machine.a->setIcon(squareIcon(Qt::blue));
        auto* gauge = new QFrame;
        gauge->setFixedSize(20, 12);
        indicator->attachWidget(gauge, machine.a);
        // Set after the widget was attached, so the change must also reach widgets already there.
        // The default alignment then points right, towards the item.
        indicator->setAttachmentLocation(Indicator::AttachedLeft);
        QCOMPARE(indicator->attachedWidgetAlignment(gauge), Qt::AlignRight | Qt::AlignVCenter);
        // Replaces the whole alignment, so neither the right nor the vertical centre flag remains.
        indicator->setAttachedWidgetAlignment(gauge, Qt::AlignTop);
        QCOMPARE(indicator->attachedWidgetAlignment(gauge), Qt::Alignment(Qt::AlignTop));
        window.show();
        indicator->start();
        // Applies the pending layout now, since the geometries are read next without returning to
        // the event loop.
        indicator->layout()->activate();
        QVERIFY(gauge->geometry().right() < indicator->item(machine.a)->geometry().left());
        // Shows that the alignment took effect: centred in the height of 30, the widget of 12
        // would start at 9.
        QCOMPARE(gauge->geometry().top(), 0);
    }

    void announcesOnlyOnScreen()
    {
        QWidget window;
        auto* indicator = new Indicator(&window);
        TwoRegions machine(*indicator);
        machine.b->setMessage(QStringLiteral("Battery low"), 1, 4000);
        machine.b->setStatus(QStringLiteral("Charging"), 2500);
        QSignalSpy messages(indicator, SIGNAL(messageChanged(QString,int,int)));
        QSignalSpy statuses(indicator, SIGNAL(statusChanged(QString,int)));

        // In a hidden window: silent, but the items follow the states.
        indicator->start();
        machine.enterB.flip();
        QTRY_VERIFY(indicator->isCurrentState(machine.b));
        // isHidden() tells whether the item itself was hidden. isVisible() would be false here in
        // any case, because the window is not shown yet.
        QVERIFY(!indicator->item(machine.b)->isHidden());
        QCOMPARE(messages.count(), 0);
        QCOMPARE(statuses.count(), 0);

        window.show();
        // Announcements belong to entering a state, so B has to be left and entered again. Showing
        // the window with B active must not announce anything, or the count would pass one.
        machine.leaveB.flip();
        machine.enterB.flip();
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0), QVariantList({QStringLiteral("Battery low"), 1, 4000}));
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(statuses.at(0), QVariantList({QStringLiteral("Charging"), 2500}));

        // Hidden indicator in a shown window: silent again.
        indicator->hide();
        machine.leaveB.flip();
        machine.enterB.flip();
        QTRY_VERIFY(indicator->isCurrentState(machine.b));
        // Still the one message from the entry on screen.
        QCOMPARE(messages.count(), 1);
    }

    // B has no status text of its own. Entering it must still send an empty status, which removes
    // the text the status bar was showing.
    void emptyStatusClearsTheStatusLine()
    {
        Tessary::StatusBar statusBar;
        statusBar.resize(640, 30);
        auto* indicator = new Indicator;
        TwoRegions machine(*indicator);
        machine.b->setMessageType(2);
        machine.b->setMessageDuration(700);
        statusBar.systemTray()->indicators()->append(indicator);
        statusBar.show();
        QSignalSpy messages(indicator, SIGNAL(messageChanged(QString,int,int)));
        indicator->start();
        statusBar.showMessage(QStringLiteral("Saving trace"));
        // Confirms that the text is there first, so the empty line below can only come from
        // entering B.
        QCOMPARE(statusBar.currentMessage(), QStringLiteral("Saving trace"));
        machine.enterB.flip();
        QTRY_VERIFY(indicator->isCurrentState(machine.b));
        QCOMPARE(statusBar.currentMessage(), QString());
        // Type and duration are passed on even with an empty text. last() picks the newest
        // announcement, whatever entering A sent before.
        QCOMPARE(messages.last(), QVariantList({QString(), 2, 700}));
    }

    void methods_data()
    {
        // Each row gives the text asked for, the signature it must resolve to and the log entry of
        // one call. An empty signature or entry means that nothing is resolved or run.
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("resolved");
        QTest::addColumn<QString>("call");
        QTest::newRow("empty") << QByteArray() << QByteArray() << QString();
        QTest::newRow("bare name") << QByteArray("onPlain") << QByteArray("onPlain()") << "plain";
        QTest::newRow("exact") << QByteArray("onPlain()") << QByteArray("onPlain()") << "plain";
        QTest::newRow("bare name of a state slot")
            << QByteArray("onState") << QByteArray("onState(Corvane::AbstractIndicatorState*)") << "state A";
        // Refused by name here and by full signature in the next row, so the parameter type
        // decides and not the spelling.
        QTest::newRow("int slot by name") << QByteArray("onNumber") << QByteArray() << QString();
        QTest::newRow("int slot exact") << QByteArray("onNumber(int)") << QByteArray() << QString();
        QTest::newRow("unknown") << QByteArray("onNothing") << QByteArray() << QString();
    }

    // Tries each signature twice: executed directly, then run by the machine on entering and
    // leaving A. The indicator is never shown, so these methods, unlike announcements, do not
    // depend on being on screen.
    void methods()
    {
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, resolved);
        QFETCH(QString, call);
        ProbeIndicator indicator;
        TwoRegions machine(indicator);
        const IndicatorMethod method(indicator.item(machine.a), signature);
        QCOMPARE(method.method(), resolved);
        // For an unresolved signature this must do nothing, which the empty list below confirms.
        method.execute();
        QCOMPARE(indicator.calls, call.isEmpty() ? QStringList() : QStringList{call});

        // The same signature as the enter and exit method of A.
        indicator.calls.clear();
        // Assigned before start(), because A is an initial state and is entered there.
        indicator.assignEnterMethod(machine.a, signature);
        indicator.assignExitMethod(machine.a, signature);
        indicator.start();
        machine.leaveA.flip();
        QTRY_VERIFY(!indicator.isCurrentState(machine.a));
        // One call on entry and one on exit, so "onState" gives "state A" twice.
        const QStringList twice = call.isEmpty() ? QStringList() : QStringList({call, call});
        QCOMPARE(indicator.calls, twice);
    }

    void barInsertAndRemove()
    {
        // Indicators inserted without a parent stay the caller's: the bar
        // gives them back without parent, also when it goes itself.
        std::unique_ptr<Indicator> secondOwned(new Indicator);
        // Both owners live outside the block below, so the bar is destroyed first. Had it deleted
        // the indicators, these pointers would delete them a second time.
        std::unique_ptr<Indicator> strayOwned(new Indicator);
        Indicator* second = secondOwned.get();
        Indicator* stray = strayOwned.get();
        {
            IndicatorBar bar;
            auto* first = new Indicator;
            bar.insert(0, first);
            bar.insert(bar.count(), second);
            QCOMPARE(bar.count(), 2);
            QCOMPARE(bar.indicatorAt(1), second);
            QCOMPARE(second->parentWidget(), &bar);

            // The four calls from here must change nothing: an index past the end (3 with two
            // indicators, where 2 would still append), a negative index, an indicator already in
            // the bar, and null. The repeated one also keeps its place at 1.
            bar.insert(bar.count() + 1, stray);
            bar.insert(-1, stray);
            bar.insert(0, second);
            bar.insert(0, nullptr);
            QCOMPARE(bar.count(), 2);
            QCOMPARE(bar.indexOf(second), 1);
            QCOMPARE(bar.indexOf(stray), -1);
            QCOMPARE(bar.indicatorAt(2), nullptr);
            // The layout's order must follow the bar's own list, or the indicators would be drawn
            // in another order than the indices say.
            QCOMPARE(static_cast<QBoxLayout*>(bar.layout())->indexOf(second), 1);
            bar.prepend(stray);
            QCOMPARE(bar.indexOf(stray), 0);
            QCOMPARE(static_cast<QBoxLayout*>(bar.layout())->indexOf(stray), 0);

            // Without a parent when inserted: removed, it is hidden and has none.
            QPointer<Indicator> watched(first);
            bar.remove(first);
            // The watched pointer would be null had remove() deleted the indicator. It belongs to
            // the caller again, who deletes it below.
            QVERIFY(watched);
            QCOMPARE(first->parent(), nullptr);
            QVERIFY(first->isHidden());
            QCOMPARE(bar.layout()->indexOf(first), -1);
            delete first;
            // An index past the end is ignored, so the two others stay.
            bar.remove(5);
            QCOMPARE(bar.count(), 2);
        }
        QCOMPARE(second->parent(), nullptr);
        QCOMPARE(stray->parent(), nullptr);
        QVERIFY(second->isHidden());
    }

    void barGivesIndicatorsBack()
    {
        IndicatorBar bar;
        auto* owner = new QWidget;
        auto* keeper = new QWidget;
        QPointer<Indicator> orphaned(new Indicator(owner));
        QPointer<Indicator> sibling(new Indicator(owner));
        QPointer<Indicator> kept(new Indicator(keeper));
        // Appending makes the bar the Qt parent, so deleting the former parent no longer deletes
        // the indicator with it. The bar has to remember that parent to give the indicator back.
        bar.append(orphaned);
        bar.append(sibling);
        bar.append(kept);

        // Its own parent gets it back.
        bar.remove(kept);
        QVERIFY(kept);
        QCOMPARE(kept->parentWidget(), keeper);
        // Deletes the indicator as a child, which proves that ownership really went back to its
        // parent.
        delete keeper;
        QVERIFY(!kept);

        // Two indicators of one parent: removing one leaves the other watched.
        bar.remove(sibling);
        QCOMPARE(sibling->parentWidget(), owner);
        // Put back so that both indicators are in the bar when their parent is destroyed.
        bar.append(sibling);
        // Both outlive their parent while the bar holds them. With no parent left to return to,
        // each is deleted on removal, unlike an indicator that was inserted without a parent,
        // which is handed back alive.
        delete owner;
        QVERIFY(orphaned);
        QVERIFY(sibling);
        bar.remove(orphaned);
        QVERIFY(!orphaned);
        bar.remove(sibling);
        QVERIFY(!sibling);
        QCOMPARE(bar.count(), 0);

        // A destroyed indicator leaves the bar.
        auto* gone = new Indicator;
        bar.append(gone);
        delete gone;
        // The bar must notice the deletion by itself, or it would keep a dangling pointer.
        QCOMPARE(bar.count(), 0);
    }

    void barHandlers()
    {
        IndicatorBar bar;
        Receiver receiver;
        Receiver other;
        // The bar keeps its own copy of the slot string.
        QByteArray slot(SLOT(onStatus(QString,int)));
        bar.insertStatusHandler(&receiver, slot.constData());
        // Overwrites the caller's buffer after registration. A bar that kept only the pointer
        // would now look for a slot named by a row of x.
        slot.fill('x');
        // The same receiver and slot a second time must not connect twice: the list below holds
        // "status Scanning 0" once for this receiver.
        bar.insertStatusHandler(&receiver, SLOT(onStatus(QString,int)));
        bar.insertStatusHandler(&other, SLOT(onStatus(QString,int)));
        // A null receiver, and a null slot in the next line, register nothing.
        bar.insertStatusHandler(nullptr, SLOT(onStatus(QString,int)));
        bar.insertStatusHandler(&receiver, nullptr);
        bar.insertMessageHandler(&receiver, SLOT(onMessage(QString,int,int)));

        auto* indicator = new Indicator;
        // Appended after the handlers were registered, so appending has to connect the existing
        // ones.
        bar.append(indicator);
        emit indicator->statusChanged(QStringLiteral("Scanning"), 0);
        emit indicator->messageChanged(QStringLiteral("Done"), 0, 3000);
        QCOMPARE(receiver.received, QStringList({"status Scanning 0", "message Done 0 3000"}));
        QCOMPARE(other.received, QStringList({"status Scanning 0"}));

        // A handler registered later reaches indicators already in the bar.
        bar.insertMessageHandler(&other, SLOT(onMessage(QString,int,int)));
        receiver.received.clear();
        other.received.clear();
        // A null slot stands for all status handlers of this receiver. Its message handler stays,
        // and so do the handlers of the other receiver.
        bar.removeStatusHandler(&receiver, nullptr);
        emit indicator->statusChanged(QStringLiteral("Idle"), 10);
        emit indicator->messageChanged(QStringLiteral("Low"), 1, 0);
        QCOMPARE(receiver.received, QStringList({"message Low 1 0"}));
        QCOMPARE(other.received, QStringList({"status Idle 10", "message Low 1 0"}));

        // Removed from the bar, an indicator reaches no handler.
        bar.remove(indicator);
        receiver.received.clear();
        emit indicator->messageChanged(QStringLiteral("Gone"), 0, 0);
        QVERIFY(receiver.received.isEmpty());
        // Inserted without a parent, so it belongs to the test again after the removal.
        delete indicator;
    }

    void finishing()
    {
        // Watched, because the indicator deletes itself at the end and must not be deleted here.
        QPointer<Indicator> indicator(new Indicator);
        auto* busy = new IndicatorState;
        auto* done = new QFinalState;
        Switch finish;
        indicator->setInitialState(busy);
        // Added to the machine directly, as it is no indicator state. Entering a final state at
        // the top level is what makes a state machine finish.
        indicator->machine()->addState(done);
        finish.drive(busy, done);
        indicator->addState(busy);
        indicator->setDeletedOnFinish(true);
        QSignalSpy finished(indicator.data(), SIGNAL(finished()));
        indicator->start();
        QVERIFY(indicator->isRunning());
        finish.flip();
        QTRY_COMPARE(finished.count(), 1);
        // Waits, since the deletion may follow the signal only on a later pass of the event loop.
        QTRY_VERIFY(!indicator);
    }

    // Stopping is not leaving: the machine halts where it is and A's item stays as it was, whereas
    // a transition out of A would hide it.
    void stopRunsNoExit()
    {
        Indicator indicator;
        TwoRegions machine(indicator);
        QSignalSpy stopped(&indicator, SIGNAL(stopped()));
        indicator.start();
        QVERIFY(!indicator.item(machine.a)->isHidden());
        indicator.stop();
        QTRY_COMPARE(stopped.count(), 1);
        QVERIFY(!indicator.isRunning());
        QVERIFY(!indicator.item(machine.a)->isHidden());
    }
};

// The moc output is included after this line because the classes with Q_OBJECT are defined in this
// source file and not in a header.
CORVANE_UI_TEST_MAIN(TestIndicator)
#include "tst_indicator.moc"
