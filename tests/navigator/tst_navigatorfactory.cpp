// Navigator factories: the parts and settings each gives, the product
// graph's default policies and the node made for each widget class.

#include "Factories.h"
#include "NavigatorFixture.h"
#include "UiTestMain.h"

#include "corvane/lib/core/navigator/ExpandingFinders.h"
#include "corvane/lib/core/navigator/widget/ComboBoxNavigator.h"
#include "corvane/lib/core/navigator/widget/LineEditNavigator.h"
#include "corvane/lib/core/navigator/widget/ListViewNavigator.h"
#include "corvane/lib/core/navigator/widget/SpinBoxNavigator.h"
#include "corvane/lib/core/navigator/widget/TableViewNavigator.h"
#include "corvane/lib/core/navigator/widget/TreeViewNavigator.h"
#include "tessary/lib/ui/Slider.h"
#include "tessary/lib/ui/navigator/SliderNavigator.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/navigator/TessaryNavigatorGraph.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTreeWidget>

#include <functional>

using Corvane::Navigator;
using NavigatorTest::Form;
using NavigatorTest::factory;

namespace {

// Holds a check on a node's dynamic type as a value, so that a data row can carry it to the test
// function that applies it.
typedef std::function<bool(Corvane::NavigationNode*)> NodeCheck;

// Accepts a node of class T or of a class derived from T. A null node gives false, because
// dynamic_cast passes null through.
template <class T>
NodeCheck kind()
{
    return [](Corvane::NavigationNode* node) { return dynamic_cast<T*>(node) != nullptr; };
}

// Compares the exact type, since a dynamic_cast to the base class would also accept the
// specialised nodes. The null test has to come first: typeid on a dereferenced null pointer
// throws.
NodeCheck plain()
{
    return [](Corvane::NavigationNode* node) { return node && typeid(*node) == typeid(Corvane::NavigationNode); };
}

} // namespace

// Needed for the NodeCheck column and its QFETCH. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(NodeCheck)

class TestNavigatorFactory : public QObject
{
    Q_OBJECT

private slots:
    void settings_data()
    {
        QTest::addColumn<bool>("product");
        QTest::addColumn<bool>("backTracking");
        QTest::addColumn<int>("wheelModifier");
        QTest::newRow("framework") << false << true << 0;
        QTest::newRow("product") << true << false << 0x0e000000;
    }

    void settings()
    {
        QFETCH(bool, product);
        QFETCH(bool, backTracking);
        QFETCH(int, wheelModifier);

        // Parent of the navigator, which is therefore deleted with it, also when a failed check
        // returns early.
        QObject owner;
        Navigator* navigator = factory(product).create(nullptr, &owner);
        QCOMPARE(navigator->parent(), &owner);
        QCOMPARE(navigator->isBackTrackingEnabled(), backTracking);
        QCOMPARE(int(navigator->wheelModifier()), wheelModifier);
        // The data row pins the number and this line ties it to the named constant, so changing
        // the constant alone fails the product row.
        if (product)
            QCOMPARE(navigator->wheelModifier(), Tessary::TessaryUi::WheelModifier);
        QVERIFY(!navigator->isWheelModifierEnforced());
        QVERIFY(navigator->isStrictSearchPreferred());
        // Steps through the enumerators as integers, which relies on the edges, and the directions
        // below, having consecutive values.
        for (int edge = Navigator::LeftEdge; edge <= Navigator::BottomEdge; ++edge)
            QCOMPARE(navigator->edgeBehavior(Navigator::Edge(edge)), Navigator::Wrap);
        for (int direction = Navigator::Left; direction <= Navigator::Down; ++direction)
            QCOMPARE(navigator->finder(Navigator::Direction(direction)), int(Navigator::NarrowFinderIndex));

        const QList<Corvane::NeighborFinder*> finders = navigator->finders();
        // A failed QCOMPARE leaves the function, so a shorter list stops here and does not reach
        // the at() calls below.
        QCOMPARE(finders.size(), 5);
        QVERIFY(dynamic_cast<Corvane::NarrowFinder*>(finders.at(Navigator::NarrowFinderIndex)));
        QVERIFY(dynamic_cast<Corvane::WideFinder*>(finders.at(Navigator::WideFinderIndex)));
        QVERIFY(dynamic_cast<Corvane::ExpandingPerpendicularFinder*>(
            finders.at(Navigator::ExpandingPerpendicularFinderIndex)));
        QVERIFY(dynamic_cast<Corvane::ExpandingParallelFinder*>(finders.at(Navigator::ExpandingParallelFinderIndex)));
        QVERIFY(dynamic_cast<Corvane::StripFinder*>(finders.at(Navigator::StripFinderIndex)));
        // Checks both ways: the product factory must give this graph class and the framework
        // factory must not.
        QCOMPARE(bool(dynamic_cast<Tessary::TessaryNavigatorGraph*>(navigator->graph())), product);
    }

    void nullRootWaitsForARoot()
    {
        Form form;
        form.add(new QPushButton(QStringLiteral("B")), QStringLiteral("B"), QRect(0, 0, 100, 30));
        form.root.show();
        // No owner is passed, so the unique_ptr deletes the navigator. It is declared after the
        // form and so goes first, while the form's widgets still exist.
        std::unique_ptr<Navigator> navigator(factory(true).create(nullptr, nullptr));
        QVERIFY(navigator->partitioner());
        QVERIFY(navigator->graph());
        QVERIFY(navigator->eventFilterProxy());
        QCOMPARE(navigator->eventFilterProxy()->parent(), navigator.get());
        QCOMPARE(navigator->finders().size(), 5);
        QVERIFY(!navigator->rootWidget());
        // The edge settings scheduled an update; without a root it finds nothing.
        QTRY_VERIFY(!navigator->isDelayedUpdatePending());
        QVERIFY(navigator->widgets().isEmpty());
        QVERIFY(navigator->graph()->widgets().isEmpty());

        // Setting the root collects the widgets at once: the push button is expected on the next
        // line without running the event loop.
        navigator->setRootWidget(&form.root);
        QCOMPARE(navigator->widgets().size(), 1);
    }

