// The trace list model's list operations, ownership, index operations,
// custom roles, distance units and file-manager hook.

#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/TraceHeader.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/trace/TraceListModelNodes.h"

#include "TestMain.h"
#include "TraceListModelSupport.h"

#include <QAbstractItemModelTester>
#include <QPainterPath>
#include <QPointer>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTreeView>

#include <memory>

using Corvane::Trace;
using Corvane::TraceEvent;
using Corvane::TraceListModel;
using namespace TestSupport;
namespace Internal = Corvane::TraceListModelInternal;

// QtTest runs init() and cleanup() around every test function and every data row, so each starts
// with an empty model of its own, watched by a model tester that turns a broken model rule into a
// test failure.
class TestTraceListModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TraceListModel> m_model;
    // Declared after the model so that it is also destroyed before it; the tester watches the
    // model through a plain pointer.
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // Fills the model with n traces of the given number of samples. The model owns them, so a test
    // fetches them back with at() and must not delete them unless that is what it tests.
    void appendTraces(int n, int samples = 10)
    {
        for (int i = 0; i < n; ++i)
            m_model->append(makeTrace(samples));
    }

private slots:
    void init()
    {
        m_model = std::make_unique<TraceListModel>();
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        installLogCapture();
    }

    void cleanup()
    {
        // The tester goes first, so that it does not watch a model being torn down. Resetting an
        // empty pointer does nothing, which lets a test destroy both itself beforehand.
        m_tester.reset();
        m_model.reset();
    }

    void emptyModel()
    {
        QCOMPARE(m_model->size(), 0);
        QVERIFY(m_model->isEmpty());
        QCOMPARE(m_model->rowCount(), 0);
        QCOMPARE(m_model->columnCount(), 1);
        QCOMPARE(m_model->distanceUnits(), QStringLiteral("km"));
        QCOMPARE(m_model->flags(QModelIndex()), Qt::NoItemFlags);
        QVERIFY(!m_model->data(QModelIndex()).isValid());
        QVERIFY(!m_model->dataRoot(0).isValid());
        // The invalid index stands for the root, so it yields the root node and not null.
        QCOMPARE(m_model->nodeOf(QModelIndex())->type(), Internal::Node::RootNodeType);
    }

    void appendTakesOwnership()
    {
        QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
        Trace* trace = makeTrace(10);
        m_model->append(trace);
        QCOMPARE(inserted.count(), 1);
        // An invalid parent index means that the row was inserted at the top level.
        QVERIFY(!inserted.at(0).at(0).value<QModelIndex>().isValid());
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 0);
        const QModelIndex index = m_model->index(0, 0);
        // Ownership runs through the QObject tree: the trace becomes a child of the node of its
        // own row, not of the model directly.
        QCOMPARE(trace->parent(), static_cast<QObject*>(m_model->nodeOf(index)));
        // The four children of a trace row are its samples, header, event table and link
        // information.
        QCOMPARE(m_model->rowCount(index), 4);
        QCOMPARE(m_model->at(0), trace);

        // The same trace again, and null, are ignored without a signal.
        m_model->append(trace);
        m_model->append(nullptr);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(m_model->size(), 1);
    }

    void insertRenumbers()
    {
        Trace* a = makeTrace(5);
        Trace* b = makeTrace(5);
        Trace* c = makeTrace(5);
        m_model->append(a);
        m_model->append(b);
        // Inserting at the front moves a from row 0 to 1 and b from 1 to 2. The checks go through
        // the list lookup, the model index and the row kept by the node, since all three must
        // agree after the shift.
        m_model->insert(0, c);
        QCOMPARE(m_model->indexOf(c), 0);
        QCOMPARE(m_model->indexOf(a), 1);
        QCOMPARE(m_model->indexOf(b), 2);
        QCOMPARE(m_model->find(a).row(), 1);
        QCOMPARE(m_model->nodeOf(m_model->find(b))->row(), 2);
        QCOMPARE(m_model->first(), c);
        QCOMPARE(m_model->last(), b);
    }

    void removeAtDestroysTrace()
    {
        appendTraces(2);
        // QPointer turns null when its object is deleted, which is how the test sees that
        // removeAt() destroyed the trace and did not merely drop it from the list.
        QPointer<Trace> first = m_model->at(0);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        m_model->removeAt(0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QVERIFY(first.isNull());
        QCOMPARE(m_model->size(), 1);
        // The survivor was row 1; its node must have been renumbered as well.
        QCOMPARE(m_model->nodeOf(m_model->index(0, 0))->row(), 0);
    }

    void takeAtHandsTraceBack()
    {
        appendTraces(2);
        Trace* expected = m_model->at(1);
        // Listeners of the announcement can still read the trace.
        Trace* seen = nullptr;
        connect(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [&](const QModelIndex&, int first) { seen = m_model->at(first); });
        // takeAt() gives ownership to the caller and leaves the trace without a parent, so a smart
        // pointer has to pick it up or it would leak.
        std::unique_ptr<Trace> taken(m_model->takeAt(1));
        QCOMPARE(taken.get(), expected);
        QCOMPARE(seen, expected);
        QVERIFY(!taken->parent());
        QCOMPARE(m_model->size(), 1);
        QVERIFY(!m_model->contains(taken.get()));
        // The node no longer follows the trace.
        taken->setData(fibreSamples(3));
        taken->header()->setIor(1.5f);
    }

    void takeFirstAndLast()
    {
        appendTraces(3);
        Trace* a = m_model->at(0);
        Trace* c = m_model->at(2);
        std::unique_ptr<Trace> first(m_model->takeFirst());
        // With the first trace gone, c sits at row 1 and is still the last; the middle trace stays
        // in the model.
        std::unique_ptr<Trace> last(m_model->takeLast());
        QCOMPARE(first.get(), a);
        QCOMPARE(last.get(), c);
        QCOMPARE(m_model->size(), 1);
    }

    void removeByTrace()
    {
        appendTraces(2);
        Trace* b = m_model->at(1);
        // Kept in a smart pointer because the model refuses a trace it does not hold and leaves
        // its ownership alone.
        std::unique_ptr<Trace> stranger(makeTrace());
        QVERIFY(!m_model->remove(stranger.get()));
        QCOMPARE(m_model->size(), 2);
        QVERIFY(m_model->remove(b));
        QCOMPARE(m_model->size(), 1);
    }

    void clearAnnouncesOnce()
    {
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        // Clearing an empty model must stay silent, since there is no row range to announce. With
        // three traces the whole range 0 to 2 goes in a single signal, not in one signal per row.
        m_model->clear();
        QCOMPARE(removed.count(), 0);
        appendTraces(3);
        QList<QPointer<Trace>> traces{m_model->at(0), m_model->at(1), m_model->at(2)};
        m_model->clear();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 2);
        for (const QPointer<Trace>& t : traces)
            QVERIFY(t.isNull());
    }

    // The test puts two traces in the model, so rows 0 and 1 exist and row 2 is the first one past
    // the end.
    void rowsOutOfRangeAreRefused_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("negative") << -1;
        QTest::newRow("size") << 2;
        QTest::newRow("far") << 100;
    }

    void rowsOutOfRangeAreRefused()
    {
        QFETCH(int, row);
        appendTraces(2);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        // A refused row gives null from at() and takeAt(), changes nothing and emits no removal;
        // each of the three calls leaves its own message in the log.
        QVERIFY(!m_model->at(row));
        QVERIFY(!m_model->takeAt(row));
        m_model->removeAt(row);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(m_model->size(), 2);
        QVERIFY(logged(QStringLiteral("FAILED removeAt of trace row")));
        QVERIFY(logged(QStringLiteral("FAILED takeAt of trace row")));
        QVERIFY(logged(QStringLiteral("FAILED at of trace row")));
    }

    void emptyModelTakeAndFirst()
    {
        QVERIFY(!m_model->takeFirst());
        QVERIFY(!m_model->takeLast());
        QVERIFY(!m_model->first());
        QVERIFY(!m_model->last());
    }

    void insertOutOfRangeAppends()
    {
        appendTraces(1);
        Trace* t = makeTrace(4);
        // Unlike the reading and removing calls, an insert past the end is logged but still
        // carried out: row 7 in a model of one trace becomes row 1. The model therefore owns the
        // trace in either case.
        m_model->insert(7, t);
        QCOMPARE(m_model->indexOf(t), 1);
        QVERIFY(logged(QStringLiteral("FAILED to insert a trace at row 7")));
    }

    void traceDestroyedElsewhere()
    {
        appendTraces(3);
        // The proxy keeps its own mapping of the model's rows, so it notices if the removal is
        // announced late, twice or with the wrong range.
        QSortFilterProxyModel proxy;
        QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        proxy.setSourceModel(m_model.get());
        proxy.setRecursiveFilteringEnabled(true);

        Trace* middle = m_model->at(1);
        Trace* last = m_model->at(2);
        // Persistent indexes are adjusted by the model's removal signals: those on or below the
        // removed row turn invalid, and those after it move up. Plain indexes would keep their old
        // row numbers and prove nothing.
        const QPersistentModelIndex kept(m_model->index(1, 0));
        const QPersistentModelIndex keptHeader(m_model->headerIndex("ior", m_model->headerRoot(1)));
        const QPersistentModelIndex lastRow(m_model->index(2, 0));
        QPersistentModelIndex proxied(proxy.index(1, 0));
        QVERIFY(proxied.isValid());

        QSignalSpy aboutToRemove(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        // The trace is deleted behind the model's back, without removeAt(). The model has to
        // notice it by itself and still emit the announcement and the removal as a pair, once
        // each.
        delete middle;

        QCOMPARE(aboutToRemove.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(m_model->size(), 2);
        QVERIFY(!kept.isValid());
        QVERIFY(!keptHeader.isValid());
        QVERIFY(!proxied.isValid());
        // The last trace moves from row 2 to row 1, and its persistent index follows.
        QCOMPARE(lastRow.row(), 1);
        QCOMPARE(m_model->at(1), last);
        QCOMPARE(proxy.rowCount(), 2);
    }

    // A trace deleted by another owner, with events in its table and a view
    // on the model, and with an outside observer of its end connected before
    // or after the model's and the link figures' own: every observer still
    // finds a whole trace, and the row goes.
    void traceWithEventsAndViewDestroyedElsewhere_data()
    {
        // Slots on one signal run in the order in which they were connected. observerFirst
        // therefore decides whether the outside observer runs before or after the slots that are
        // connected when the trace is appended.
        QTest::addColumn<bool>("withEvent");
        QTest::addColumn<bool>("withView");
        QTest::addColumn<bool>("observerFirst");
        QTest::newRow("bare") << false << false << false;
        QTest::newRow("event") << true << false << false;
        QTest::newRow("view") << false << true << false;
        QTest::newRow("event and view") << true << true << false;
        QTest::newRow("event and view, observer first") << true << true << true;
    }

    void traceWithEventsAndViewDestroyedElsewhere()
    {
        QFETCH(bool, withEvent);
        QFETCH(bool, withView);
        QFETCH(bool, observerFirst);
        appendTraces(1, 200);
        Trace* doomed = makeTrace(200);
        if (withEvent) {
            doomed->eventTable()->insert(makeEvent(0.0f, TraceEvent::Initial));
            doomed->eventTable()->insert(makeEvent(0.15f, TraceEvent::EndOfFiber, TraceEvent::Reflective));
        }
        // What an observer of the end sees: samples, events and link figures.
        QList<int> seen;
        // QObject by itself emits destroyed from its own destructor, when the members of a derived
        // class are already gone. The cast and the reads here hold only if the signal comes while
        // the trace is still whole, which the expected values check.
        auto observe = [&seen](QObject* object) {
            auto* trace = static_cast<Trace*>(object);
            seen << trace->size() << trace->eventTable()->size() << int(std::isnan(trace->power(0.1f)));
        };
        QObject observer;
        // Connecting before append() puts the observer ahead of the model's own connections; the
        // second connect below puts it behind them.
        if (observerFirst)
            connect(doomed, &QObject::destroyed, &observer, observe);
        m_model->append(doomed);
        // A second neighbour leaves the doomed trace in the middle at row 1, so its removal also
        // has to shift a row.
        appendTraces(1, 200);
        if (!observerFirst)
            connect(doomed, &QObject::destroyed, &observer, observe);

        std::unique_ptr<QTreeView> view;
        if (withView) {
            view = std::make_unique<QTreeView>();
            view->setModel(m_model.get());
            view->expandAll();
            view->resize(320, 240);
            view->show();
            // Waiting until the window is exposed makes sure that the view has really been shown
            // with its rows expanded before the trace goes.
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        }
        QSignalSpy removed(m_model.get(), &QAbstractItemModel::rowsRemoved);
        delete doomed;

        // For the row with events the list is 200 samples, 2 events and 0, meaning that the power
        // is not NaN. Exactly three entries also show that the observer ran once.
        QCOMPARE(seen, (QList<int>{200, withEvent ? 2 : 0, 0}));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(m_model->size(), 2);
        QCOMPARE(m_model->at(0)->size(), 200);
        if (view) {
            // Expanding and painting again makes the view walk the remaining rows, so an index
            // left over from the deleted trace would surface here.
            view->expandAll();
            QCOMPARE(view->model()->rowCount(), 2);
            view->grab();
        }
    }

    void traceDestroyedWhileBorrowed()
    {
        appendTraces(2);
        Trace* t = m_model->at(0);
        // Another owner borrows the trace, then destroys it.
        QObject borrower;
        // Changing the parent takes ownership away from the node but leaves the row in place: the
        // model still lists the trace, and its later deletion must still remove the row.
        t->setParent(&borrower);
        QCOMPARE(m_model->at(0), t);
        delete t;
        QCOMPARE(m_model->size(), 1);

        // Borrowed and then its row removed: the trace stays with its owner.
        Trace* u = m_model->at(0);
        u->setParent(&borrower);
        // Removing the row must delete the trace only while it belongs to the node. Here the
        // borrower is the parent, so the trace outlives its row and is deleted with the borrower
        // at the end of the test.
        m_model->removeAt(0);
        QCOMPARE(u->parent(), &borrower);
        QVERIFY(m_model->isEmpty());
    }

    void destructorReleasesTraces()
    {
        appendTraces(2);
        QPointer<Trace> a = m_model->at(0);
        QPointer<Trace> b = m_model->at(1);
        QPointer<Internal::Node> root = m_model->nodeOf(QModelIndex());
        // The same order as in cleanup(), which afterwards finds both pointers empty.
        m_tester.reset();
        m_model.reset();
        QVERIFY(a.isNull());
        QVERIFY(b.isNull());
        QVERIFY(root.isNull());
    }

    void valueAndFind()
    {
        appendTraces(2);
        // A made-up address that is only compared and must not be dereferenced. Being neither null
        // nor a real trace, it shows that value() returned the fallback itself.
        Trace* fallback = reinterpret_cast<Trace*>(quintptr(0x10));
        QCOMPARE(m_model->value(-1, fallback), fallback);
        QCOMPARE(m_model->value(2, fallback), fallback);
        QCOMPARE(m_model->value(1, fallback), m_model->at(1));
        QCOMPARE(m_model->value(m_model->index(1, 0), fallback), m_model->at(1));
        // Only the index of a trace row stands for a trace here; the header root below it gives
        // the fallback.
        QCOMPARE(m_model->value(m_model->headerRoot(1), fallback), fallback);
        std::unique_ptr<Trace> stranger(makeTrace());
        QVERIFY(!m_model->find(stranger.get()).isValid());
    }

    // Builds one index of every kind under a single trace, then checks that each predicate accepts
    // its own kind and that the navigation calls lead from one branch to another.
    void indexKinds()
    {
        Trace* t = makeTrace(20);
        t->eventTable()->insert(makeEvent(0.005f, TraceEvent::Internal));
        m_model->append(t);
        const QModelIndex trace = m_model->index(0, 0);
        const QModelIndex data = m_model->dataRoot(trace);
        const QModelIndex header = m_model->headerRoot(0);
        const QModelIndex events = m_model->eventTableRoot(0);
        const QModelIndex link = m_model->linkInformationRoot(0);
        // Row 3, column 1 lies within the 20 rows and 2 columns of the sample table; the event
        // index below uses column 5 of 16.
        const QModelIndex sample = m_model->index(3, 1, data);
        const QModelIndex ior = m_model->headerIndex("ior", header);
        const QModelIndex event = m_model->index(0, 5, events);
        const QModelIndex orl = m_model->linkInformationIndex("orl", link);

        QVERIFY(m_model->isTraceIndex(trace));
        QVERIFY(m_model->isDataRoot(data));
        QVERIFY(m_model->isDataIndex(sample));
        QVERIFY(m_model->isHeaderRoot(header));
        QVERIFY(m_model->isHeaderPropertyIndex(ior));
        QVERIFY(m_model->isEventTableRoot(events));
        QVERIFY(m_model->isEventIndex(event));
        QVERIFY(m_model->isLinkInformationRoot(link));
        QVERIFY(m_model->isLinkInformationIndex(orl));
        QVERIFY(!m_model->isTraceIndex(QModelIndex()));
        QVERIFY(!m_model->isHeaderPropertyIndex(event));

        // traceRoot() climbs from any depth to the trace row, while eventTableRoot() goes from a
        // header property up to the trace and down into the neighbouring branch.
        QCOMPARE(m_model->traceRoot(event), trace);
        QCOMPARE(m_model->eventTableRoot(ior), events);
        QVERIFY(!m_model->traceRoot(QModelIndex()).isValid());
        QCOMPARE(ior.row(), 6);
        QCOMPARE(orl.row(), 2);
        // The lookup by name wants a parent of the matching kind: "ior" is a header property, so
        // under the link information it gives an invalid index, just as an unknown name does under
        // the header.
        QVERIFY(!m_model->headerIndex("ior", link).isValid());
        QVERIFY(!m_model->headerIndex("noSuchProperty", header).isValid());

        // Any column of an event row leads to the event; column 5 serves as the example.
        QCOMPARE(m_model->eventAt(event), t->eventTable()->at(0));
        QVERIFY(!m_model->eventAt(ior));
        QCOMPARE(m_model->columnCount(data), 2);
        QCOMPARE(m_model->columnCount(events), 16);
        QCOMPARE(m_model->rowCount(data), 20);
    }

    // Each row gives a property name with its expected row in the header and in the link
    // information, where -1 means that the name is not listed there. objectName is -1 in both,
    // although every QObject has that property.
    void propertyRows_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("header");
        QTest::addColumn<int>("link");
        QTest::newRow("pulseWidth") << QByteArray("pulseWidth") << 0 << -1;
        QTest::newRow("helixFactor") << QByteArray("helixFactor") << 12 << -1;
        QTest::newRow("traceType") << QByteArray("traceType") << 33 << -1;
        QTest::newRow("objectName") << QByteArray("objectName") << -1 << -1;
        QTest::newRow("unknown") << QByteArray("nothing") << -1 << -1;
        QTest::newRow("distance") << QByteArray("distance") << -1 << 0;
        QTest::newRow("orl") << QByteArray("orl") << -1 << 2;
        QTest::newRow("acceptable") << QByteArray("acceptable") << -1 << 3;
    }

    void propertyRows()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, header);
        QFETCH(int, link);
        // Both lookups are static and take the name alone, so a row number can be had without a
        // model. The fixed numbers make the test fail when a property is added or moved ahead of
        // them.
        QCOMPARE(TraceListModel::headerRow(name.constData()), header);
        QCOMPARE(TraceListModel::linkInformationRow(name.constData()), link);
    }

    void customRolesOfTraceRow()
    {
        Trace* t = makeTrace(100);
        t->setWindow(QRectF(0.0, 10.0, 0.1, 25.0));
        m_model->append(t);
        const QModelIndex i = m_model->index(0, 0);
        // The trace row itself has no text; what it offers to views comes through the custom
        // roles.
        QVERIFY(!i.data(Qt::DisplayRole).isValid());
        QCOMPARE(i.data(TraceListModel::TraceRole).value<Trace*>(), t);
        QCOMPARE(i.data(TraceListModel::WindowRole).toRectF(), QRectF(0.0, 10.0, 0.1, 25.0));
        // Without a file manager the path is empty and the trace counts as unmodified.
        QCOMPARE(i.data(TraceListModel::FilePathRole).toString(), QString());
        QCOMPARE(i.data(TraceListModel::ModifiedRole).toBool(), false);
        const QPainterPath curve = i.data(TraceListModel::CurveRole).value<QPainterPath>();
        // The curve holds one path element per sample, hence 100.
        QCOMPARE(curve.elementCount(), 100);
        // Every row below the root answers the trace role in every column.
        QCOMPARE(m_model->index(7, 1, m_model->dataRoot(0)).data(TraceListModel::TraceRole).value<Trace*>(), t);
        QCOMPARE(m_model->linkInformationRoot(0).data(TraceListModel::TraceRole).value<Trace*>(), t);
        // The pointer travels under its registered name.
        QVERIFY(QMetaType::type("Corvane::Trace*") != QMetaType::UnknownType);
        // Looking a type up by name gives UnknownType unless it was registered under exactly that
        // name, so the spelling with the namespace matters.
        QVERIFY(QMetaType::type("QPainterPath") != QMetaType::UnknownType);
    }

    // Follows one trace through saving, modifying and moving. The path and the modified state are
    // asked of the current manager, and each of its signals becomes one dataChanged for the row of
    // the trace.
    void fileManagerHook()
    {
        appendTraces(3);
        FakeFileManager manager;
        m_model->setFileManager(&manager);
        Trace* t = m_model->at(2);
        const QModelIndex row2 = m_model->index(2, 0);
        // A trace that the manager has not saved yet counts as modified, in contrast to the answer
        // without a manager.
        QCOMPARE(row2.data(TraceListModel::ModifiedRole).toBool(), true);

        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        manager.save(t, QStringLiteral("/media/mmc/data/a.sor"));
        QCOMPARE(changed.count(), 1);
        // Both corners are the same index, so only the row of the saved trace is announced and not
        // the other two.
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), row2);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), row2);
        QCOMPARE(row2.data(TraceListModel::FilePathRole).toString(), QStringLiteral("/media/mmc/data/a.sor"));
        QCOMPARE(row2.data(TraceListModel::ModifiedRole).toBool(), false);

        manager.markModified(t);
        QCOMPARE(changed.count(), 2);
        emit manager.moved(t, QStringLiteral("a"), QStringLiteral("b"));
        QCOMPARE(changed.count(), 3);

        // A replaced manager is no longer followed.
        FakeFileManager other;
        // The count stays at 3 after this call and the old manager's signal, so swapping the
        // manager emits no dataChanged either. The trace saved by the first manager reads as
        // modified again because the second one is asked now.
        m_model->setFileManager(&other);
        manager.markModified(t);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(row2.data(TraceListModel::ModifiedRole).toBool(), true);
        // Unset while both managers, which are locals of this test, are still alive; the path
        // falls back to empty.
        m_model->setFileManager(nullptr);
        QCOMPARE(row2.data(TraceListModel::FilePathRole).toString(), QString());
    }

    void fileManagerDestroyedFirst()
    {
        appendTraces(1);
        auto manager = std::make_unique<FakeFileManager>();
        m_model->setFileManager(manager.get());
        // The manager goes without being unset first. The model must drop its pointer by itself,
        // and the roles then answer as if there had been no manager.
        manager.reset();
        QVERIFY(!m_model->fileManager());
        QCOMPARE(m_model->index(0, 0).data(TraceListModel::ModifiedRole).toBool(), false);
    }

    void distanceUnits()
    {
        appendTraces(1, 1000);
        QSignalSpy units(m_model.get(), &TraceListModel::distanceUnitsChanged);
        // Setting the unit already in use is no change and emits nothing.
        m_model->setDistanceUnits(QStringLiteral("km"));
        QCOMPARE(units.count(), 0);

        const QModelIndex sample = m_model->index(1, 0, m_model->dataRoot(0));
        QCOMPARE(sample.data().toString(), QStringLiteral("0.001 km"));
        m_model->setDistanceUnits(QStringLiteral("m"));
        QCOMPARE(units.count(), 1);
        // The signal carries the new unit first and the old one second.
        QCOMPARE(units.at(0).at(0).toString(), QStringLiteral("m"));
        QCOMPARE(units.at(0).at(1).toString(), QStringLiteral("km"));
        // The same index serves before and after, since a change of units moves no rows. Sample 1
        // lies at 0.001 km, which is shown as 1.000 m, while the edit role gives the plain number
        // 1.
        QCOMPARE(sample.data().toString(), QStringLiteral("1.000 m"));
        QCOMPARE(sample.data(Qt::EditRole).toFloat(), 1.0f);
    }

    void unknownDistanceUnits()
    {
        appendTraces(1, 10);
        m_model->setDistanceUnits(QStringLiteral("furlong"));
        const Internal::Node* node = m_model->nodeOf(m_model->dataRoot(0));
        // An unknown unit converts like a factor of zero: 5 times 0 is 0 kilometres, 5 divided by
        // 0 is infinite, and 0 divided by 0 is NaN. Callers get these values and no error, so they
        // must be ready for them.
        QCOMPARE(node->toKilometers(5.0f), 0.0f);
        QVERIFY(std::isinf(node->fromKilometers(5.0f)));
        QVERIFY(std::isnan(node->fromKilometers(0.0f)));
    }
};

CORVANE_TEST_MAIN(TestTraceListModel)
#include "tst_tracelistmodel.moc"
