// The style-sheet adapter under a real application style sheet: pens, fonts
// and colours reaching graphics items, selection by class, object name and
// dynamic property, visibility and enabled state, binding and lifetimes.

#include "StyledItems.h"
#include "UiTestMain.h"

#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointer>

using Corvane::StyleSheetAdapter;

namespace {

// The first rule sets pen, font and colour for any LineAdapter. The more specific rules replace
// only the pen or the visibility, so a target named cursorA still gets the bold 12pt Courier font
// and the blue colour from the first. By CSS weight, an object name beats a property selector,
// which beats the bare class.
const char* const sheet =
    "LineAdapter { qproperty-linePen: pen(2px, red, dashed); qproperty-textFont: font(bold, 12pt, Courier);"
    "  qproperty-lineColor: blue; }"
    "LineAdapter#cursorA { qproperty-linePen: pen(3px, green); }"
    "LineAdapter[current=\"true\"] { qproperty-linePen: pen(4px, orange, solid, round); }"
    "LineAdapter#hidden { qproperty-visible: false; }";

// It differs from the first sheet in pen colour, width and line style alike, so a pen left over
// from that sheet can't pass for this one.
const char* const otherSheet = "LineAdapter { qproperty-linePen: pen(5px, navy, dotted); }";

} // namespace

