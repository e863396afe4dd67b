// The navigator on real widgets of the offscreen platform: key and wheel
// events through its event filter, focus codes, back-tracking, coalesced
// updates, policies, and widgets deleted under it.

#include "../platform/LogCapture.h"
#include "NavigatorFixture.h"
#include "TestMain.h"

#include <QAbstractEventDispatcher>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QWheelEvent>

#include <memory>

using Corvane::Navigator;
using Corvane::NavigationNode;
using Corvane::NavigationPolicy;
using NavigatorTest::CountingPartitioner;

namespace {

// The three modifiers together form the combination that wheel() sets. When it is enforced all
// three must be held: Shift alone is a part of it and still does not match.
const Qt::KeyboardModifiers wheelModifier = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

/// Records the keys and wheel turns that reach it, and keeps them.
class KeyButton : public QPushButton
{
public:
    // StrongFocus accepts focus by click as well as by Tab. The back-tracking test needs the click
    // to move focus to C.
    KeyButton(const QString& text, QWidget* parent)
        : QPushButton(text, parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    QList<int> keys;
    int wheels = 0;

protected:
    // The base class is left out on purpose of the test: QAbstractButton moves focus itself on
    // arrow keys, so a key that the navigator passes on would look like one of its own moves.
    // Accepting the event also keeps it from going on to the parent.
    void keyPressEvent(QKeyEvent* event) override
    {
        keys << event->key();
        event->accept();
    }
    // Accepting stops the turn here; an ignored wheel event would be offered to the parent widget
    // next.
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
};

/// Records what the navigator asks of it.
class RecordingNode : public NavigationNode
{
public:
    using NavigationNode::NavigationNode;
    // Tells a key that the node was asked about from one that the navigator decided on by policy
    // alone. The two look the same from the focus and the widget.
    int keysAsked = 0;
    QList<int> focusInCodes;
    QList<int> focusOutCodes;

    // The overrides only record and then call the base class, so the moves under test are those of
    // a plain NavigationNode.
    bool keyPressEvent(QKeyEvent* event) override
    {
        ++keysAsked;
        return NavigationNode::keyPressEvent(event);
    }
    bool focusInEvent(QFocusEvent* event, int code) override
    {
        focusInCodes << code;
        return NavigationNode::focusInEvent(event, code);
    }
    bool focusOutEvent(QFocusEvent* event, int code) override
    {
        focusOutCodes << code;
        return NavigationNode::focusOutEvent(event, code);
    }
};

// Makes the graph create RecordingNode objects, which Screen::node() relies on when it casts
// without a check.
class RecordingGraph : public Corvane::NavigatorGraph
{
public:
    using NavigatorGraph::NavigatorGraph;
    NavigationNode* createNode(QWidget* widget) const override { return new RecordingNode(widget); }
};

/// Counts its own destruction.
class CountedFinder : public Corvane::NarrowFinder
{
public:
    // The counter is written in the destructor, so the int must outlive the finder. In
    // settingsWithoutUpdate it is a local variable, and the second setFinders() call deletes the
    // finder while that variable still exists.
    CountedFinder(Navigator* navigator, int* deleted)
        : NarrowFinder(navigator)
        , m_deleted(deleted)
    {
    }
    ~CountedFinder() override { ++*m_deleted; }

private:
    int* m_deleted;
};

/// B spans the top row; C and A share the row below:
///   [     B     ]
///   [  C  ][  A ]
struct Screen
{
    QWidget root;
    KeyButton* b;
    KeyButton* c;
    KeyButton* a;
    // Declared after root and so destroyed before it: the navigator goes while the widgets it
    // refers to still exist. The buttons are children of root and are deleted with it, unless a
    // test deletes one earlier.
    Navigator navigator;
    // Its count goes up with each update of the grid, which is how the tests tell whether and how
    // often an update ran.
    CountingPartitioner* grid;