    void nodes_data()
    {
        QTest::addColumn<bool>("product");
        QTest::addColumn<QWidget*>("widget");
        QTest::addColumn<NodeCheck>("check");
        QTest::addColumn<uint>("keys");
        QTest::addColumn<uint>("wheel");

        // The widgets of both halves are created while the table is built, before the first row
        // runs, and each one serves a single row.
        for (bool product : {false, true}) {
            const QString prefix = product ? QStringLiteral("product: ") : QStringLiteral("framework: ");
            auto row = [&](const char* name, QWidget* widget, NodeCheck check, uint keys, uint wheel) {
                QTest::newRow(qPrintable(prefix + QLatin1String(name))) << product << widget << check << keys << wheel;
            };
            // One hex digit per direction, with Left and Right in the low two. 0x6622 thus gives
            // Left and Right the digit 2 in a product line edit, while Up and Down keep 6.
            const uint lineKeys = product ? 0x6622 : 0x6666;
            const uint listWheel = product ? 0x4444 : 0x6666;
            row("line edit", new QLineEdit, kind<Corvane::LineEditNavigator>(), lineKeys, 0x6666);
            row("combo box", new QComboBox, kind<Corvane::ComboBoxNavigator>(), 0x6666, 0x6666);
            row("table widget", new QTableWidget(2, 2), kind<Corvane::TableViewNavigator>(), 0x6666, 0x6666);
            row("spin box", new QSpinBox, kind<Corvane::SpinBoxNavigator>(), 0x6666, 0x6666);
            // QTimeEdit is no QSpinBox; the two share the base QAbstractSpinBox, and both are
            // expected to get the same node class.
            row("time edit", new QTimeEdit, kind<Corvane::SpinBoxNavigator>(), 0x6666, 0x6666);
            row("tree widget", new QTreeWidget, kind<Corvane::TreeViewNavigator>(), 0x6666, 0x6666);
            row("list widget", new QListWidget, kind<Corvane::ListViewNavigator>(), 0x6666, listWheel);
            row("push button", new QPushButton, plain(), 0x6666, 0x6666);
            // The one row whose node class depends on the factory: the framework gives its slider
            // a plain node.
            row("slider", new Tessary::Slider(Qt::Horizontal),
                product ? kind<Tessary::SliderNavigator>() : plain(), 0x6666, 0x6666);
        }
    }

    void nodes()
    {
        QFETCH(bool, product);
        QFETCH(QWidget*, widget);
        QFETCH(NodeCheck, check);
        QFETCH(uint, keys);
        QFETCH(uint, wheel);

        Form form;
        form.add(widget, QStringLiteral("W"), QRect(10, 10, 200, 120));
        QVERIFY(form.start(factory(product)));
        Corvane::NavigationNode* node = form.navigator->graph()->nodeOf(widget);
        QVERIFY(node);
        QVERIFY(check(node));
        QCOMPARE(node->widget(), widget);
        // Although a direction is passed, the value compared holds the digits of the four
        // directions.
        QCOMPARE(form.navigator->keyPressPolicy(widget, Navigator::Left), keys);
        QCOMPARE(form.navigator->wheelPolicy(widget, Navigator::Left), wheel);
        // The mask lets a wider policy such as WheelFocus pass, as it contains the StrongFocus
        // bits; tab or click focus alone fails.
        QCOMPARE(widget->focusPolicy() & Qt::StrongFocus, Qt::StrongFocus);
    }

    void policiesSetBeforeTheNodeSurviveUpdates()
    {
        Form form;
        auto* list = form.add(new QListWidget, QStringLiteral("L"), QRect(10, 10, 200, 120));
        // Hidden before the start, so the graph makes no node for the list and the policies below
        // are set without one.
        list->hide();
        QVERIFY(form.start(factory(true)));
        Navigator& navigator = *form.navigator;
        QVERIFY(!navigator.graph()->contains(list));

        // The arguments are Left, Right, Up and Down, filled from the lowest digit: 1, 1, 6, 6
        // reads back as 0x6611. The wheel keeps the product's list default, 0x4444.
        navigator.setKeyPressPolicies(list, 1, 1, 6, 6);
        QCOMPARE(navigator.keyPressPolicy(list, Navigator::Up), 0x6611u);
        QCOMPARE(navigator.wheelPolicy(list, Navigator::Up), 0x4444u);
        navigator.update();
        QCOMPARE(navigator.keyPressPolicy(list, Navigator::Up), 0x6611u);

        list->show();
        // Showing the list leads to its node through the event loop, so the check has to be
        // retried.
        QTRY_VERIFY(navigator.graph()->contains(list));
        navigator.update();
        // The new node takes over the stored policies in one number, wheel in the high half and
        // keys in the low half: 0x4444 and 0x6611 make 0x44446611.
        QCOMPARE(navigator.graph()->nodeOf(list)->policy(), Corvane::NavigationPolicy(0x44446611));
        QVERIFY(Corvane::Test::renderImage(&form.root, QStringLiteral("product-list")).size() == QSize(640, 480));
    }
};

CORVANE_UI_TEST_MAIN(TestNavigatorFactory)
#include "tst_navigatorfactory.moc"