// The selectors match the adapter, a widget, while the qproperty values end up in the bound
// target, so the tests style one object and read the other. Binding with setObject() polishes the
// adapter at once; after that, a changed property selector counts only once repolish() is called,
// whereas a new application sheet comes through by itself.
class TestStyleSheetAdapter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so the sheet is in place
    // before an adapter exists. Tests that need other rules replace it in their body.
    void init() { qApp->setStyleSheet(QLatin1String(sheet)); }
    // Runs even after a failed check, so a sheet set inside one test can't style the adapters of
    // the next.
    void cleanup() { qApp->setStyleSheet(QString()); }

    // An ordinary test despite its name: Qt Test gives a special role only to init(), cleanup(),
    // initTestCase() and cleanupTestCase() here.
    void setUp()
    {
        StyleSheetAdapter unbound;
        QVERIFY(unbound.isHidden());
        QCOMPARE(unbound.size(), QSize(0, 0));
        QCOMPARE(unbound.minimumSize(), QSize(0, 0));
        QCOMPARE(unbound.maximumSize(), QSize(0, 0));
        QCOMPARE(unbound.focusPolicy(), Qt::NoFocus);
        QVERIFY(unbound.testAttribute(Qt::WA_DontShowOnScreen));
        QVERIFY(unbound.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!unbound.testAttribute(Qt::WA_AcceptDrops));
        // A lookup by string gives 0 for an unregistered name, so the fully qualified spelling has
        // to lead to the type's own id.
        QCOMPARE(QMetaType::type("Corvane::StyleSheetAdapter*"), qMetaTypeId<StyleSheetAdapter*>());

        StyledLine target;
        // Constructed with its target, the adapter is bound without a setObject() call. Its size
        // is 0 by 0 as well, but the maximum stays open, unlike that of the unbound one above.
        StyleSheetAdapter bound(&target, nullptr);
        QCOMPARE(bound.size(), QSize(0, 0));
        QVERIFY(bound.maximumSize() != QSize(0, 0)); // resized only
        QCOMPARE(StyleSheetAdapter::adapterOf(&target), &bound);
    }

    void valuesReachTheTarget()
    {
        StyledLine target;
        // No parent and no show(): binding alone has to bring the sheet's values over.
        LineAdapter adapter;
        adapter.setObject(&target);
        QCOMPARE(target.pen().color(), QColor(Qt::red));
        QCOMPARE(target.pen().widthF(), 2.0);
        QCOMPARE(target.pen().style(), Qt::DashLine);
        // A cosmetic pen keeps its width in pixels whatever the view's scale.
        QVERIFY(target.pen().isCosmetic());
        QCOMPARE(target.font().family(), QStringLiteral("Courier"));
        // 75 is bold on Qt 5's weight scale, which runs from 0 to 99.
        QCOMPARE(target.font().weight(), 75);
        QCOMPARE(target.font().pointSizeF(), 12.0);
        QCOMPARE(target.color(), QColor(Qt::blue));
        QVERIFY(target.isVisible());
    }

    void evaluatedOncePerPolish()
    {
        // Binding polishes a fresh adapter once: the rules are evaluated
        // and the values written once, not a second time straight after.
        StyledLine target;
        LineAdapter adapter;
        adapter.setObject(&target);
        QCOMPARE(target.penWrites(), 1);
        QCOMPARE(target.pen().widthF(), 2.0);
        // Each later re-polish evaluates them once more.
        adapter.repolish();
        QCOMPARE(target.penWrites(), 2);
        QCOMPARE(target.pen().widthF(), 2.0);
        // A polished adapter follows a change of its selectors.
        adapter.setProperty("current", true);
        // Setting the property writes nothing to the target. The re-polish does, hence 3 writes
        // and not 4, and the bool true matches the selector's text "true", which gives the 4px
        // pen.
        adapter.repolish();
        QCOMPARE(target.penWrites(), 3);
        QCOMPARE(target.pen().widthF(), 4.0);
    }

    void repolishBatch()
    {
        // Bound, moved and given their state inside a batch, adapters are
        // polished once each when the outermost batch ends, with the rules
        // for their place and state then.
        qApp->setStyleSheet(QLatin1String(sheet) + QLatin1String("QFrame LineAdapter { qproperty-lineColor: green; }"));
        // Declared before the targets, so it is destroyed after them. It takes over movedAdapter
        // below and deletes it then.
        QFrame frame;
        StyledLine moved, kept, lost;
        auto* movedAdapter = new LineAdapter;
        auto* keptAdapter = new LineAdapter;
        QPointer<LineAdapter> lostAdapter(new LineAdapter);
        {
            // The end of the scope is what triggers the polishing, so the braces are part of the
            // test: write counts are 0 inside and 1 after.
            StyleSheetAdapter::RepolishBatch outer;
            {
                StyleSheetAdapter::RepolishBatch inner;
                movedAdapter->setObject(&moved);
                keptAdapter->setObject(&kept);
                lostAdapter->setObject(&lost);
            }
            // The inner batch leaves them to the outer one.
            QCOMPARE(moved.penWrites(), 0);
            // Qt sets this attribute when a widget is polished. Still unset, it shows that the
            // polish itself was put off, not just the writes.
            QVERIFY(!movedAdapter->testAttribute(Qt::WA_WState_Polished));
            // Binding, a new parent, a property and an explicit request all fall into one batch
            // and must add up to a single write with the final values.
            movedAdapter->setParent(&frame);
            movedAdapter->setProperty("current", true);
            movedAdapter->repolish();
            keptAdapter->repolish();
            delete lostAdapter.data(); // asked, and gone before the batch ends
            QCOMPARE(moved.penWrites(), 0);
        }
        QCOMPARE(moved.penWrites(), 1);
        QCOMPARE(moved.pen().widthF(), 4.0);      // current
        // "QFrame LineAdapter" names two classes and so outweighs the plain "LineAdapter" rule:
        // green replaces blue, while the pen still follows the property selector.
        QCOMPARE(moved.color(), QColor(0, 128, 0)); // in the frame (the SVG green)
        QCOMPARE(kept.penWrites(), 1);
        QCOMPARE(kept.pen().widthF(), 2.0);
        QCOMPARE(kept.color(), QColor(Qt::blue));
        QCOMPARE(lost.penWrites(), 0);
        // With no batch open, a re-polish happens at once again.
        keptAdapter->repolish();
        QCOMPARE(kept.penWrites(), 2);
        // It never got a parent, so nobody else deletes it.
        delete keptAdapter;
    }

    void selectedByNameAndProperty()
    {
        StyledLine target;
        // The name has to be set before binding, as the adapter copies it just once, in
        // setObject().
        target.setObjectName(QStringLiteral("cursorA"));
        LineAdapter adapter;
        adapter.setObject(&target);
        QCOMPARE(adapter.objectName(), QStringLiteral("cursorA"));
        QCOMPARE(target.pen().color(), QColor(0, 128, 0)); // the SVG green
        QCOMPARE(target.pen().widthF(), 3.0);
        // A later change of the target's name is not followed.
        target.setObjectName(QStringLiteral("cursorB"));
        QCOMPARE(adapter.objectName(), QStringLiteral("cursorA"));

        // The name outweighs a property selector; an unnamed target follows it.
        StyledLine plain;
        LineAdapter other;
        other.setObject(&plain);
        QCOMPARE(plain.pen().widthF(), 2.0);
        for (LineAdapter* each : {&adapter, &other})
            each->setProperty("current", true);
        QCOMPARE(plain.pen().widthF(), 2.0); // until re-polished
        adapter.repolish();
        other.repolish();
        // Both adapters carry current=true now. The #cursorA rule still wins for the named target
        // with 3px, and only the unnamed one moves from 2px to 4px.
        QCOMPARE(target.pen().widthF(), 3.0);
        QCOMPARE(plain.pen().color(), QColor(255, 165, 0));
        QCOMPARE(plain.pen().widthF(), 4.0);
        QCOMPARE(plain.pen().capStyle(), Qt::RoundCap);
    }

    void visibility()
    {
        QWidget host;
        StyledLine target;
        target.setObjectName(QStringLiteral("hidden"));
        auto* adapter = new LineAdapter(&host);
        // The host is shown before the binding, so the adapter's own hidden state below can't be
        // put down to a hidden parent.
        host.show();
        adapter->setObject(&target);
        QVERIFY(!target.isVisible());
        QVERIFY(adapter->isHidden());
        // QWidget's visible property is written through setVisible(). The adapter hands the value
        // to the target and stays hidden itself.
        adapter->setProperty("visible", true);
        QVERIFY(target.isVisible());
        QVERIFY(adapter->isHidden());
        QVERIFY(!adapter->isVisible());
    }

    void enabledFromAncestors()
    {
        QWidget outer;
        auto* inner = new QWidget(&outer);
        auto* adapter = new LineAdapter(inner);
        StyledLine target;
        adapter->setObject(&target);
        // Only the grandparent is disabled, so the state has to travel down through inner before
        // it reaches the target.
        outer.setEnabled(false);
        QVERIFY(!target.isEnabled());
        outer.setEnabled(true);
        QVERIFY(target.isEnabled());
        inner->setEnabled(false);
        QVERIFY(!target.isEnabled());
    }

    void rebinding()
    {
        // On the heap because it must die in mid-test, while the adapter is bound elsewhere.
        auto* first = new StyledLine;
        first->setObjectName(QStringLiteral("first"));
        StyledLine second;
        second.setObjectName(QStringLiteral("cursorA"));
        QPointer<LineAdapter> adapter(new LineAdapter);
        adapter->setObject(first);
        adapter->setObject(&second);
        // An unbound target keeps the property as the int 0, not as an invalid variant.
        const QVariant left = first->property("styleSheetAdapter");
        QCOMPARE(left.userType(), int(QMetaType::Int));
        QCOMPARE(left.toInt(), 0);
        QCOMPARE(StyleSheetAdapter::adapterOf(first), nullptr);
        QCOMPARE(StyleSheetAdapter::adapterOf(&second), adapter.data());
        QCOMPARE(adapter->objectName(), QStringLiteral("cursorA"));
        QCOMPARE(second.pen().widthF(), 3.0);
        // The first target's end no longer reaches the adapter.
        delete first;
        // Delivers pending deleteLater() calls without a running event loop. Had the old target
        // still been connected, the adapter would vanish here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(adapter);

        // Binding the bound target again does nothing, not even a repolish.
        second.setPen(QPen(Qt::cyan));
        // Cyan is the marker: a re-polish would put the green 3px pen of #cursorA back.
        adapter->setObject(&second);
        QCOMPARE(second.pen().color(), QColor(Qt::cyan));
        // Unbinding leaves the adapter without name and the target with 0.
        adapter->setObject(nullptr);
        QCOMPARE(adapter->objectName(), QString());
        QCOMPARE(StyleSheetAdapter::adapterOf(&second), nullptr);
        adapter->setObject(nullptr);
        delete adapter;
    }

    void lifetimes()
    {
        // Deleting the target deletes its adapter on the next event-loop pass.
        auto* target = new StyledLine;
        QPointer<LineAdapter> adapter(new LineAdapter);
        adapter->setObject(target);
        delete target;
        QVERIFY(adapter);
        // The adapter lets go of the target at once, though it lives on until the deferred
        // deletion is delivered.
        QCOMPARE(adapter->object(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!adapter);

        // Deleting the adapter leaves no pointer to it in the living target.
        StyledLine kept;
        auto* gone = new LineAdapter;
        gone->setObject(&kept);
        QCOMPARE(StyleSheetAdapter::adapterOf(&kept), gone);
        delete gone;
        QCOMPARE(kept.property("styleSheetAdapter").toInt(), 0);
        QCOMPARE(StyleSheetAdapter::adapterOf(&kept), nullptr);
    }

    void newApplicationSheet_data()
    {
        QTest::addColumn<bool>("firstSheet");
        QTest::newRow("changed sheet") << false;
        QTest::newRow("first sheet") << true;
    }

    void newApplicationSheet()
    {
        QFETCH(bool, firstSheet);
        // Takes away the sheet from init(), so the adapter is bound while the application has
        // none.
        if (firstSheet)
            qApp->setStyleSheet(QString());
        StyledLine target;
        LineAdapter adapter; // never shown
        adapter.setObject(&target);
        // 1.0 is the width of a pen no rule has touched, 2.0 that of the first sheet.
        QCOMPARE(target.pen().widthF(), firstSheet ? 1.0 : 2.0);
        qApp->setStyleSheet(QLatin1String(otherSheet));
        QCOMPARE(target.pen().color(), QColor(0, 0, 128));
        QCOMPARE(target.pen().widthF(), 5.0);
        QCOMPARE(target.pen().style(), Qt::DotLine);
    }

    void withoutTarget()
    {
        QWidget outer;
        auto* adapter = new LineAdapter(&outer);
        // Each of these three calls would be passed on to a target. With none bound they must do
        // nothing and leave the adapter hidden.
        adapter->setPropertyFromStyleSheet("linePen", QStringList{"pen", "red"});
        adapter->setVisible(true);
        outer.setEnabled(false);
        QVERIFY(adapter->isHidden());
        QCOMPARE(adapter->object(), nullptr);
    }

    void forwarding_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("type");
        // Only a list of exactly two entries, a constructor name in either case and its text, is
        // turned into a pen or font. Other values reach the target with their type unchanged.
        QTest::newRow("pen in capitals") << QVariant(QStringList{"PEN", "2px, red"}) << int(QMetaType::QPen);
        QTest::newRow("font") << QVariant(QStringList{"font", "bold"}) << int(QMetaType::QFont);
        QTest::newRow("three entries") << QVariant(QStringList{"pen", "red", "2px"}) << int(QMetaType::QStringList);
        QTest::newRow("one string") << QVariant(QStringLiteral("pen")) << int(QMetaType::QString);
        QTest::newRow("colour") << QVariant(QColor(Qt::red)) << int(QMetaType::QColor);
    }

    void forwarding()
    {
        QFETCH(QVariant, value);
        QFETCH(int, type);
        // A plain QObject has no such property, so it becomes a dynamic one and keeps the exact
        // type it was given.
        QObject target;
        StyleSheetAdapter adapter;
        adapter.setObject(&target);
        adapter.setPropertyFromStyleSheet("anything", value);
        QCOMPARE(target.property("anything").userType(), type);
        if (type == QMetaType::QPen)
            QCOMPARE(target.property("anything").value<QPen>().widthF(), 2.0);
    }

    void graphicsView()
    {
        QGraphicsScene scene(0, 0, 320, 160);
        QGraphicsView view(&scene);
        // Without frame and scroll bars, the 320 by 160 viewport shows the scene one to one, so an
        // item's position is also its place in the image.
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(320, 160);
        // Smoothed edges would blend line and background, and the exact colour comparisons below
        // would miss.
        view.setRenderHint(QPainter::Antialiasing, false);
        auto* line = new StyledLine(StyledLine::Line);
        line->setObjectName(QStringLiteral("trace"));
        auto* text = new StyledLine(StyledLine::Text);
        auto* curve = new StyledLine(StyledLine::Curve);
        auto* marker = new StyledLine(StyledLine::Line);
        marker->setObjectName(QStringLiteral("marker"));
        line->setPos(0, 20);
        text->setPos(10, 64);
        curve->setPos(0, 100);
        marker->setPos(0, 140);
        for (StyledLine* item : {line, text, curve, marker})
            scene.addItem(item);
        QList<LineAdapter*> adapters;
        // The view owns the adapters and is destroyed before the scene, so they go before the
        // items they are bound to.
        for (int i = 0; i < 4; ++i)
            adapters << new LineAdapter(&view);
        qApp->setStyleSheet(QStringLiteral(
            "LineAdapter { qproperty-linePen: pen(3px, #208020); qproperty-textFont: font(bold, 16pt, DejaVu Sans);"
            " qproperty-lineColor: #208020; }"
            "LineAdapter#marker { qproperty-visible: false; }"
            "LineAdapter[current=\"true\"] { qproperty-linePen: pen(5px, #d02020, solid);"
            " qproperty-textFont: font(italic, 20pt, DejaVu Sans); qproperty-lineColor: #d02020; }"
            "LineAdapter#marker[current=\"true\"] { qproperty-visible: true; }"));
        int i = 0;
        for (StyledLine* item : {line, text, curve, marker})
            adapters.at(i++)->setObject(item);
        view.show();

        const QImage before = Corvane::Test::renderImage(&view, QStringLiteral("adapter-view-before"));
        QCOMPARE(before.pixelColor(160, 20), QColor(0x20, 0x80, 0x20));
        QVERIFY(!marker->isVisible());
        QCOMPARE(text->font().pointSizeF(), 16.0);

        // The property is set and then re-polished for each adapter. The marker's combined name
        // and property selector outweighs the name alone, so it turns visible again.
        for (LineAdapter* adapter : qAsConst(adapters)) {
            adapter->setProperty("current", true);
            adapter->repolish();
        }
        const QImage after = Corvane::Test::renderImage(&view, QStringLiteral("adapter-view-after"));
        QCOMPARE(after.pixelColor(160, 20), QColor(0xd0, 0x20, 0x20));
        QVERIFY(marker->isVisible());
        QCOMPARE(after.pixelColor(160, 140), QColor(0xd0, 0x20, 0x20));
        QCOMPARE(text->font().style(), QFont::StyleItalic);
        QCOMPARE(line->pen().widthF(), 5.0);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file.
CORVANE_UI_TEST_MAIN(TestStyleSheetAdapter)
#include "tst_stylesheetadapter.moc"