    Screen()
    {
        // The numbers matter in gridAndLinks: A ends at x 200 and y 80 in a root of 640 by 480, so
        // it lies 440 + 400 from the bottom right corner.
        root.resize(640, 480);
        b = new KeyButton(QStringLiteral("B"), &root);
        b->setGeometry(0, 0, 200, 40);
        c = new KeyButton(QStringLiteral("C"), &root);
        c->setGeometry(0, 40, 100, 40);
        a = new KeyButton(QStringLiteral("A"), &root);
        a->setGeometry(100, 40, 100, 40);
        grid = NavigatorTest::wire(&navigator, new RecordingGraph(&navigator));
    }
    // The static_cast holds because the graph wired in the constructor is a RecordingGraph. A
    // widget without a node gives a null pointer, so callers must pass one that is in the graph.
    RecordingNode* node(QWidget* widget) const
    {
        return static_cast<RecordingNode*>(navigator.graph()->nodeOf(widget));
    }
    // The window has to be active before focus can be tested, since QApplication::focusWidget()
    // reports nothing for an inactive one. If it does not become active in time, the navigator
    // gets no root and init() fails.
    bool start()
    {
        root.show();
        if (!QTest::qWaitForWindowActive(&root))
            return false;
        navigator.setRootWidget(&root);
        return true;
    }
};

/// Every link and history item names a node the graph still holds.
bool graphIsSound(const Navigator& navigator)
{
    QSet<NavigationNode*> nodes;
    for (QWidget* widget : navigator.graph()->widgets()) {
        NavigationNode* node = navigator.graph()->nodeOf(widget);
        if (!node)
            return false;
        nodes.insert(node);
    }
    for (NavigationNode* node : qAsConst(nodes)) {
        for (NavigationNode* link : {node->left(), node->right(), node->up(), node->down()}) {
            if (link && !nodes.contains(link))
                return false;
        }
    }
    for (const Corvane::BackTrackItem& item : navigator.backTrackingHistory()) {
        if (!nodes.contains(item.node))
            return false;
    }
    return true;
}

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Screen> screen;

private slots:
    void initTestCase() { NavigatorTest::useFixedLook(); }

    // Runs before each test and before each data row, so policies, history and focus from one row
    // cannot reach the next. A test may also delete widgets of its Screen without regard to the
    // others.
    void init()
    {
        screen.reset(new Screen);
        QVERIFY(screen->start());
    }

    void cleanup() { screen.reset(); }

    void gridAndLinks()
    {
        Screen& s = *screen;
        QCOMPARE(s.navigator.widgets().size(), 3);
        QCOMPARE(s.navigator.rightOf(s.c), s.a);
        QCOMPARE(s.navigator.above(s.a), s.b);
        // B spans both C and A, and C is the one its down link names. The back-tracking test
        // depends on this, since going down to A then proves that the history was followed.
        QCOMPARE(s.navigator.below(s.b), s.c);
        QCOMPARE(s.navigator.leftOf(s.c), s.b); // the previous widget in reading order
        QCOMPARE(s.node(s.a)->policy(), NavigationPolicy(0x66666666));
        QVERIFY(!s.navigator.leftOf(&s.root)); // the root has no node

        QCOMPARE(s.navigator.distanceToCorner(s.a, Navigator::BottomRight), 440 + 400);
        // B is the only widget in the top row and so takes both upper corners, although it ends at
        // x 200 of 640.
        QCOMPARE(s.navigator.cornerWidget(Navigator::TopLeft), s.b);
        QCOMPARE(s.navigator.cornerWidget(Navigator::TopRight), s.b);
        QCOMPARE(s.navigator.cornerWidget(Navigator::BottomLeft), s.c);
        QCOMPARE(s.navigator.cornerWidget(Navigator::BottomRight), s.a);
    }

    void moveRightGivesFocusCodes()
    {
        Screen& s = *screen;
        s.c->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), s.c);
        // setFocus() has already left codes in the lists. Clearing them here leaves exactly one
        // entry on each side for the key press, which the comparisons below expect.
        s.node(s.c)->focusOutCodes.clear();
        s.node(s.a)->focusInCodes.clear();

        QTest::keyClick(s.c, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), s.a);
        QCOMPARE(s.node(s.a)->focusInCodes, QList<int>{0x111});
        QCOMPARE(s.node(s.c)->focusOutCodes, QList<int>{0x261});
        // The navigator consumed the key: it moved focus and C did not see the event. The focus
        // code is also back at 0 once the move is over.
        QVERIFY(s.c->keys.isEmpty());
        QCOMPARE(s.node(s.a)->focusCode(), 0);
        QVERIFY(NavigatorTest::saveImage(&s.root, QStringLiteral("navigator-moved-right")));
    }

    void backTrackingRetracesAndAClickClears()
    {
        Screen& s = *screen;
        s.a->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), s.a);
        QTest::keyClick(s.a, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), s.b);
        QCOMPARE(s.navigator.below(s.b), s.c);
        // B's own link leads down to C, as the check above shows, so reaching A means the recorded
        // step was followed. That step is used up and replaced by one for the way back, which
        // keeps the history at 1 and not 2.
        QTest::keyClick(s.b, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), s.a);
        QCOMPARE(s.navigator.backTrackingHistory().size(), 1); // the way back up to B

        QTest::mouseClick(s.c, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), s.c);
        QVERIFY(s.navigator.backTrackingHistory().isEmpty());

        // Without back-tracking the history is still kept but not followed.
        s.navigator.disableBackTracking();
        s.a->setFocus();
        QTest::keyClick(s.a, Qt::Key_Up);
        QCOMPARE(s.navigator.backTrackingHistory().size(), 1);
        QTest::keyClick(s.b, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), s.c);
    }

    // The nibble is set for the Right key of C. Bare 1 is the one value that hands the key on
    // without asking the node; 5 asks first and then hands it on; 8 and 9 drop it without asking.
    // The values 2 and 3 differ only when there is no neighbour.
    void keyNibbles_data()
    {
        QTest::addColumn<uint>("nibble");
        QTest::addColumn<bool>("unlinked"); // C has no right neighbour
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("widgetGotKey");
        QTest::addColumn<bool>("nodeAsked");

        QTest::newRow("0 consumes without moving") << 0u << false << false << false << true;
        QTest::newRow("2 moves") << 2u << false << true << false << true;
        QTest::newRow("3 moves") << 3u << false << true << false << true;
        QTest::newRow("3 without neighbour hands the key on") << 3u << true << false << true << true;
        QTest::newRow("2 without neighbour consumes") << 2u << true << false << false << true;
        QTest::newRow("5 passes after asking") << 5u << false << false << true << true;
        QTest::newRow("exactly 1 passes without asking") << 1u << false << false << true << false;
        QTest::newRow("9 discards") << 9u << false << false << false << false;
        QTest::newRow("8 discards") << 8u << false << false << false << false;
    }

    void keyNibbles()
    {
        QFETCH(uint, nibble);
        QFETCH(bool, unlinked);
        QFETCH(bool, moved);
        QFETCH(bool, widgetGotKey);
        QFETCH(bool, nodeAsked);

        Screen& s = *screen;
        s.navigator.setKeyPressPolicy(s.c, Navigator::Right, nibble);
        // The getter returns the nibbles of all four keys, whichever direction is passed. Right is
        // the second lowest: 0x6666 without 0xF0 is 0x6606, and nibble 2 makes it 0x6626, so the
        // other directions are seen to be untouched.
        QCOMPARE(s.navigator.keyPressPolicy(s.c, Navigator::Right), (0x6666u & ~0xF0u) | (nibble << 4));
        // The link is cut on the node itself, after the update in start() has set it, because the
        // layout gives C a right neighbour.
        if (unlinked)
            s.node(s.c)->setRight(nullptr);
        s.c->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), s.c);

        QTest::keyClick(s.c, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), moved ? s.a : s.c);
        QCOMPARE(s.c->keys.contains(Qt::Key_Right), widgetGotKey);
        QCOMPARE(s.node(s.c)->keysAsked > 0, nodeAsked);
    }

    // Return and Escape are not directions. The node is asked about both, hence the count of 2,
    // and both still arrive at the button, in order, without moving focus.
    void otherKeysReachTheWidget()
    {
        Screen& s = *screen;
        s.a->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), s.a);
        QTest::keyClick(s.a, Qt::Key_Return);
        QTest::keyClick(s.a, Qt::Key_Escape);
        QCOMPARE(s.a->keys, (QList<int>{Qt::Key_Return, Qt::Key_Escape}));
        QCOMPARE(s.node(s.a)->keysAsked, 2);
        QCOMPARE(QApplication::focusWidget(), s.a);

        // A key on the root itself is not the navigator's.
        auto* root = &s.root;
        // Left would move focus if it were sent to one of the buttons. The filter is called
        // directly, and its false result means that the event goes on to the root unconsumed.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        QVERIFY(!s.navigator.eventFilterProxy()->eventFilter(root, &key));
    }

    // Direction 0 walks left and right, 1 walks up and down. A delta of 0 or more is forward,
    // which means right or down. With enforcement on, a turn without the exact modifiers reaches
    // the button and focus stays.
    void wheel_data()
    {
        QTest::addColumn<bool>("enforce");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("widgetGotWheel");

        const int exact = int(wheelModifier);
        QTest::newRow("forward moves right") << false << 0 << 0 << 120 << "C" << "A" << false;
        QTest::newRow("backward moves left") << false << 0 << 0 << -120 << "A" << "C" << false;
        QTest::newRow("zero delta moves forward") << false << 0 << 0 << 0 << "C" << "A" << false;
        QTest::newRow("vertical backward moves up") << false << 0 << 1 << -120 << "A" << "B" << false;
        QTest::newRow("vertical forward moves down") << false << 0 << 1 << 120 << "B" << "C" << false;
        QTest::newRow("enforced, exact modifiers move") << true << exact << 0 << 120 << "C" << "A" << false;
        QTest::newRow("enforced, no modifiers reach the widget") << true << 0 << 0 << 120 << "C" << "C" << true;
        QTest::newRow("enforced, other modifiers reach the widget")
            << true << int(Qt::ShiftModifier) << 0 << 120 << "C" << "C" << true;
        QTest::newRow("not enforced, any modifiers move")
            << false << int(Qt::ShiftModifier) << 0 << 120 << "C" << "A" << false;
    }

    void wheel()
    {
        QFETCH(bool, enforce);
        QFETCH(int, modifiers);
        QFETCH(int, direction);
        QFETCH(int, delta);
        QFETCH(QString, start);
        QFETCH(QString, focus);
        QFETCH(bool, widgetGotWheel);

        Screen& s = *screen;
        const QHash<QString, KeyButton*> byName{{"A", s.a}, {"B", s.b}, {"C", s.c}};
        s.navigator.setWheelModifier(wheelModifier);
        s.navigator.setEnforceWheelModifier(enforce);
        s.navigator.setWheelDirection(Navigator::WheelDirection(direction));
        KeyButton* from = byName.value(start);
        from->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), from);

        NavigatorTest::sendWheel(from, delta, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget(), byName.value(focus));
        // Only the starting button is checked, because it receives the event. A move must not also
        // count as a turn delivered to it.
        QCOMPARE(from->wheels > 0, widgetGotWheel);
    }

    void hiddenAndDisabledWidgetsJoinLater()
    {
        Screen& s = *screen;
        auto* hidden = new KeyButton(QStringLiteral("H"), &s.root);
        hidden->setGeometry(300, 0, 100, 40);
        hidden->hide();
        auto* disabled = new KeyButton(QStringLiteral("D"), &s.root);
        disabled->setGeometry(300, 40, 100, 40);
        disabled->setEnabled(false);
        // A child created after its parent was shown stays hidden until it is shown itself.
        // Without this line D would be left out for being hidden, and the test would say nothing
        // about disabled widgets.
        disabled->show();
        s.navigator.update();
        QVERIFY(!s.navigator.widgets().contains(hidden));
        QVERIFY(!s.navigator.widgets().contains(disabled));

        hidden->show();
        // The change may be taken up by a delayed update, so the check retries while the event
        // loop runs. No call to update() is made here: showing or enabling the widget has to be
        // enough.
        QTRY_VERIFY(s.navigator.widgets().contains(hidden));
        disabled->setEnabled(true);
        QTRY_VERIFY(s.navigator.widgets().contains(disabled));
        // H stands at x 300 in B's row, so it becomes B's right neighbour as soon as the grid is
        // built again.
        QCOMPARE(s.navigator.rightOf(s.b), hidden);
    }

    void innerPartsOwnNoCell()
    {
        Screen& s = *screen;
        auto* spin = new QSpinBox(&s.root);
        spin->setGeometry(0, 100, 100, 30);
        auto* list = new QListWidget(&s.root);
        list->setGeometry(0, 140, 200, 100);
        list->addItems({QStringLiteral("one"), QStringLiteral("two")});
        spin->show();
        list->show();
        s.navigator.update();

        const QList<QWidget*> placed = s.navigator.widgets();
        QVERIFY(placed.contains(spin));
        QVERIFY(placed.contains(list));
        // The spin box creates this line edit itself. It is a real child widget, so it would get a
        // cell of its own if the navigator took in all descendants.
        QWidget* editor = spin->findChild<QLineEdit*>();
        QVERIFY(editor);
        QVERIFY(!placed.contains(editor));
        QVERIFY(!placed.contains(list->viewport()));
        QVERIFY(s.grid->rangeOf(list->viewport()).isEmpty());
        QVERIFY(s.grid->rangeOf(editor).isEmpty());
        // The viewport still gets a plain node, but no links of the grid.
        QVERIFY(s.navigator.graph()->contains(list->viewport()));
        QVERIFY(!s.navigator.graph()->contains(editor));
        QVERIFY(NavigatorTest::saveImage(&s.root, QStringLiteral("navigator-inner-parts")));
    }

    void edgeBehaviorUpdatesOnceLater()
    {
        Screen& s = *screen;
        s.grid->count = 0;
        // The setter only schedules the update. Nothing has run right after the call, the pending
        // flag is set, and the grid is counted once when the event loop gets its turn.
        s.navigator.setEdgeBehavior(Navigator::TopEdge, Navigator::Stay);
        QCOMPARE(s.grid->count, 0);
        QVERIFY(s.navigator.isDelayedUpdatePending());
        QTRY_COMPARE(s.grid->count, 1);
        QVERIFY(!s.navigator.isDelayedUpdatePending());
        QCOMPARE(s.navigator.above(s.b), s.b); // the new behaviour took effect
    }

    // Covers both ways a resize is handled: with events queued the update is put off and shared by
    // the whole burst, and with an empty queue it runs at once.
    void resizeBurstUpdatesOnce()
    {
        Screen& s = *screen;
        s.grid->count = 0;
        QObject target;
        for (int i = 0; i < 50; ++i) {
            // A queued event stands for the rest of a layout pass.
            QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
            // The widths run from 100 to 106 and start again, so two rounds in a row always
            // differ. Only the first, 100, equals the width A already has.
            s.a->resize(100 + i % 7, 40);
        }
        QCOMPARE(s.grid->count, 0);
        QVERIFY(s.navigator.isDelayedUpdatePending());
        QTRY_COMPARE(s.grid->count, 1);
        QVERIFY(!s.navigator.isDelayedUpdatePending());

        // With nothing queued a change updates at once.
        QCoreApplication::sendPostedEvents();
        if (QAbstractEventDispatcher::instance()->hasPendingEvents())
            QSKIP("the event dispatcher reports pending events of its own");
        // A hand-made event goes straight to the filter, so no event loop runs between it and the
        // count. The rise from 1 to 2 must therefore come from inside the call. The false result
        // leaves the event to the widget.
        QResizeEvent resize(QSize(100, 40), QSize(101, 40));
        QVERIFY(!s.navigator.eventFilterProxy()->eventFilter(s.a, &resize));
        QCOMPARE(s.grid->count, 2);
        QVERIFY(!s.navigator.isDelayedUpdatePending());
    }

    // None of the setters called here starts or schedules an update, in contrast to
    // setEdgeBehavior(). The caller has to call update() for them to take effect on the grid.
    void settingsWithoutUpdate()
    {
        Screen& s = *screen;
        s.grid->count = 0;
        int deleted = 0;
        auto* first = new CountedFinder(&s.navigator, &deleted);
        s.navigator.setFinders({first, new Corvane::WideFinder(&s.navigator)});
        QCOMPARE(deleted, 0);
        s.navigator.setFinders({new Corvane::NarrowFinder(&s.navigator), new Corvane::WideFinder(&s.navigator)});
        QCOMPARE(deleted, 1); // replaced finders are deleted
        s.navigator.setFuzziness(5);
        s.navigator.setPreferStrictSearch(false);
        s.navigator.addToIgnoreList(s.a);
        s.navigator.assignFinders(1, 1, 1, 1);
        s.navigator.setEdgeWidget(Navigator::LeftEdge, s.b);
        QVERIFY(!s.navigator.isDelayedUpdatePending());
        QCOMPARE(s.grid->count, 0);
        QVERIFY(s.navigator.widgets().contains(s.a)); // the ignore list waits for an update
        s.navigator.update();
        QVERIFY(!s.navigator.widgets().contains(s.a));
        // The result tells whether the widget was on the list: true for the first removal, false
        // for the second, when it is already off.
        QVERIFY(s.navigator.removeFromIgnoreList(s.a));
        QVERIFY(!s.navigator.removeFromIgnoreList(s.a));
    }

    void historyLimits()
    {
        Screen& s = *screen;
        s.c->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), s.c);
        QTest::keyClick(s.c, Qt::Key_Right);
        QCOMPARE(s.navigator.backTrackingHistory().size(), 1);
        // An update empties the history, even though no widget has changed.
        s.navigator.update();
        QVERIFY(s.navigator.backTrackingHistory().isEmpty());

        s.navigator.setMaximumBackTrackingSteps(2);
        // Each press goes to the widget that has focus by then, so the moves follow one another.
        // Five moves with a limit of 2 leave two steps.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(s.navigator.backTrackingHistory().size(), 2);
        // A limit of 0 drops the steps already held at once, and the move after it is not recorded
        // either.
        s.navigator.setMaximumBackTrackingSteps(0);
        QVERIFY(s.navigator.backTrackingHistory().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(s.navigator.backTrackingHistory().isEmpty());
    }

    void policiesBeforeNodes()
    {
        Screen& s = *screen;
        auto* late = new KeyButton(QStringLiteral("L"), &s.root);
        late->setGeometry(300, 0, 100, 40);
        late->hide();
        s.navigator.update();
        QVERIFY(!s.navigator.graph()->contains(late));

        // The arguments go left, right, up, down, starting at the lowest nibble: 1, 2, 3 and 0x14
        // masked to 4 give 0x4321. The button has no node yet, so the values must be kept
        // elsewhere until it gets one.
        s.navigator.setKeyPressPolicies(late, 1, 2, 3, 0x14); // masked to 4
        s.navigator.setWheelPolicy(late, Navigator::Down, 9);
        QCOMPARE(s.navigator.keyPressPolicy(late, Navigator::Left), 0x4321u);
        QCOMPARE(s.navigator.wheelPolicy(late, Navigator::Left), 0x9666u);

        late->show();
        QTRY_VERIFY(s.navigator.graph()->contains(late));
        // The wheel half sits above the key half: 0x9666 and 0x4321 give 0x96664321. The node
        // takes both when it is created, and the two updates below must not reset them.
        QCOMPARE(s.node(late)->policy(), NavigationPolicy(0x96664321));
        s.navigator.update();
        s.navigator.update();
        QCOMPARE(s.node(late)->policy(), NavigationPolicy(0x96664321));
    }

    // A widget without node or stored policy yields the default 0x6666, and each query logs one
    // message, two in all. The capture has to exist before the first query to catch both.
    void policyOfUnknownWidget()
    {
        Screen& s = *screen;
        QWidget stranger;
        LogCapture log;
        QCOMPARE(s.navigator.keyPressPolicy(&stranger, Navigator::Up), 0x6666u);
        QCOMPARE(s.navigator.wheelPolicy(&stranger, Navigator::Up), 0x6666u);
        QCOMPARE(log.startingWith(QStringLiteral("widget is not in the graph or the widget to policies map")).size(),
                 2);
    }

    void deletedWidgetsLeaveNoStaleEntry()
    {
        Screen& s = *screen;
        // A list view's viewport node links to A, from outside the grid.
        auto* list = new QListWidget(&s.root);
        list->setGeometry(0, 300, 200, 100);
        list->show();
        s.navigator.update();
        NavigationNode* viewport = s.navigator.graph()->nodeOf(list->viewport());
        QVERIFY(viewport);
        // Set by hand because this node has no grid links. It tests that deleting A also cleans
        // links held by nodes that an update of the grid would not rewrite.
        viewport->setRight(s.node(s.a));

        s.navigator.setKeyPressPolicies(s.a, 2, 2, 2, 2);
        s.a->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), s.a);
        QTest::keyClick(s.a, Qt::Key_Up); // history: Down returns to A
        QCOMPARE(QApplication::focusWidget(), s.b);
        QCOMPARE(s.navigator.backTrackingHistory().size(), 1);

        // The address is kept as a number taken before the deletion. It is used only for comparing
        // and is never followed.
        const quintptr freed = quintptr(s.a);
        delete s.a;
        s.a = nullptr;
        QVERIFY(graphIsSound(s.navigator));
        QVERIFY(s.navigator.backTrackingHistory().isEmpty());
        // The link to the deleted widget's node is turned back to the viewport's own node and not
        // left null.
        QCOMPARE(viewport->right(), viewport);
        QVERIFY(!s.navigator.widgets().contains(reinterpret_cast<QWidget*>(freed)));

        // The pending back-track is gone: Down follows B's own link.
        QTest::keyClick(s.b, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), s.c);

        // A new widget at the freed address is a stranger to the navigator.
        std::vector<std::unique_ptr<KeyButton>> made;
        KeyButton* reused = nullptr;
        for (int i = 0; i < 64 && !reused; ++i) {
            // The earlier buttons are kept alive in the vector, so the allocator cannot keep
            // handing out the same wrong block and has to try others. They have no parent, which
            // leaves their deletion to the unique_ptr.
            made.emplace_back(new KeyButton(QStringLiteral("N"), nullptr));
            if (quintptr(made.back().get()) == freed)
                reused = made.back().get();
        }
        if (!reused)
            QSKIP("the allocator did not hand out the freed address again");
        QVERIFY(!s.navigator.graph()->contains(reused));
        QVERIFY(!s.navigator.graph()->nodeOf(reused));
        NavigationNode* fresh = s.navigator.graph()->insert(reused);
        QVERIFY(fresh);
        QCOMPARE(fresh->widget(), reused);
        // A had its key policies set to 2. The default here shows that those settings went with A
        // and are not picked up by a new widget that happens to have the same address.
        QCOMPARE(fresh->policy(), NavigationPolicy(0x66666666));
        QCOMPARE(fresh->left(), nullptr);
        // Must come before the vector goes out of scope and deletes the button, so that the node
        // is taken out by an explicit call.
        s.navigator.graph()->remove(reused);
    }

    void deletingBetweenMovesAndUpdates()
    {
        Screen& s = *screen;
        s.a->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), s.a);
        QTest::keyClick(s.a, Qt::Key_Up);
        QTest::keyClick(s.b, Qt::Key_Left);
        // Soundness is checked right after the deletion, before the event loop has had a turn, so
        // it must not depend on a delayed update. The keys that follow go to whichever widget has
        // focus, and the links must hold for them too.
        delete s.c; // a neighbour of B and of A
        s.c = nullptr;
        QVERIFY(graphIsSound(s.navigator));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QVERIFY(graphIsSound(s.navigator));
        QTRY_VERIFY(!s.navigator.isDelayedUpdatePending());
        QCOMPARE(s.navigator.widgets().size(), 2);

        // A widget that leaves the root leaves the graph at the next update.
        QWidget elsewhere;
        // B now belongs to the local widget and is deleted with it when the test returns, before
        // cleanup() destroys the Screen.
        s.b->setParent(&elsewhere);
        s.navigator.update();
        QVERIFY(!s.navigator.graph()->contains(s.b));
        QCOMPARE(s.navigator.widgets(), QList<QWidget*>{s.a});
        // With A alone in the grid, its right neighbour is A itself.
        QCOMPARE(s.navigator.rightOf(s.a), s.a);

        // The root goes before its navigator.
        s.navigator.setRootWidget(nullptr);
        QVERIFY(s.navigator.graph()->widgets().isEmpty());
    }
};

CORVANE_TEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
