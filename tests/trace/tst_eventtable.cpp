/*
 * Exercises the table of events that belongs to a trace: where an inserted event lands, how the
 * initial and end-of-fibre markers and the placements follow each change, and who deletes an
 * event. Each test starts with a fresh trace and fills its table with events from makeEvent, which
 * the table then owns. Signal spies check what is announced, how often and in which order. Later
 * tests change the trace's resolution, launch offset or helix factor and check that the events
 * move along with the distance mapping. Where sample data or the mapping matters, the trace is set
 * up before the step under test, since a change of mapping also shifts events already in the
 * table.
 */
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/LinkInformation.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"

#include "TestMain.h"

#include <QPointer>
#include <cmath>
#include <QSignalSpy>

using Corvane::EventTable;
using Corvane::Trace;
using Corvane::TraceEvent;

namespace {

// Gives every position of the event its own offset, so a test can tell whether all of them moved
// together: at location 1 the leading span is 0.9 to 0.95, the lagging span 1.05 to 1.1 and the
// reflectance location 1.01. Type and creation method stay unset. The caller owns the event until
// a table takes it.
TraceEvent* makeEvent(float location, TraceEvent::Placement placement = TraceEvent::Internal)
{
    auto* e = new TraceEvent;
    e->setLocation(location);
    e->setPlacement(placement);
    e->setLeadingSpan(location - 0.1f, location - 0.05f);
    e->setLaggingSpan(location + 0.05f, location + 0.1f);
    e->setReflectanceLocation(location + 0.01f);
    return e;
}

QString placements(const EventTable* table)
{
    QString text;
    for (TraceEvent* e : table->toList())
        text += QStringLiteral("SIEO").at(int(e->placement()));
    return text;
}

// A straight slope that starts at 20 and falls by 0.001 per sample. With a resolution of 0.001, n
// samples reach a distance of n / 1000, so 6000 of them cover an event at 5.
Trace::Data samples(int n)
{
    Trace::Data d;
    d.resize(n);
    for (int i = 0; i < n; ++i)
        d[i] = 20.0f - 0.001f * float(i);
    return d;
}

} // namespace

class TestEventTable : public QObject
{
    Q_OBJECT

    Trace* m_trace = nullptr;
    // Belongs to m_trace and goes with it, so this pointer must not be used once the trace is
    // deleted.
    EventTable* m_table = nullptr;

    // Initial at 0, internal at 1, end of fibre at 3.
    void fillStandard()
    {
        m_table->insert(makeEvent(0.0f, TraceEvent::Initial));
        m_table->insert(makeEvent(1.0f));
        m_table->insert(makeEvent(3.0f, TraceEvent::EndOfFiber));
    }

private slots:
    // Qt Test calls init() and cleanup() around every test function, and around every data row of
    // one, so no row sees the events of another.
    void init()
    {
        m_trace = new Trace;
        m_table = m_trace->eventTable();
    }

    void cleanup()
    {
        // clearDeletesLater() may have deleted the trace already. It then sets the pointer to
        // null, which makes this delete do nothing.
        delete m_trace;
    }

    void newEventIsNotValid()
    {
        TraceEvent e;
        QVERIFY(!e.isValid());
        // An event without a type already reports itself as reflective, so isReflective() means
        // little before isValid() holds.
        QVERIFY(e.isReflective());
        QCOMPARE(e.lossMethod(), Corvane::NoMeasurement);
        QVERIFY(std::isnan(e.leadingSpan().start));
        // These three settings are enough to make an event valid; location, loss and spans are not
        // needed for it.
        e.setType(TraceEvent::Nonreflective);
        e.setPlacement(TraceEvent::Internal);
        e.setCreationMethod(TraceEvent::Automatic);
        QVERIFY(e.isValid());
        QVERIFY(!e.isReflective());
    }

    void insertionOrder()
    {
        TraceEvent* a = makeEvent(1.0f);
        TraceEvent* b = makeEvent(2.0f);
        // Has the same location as a. An equal location goes behind those already there, so the
        // order is a, c, b and the index is 1.
        TraceEvent* c = makeEvent(1.0f);
        QCOMPARE(m_table->insert(a), 0);
        QCOMPARE(m_table->insert(b), 1);
        QCOMPARE(m_table->insert(c), 1);
        QCOMPARE(m_table->toList(), QList<TraceEvent*>({a, c, b}));
        QCOMPARE(a->parent(), m_table);
        // A NaN location has no place in the order and goes to the end, here index 3 behind three
        // events.
        TraceEvent* nan = makeEvent(NAN);
        QCOMPARE(m_table->insert(nan), 3);

        QSignalSpy about(m_table, &EventTable::eventAboutToBeInserted);
        QSignalSpy inserted(m_table, &EventTable::eventInserted);
        // An event already in the table is refused with -1, and no signal goes out, not even the
        // one that announces an insertion.
        QCOMPARE(m_table->insert(a), -1);
        QCOMPARE(about.count(), 0);
        QCOMPARE(inserted.count(), 0);
    }

    void placementRules_data()
    {
        QTest::addColumn<float>("location");
        QTest::addColumn<int>("placement");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("initialIndex");
        QTest::addColumn<int>("endIndex");
        // The new event asked for Internal but lies behind the end of fibre at 3, so the table
        // makes it out of range. The markers keep their events.
        QTest::newRow("after the end") << 5.0f << int(TraceEvent::Internal) << "SIEO" << 0 << 2;
        QTest::newRow("before the start") << -1.0f << int(TraceEvent::Internal) << "OSIE" << 1 << 3;
        // The reverse case: an event between the markers becomes internal although it came in as
        // out of range.
        QTest::newRow("inside") << 2.0f << int(TraceEvent::OutOfRange) << "SIIE" << 0 << 3;
        // A new initial event takes the marker over. The old one at 0 and the internal event at 1
        // now lie before the start and both turn out of range.
        QTest::newRow("second initial") << 2.0f << int(TraceEvent::Initial) << "OOSE" << 2 << 3;
    }

    void placementRules()
    {
        QFETCH(float, location);
        QFETCH(int, placement);
        QFETCH(QString, expected);
        QFETCH(int, initialIndex);
        QFETCH(int, endIndex);
        fillStandard();
        // Remembered before the insertion, because an index alone could not show that the marker
        // still names the same event.
        TraceEvent* end = m_table->endOfFiber();
        m_table->insert(makeEvent(location, TraceEvent::Placement(placement)));
        QCOMPARE(placements(m_table), expected);
        QCOMPARE(m_table->indexOf(m_table->initial()), initialIndex);
        QCOMPARE(m_table->indexOf(m_table->endOfFiber()), endIndex);
        QCOMPARE(m_table->endOfFiber(), end);
    }

    void placementChangeMovesMarker()
    {
        fillStandard();
        TraceEvent* internal = m_table->at(1);
        QSignalSpy endChanged(m_table, &EventTable::endOfFiberEventChanged);
        // The change is made on the event, not through the table. The table hears of it by signal,
        // moves the marker to 1 and turns the former end at 3 out of range.
        internal->setPlacement(TraceEvent::EndOfFiber);
        QCOMPARE(m_table->endOfFiber(), internal);
        QCOMPARE(endChanged.count(), 1);
        QCOMPARE(placements(m_table), QStringLiteral("SEO"));
    }

    void takeInitialOut()
    {
        fillStandard();
        TraceEvent* initial = m_table->initial();
        QSignalSpy initialChanged(m_table, &EventTable::initialEventChanged);
        QSignalSpy removed(m_table, &EventTable::eventRemoved);
        // takeAt gives the event back without a parent, so the caller owns it and has to delete
        // it, as done at the end of this test.
        TraceEvent* taken = m_table->takeAt(0);
        QCOMPARE(taken, initial);
        QCOMPARE(taken->parent(), nullptr);
        QCOMPARE(m_table->initial(), nullptr);
        QCOMPARE(initialChanged.count(), 1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(m_table->indexOf(m_table->endOfFiber()), 1);
        // No connection left: its placement no longer moves markers.
        taken->setPlacement(TraceEvent::EndOfFiber);
        QCOMPARE(m_table->indexOf(m_table->endOfFiber()), 1);
        // An index outside the table gives null instead of an event.
        QCOMPARE(m_table->takeAt(7), nullptr);
        delete taken;
    }

    void takeInitialFindsAnotherInitial()
    {
        fillStandard();
        // A second event that says Initial without holding the marker.
        TraceEvent* second = makeEvent(0.5f, TraceEvent::Internal);
        m_table->insert(second);
        second->blockSignals(true);
        second->setPlacement(TraceEvent::Initial);
        second->blockSignals(false);
        QCOMPARE(m_table->indexOf(m_table->initial()), 0);
        QSignalSpy initialChanged(m_table, &EventTable::initialEventChanged);
        // Taking the marked event out makes the table look for another event whose placement says
        // Initial; second has moved up to index 0 and is found.
        delete m_table->takeAt(0);
        // Another Initial event now sits at the freed index: it is announced.
        QCOMPARE(m_table->initial(), second);
        QCOMPARE(initialChanged.count(), 1);
        QCOMPARE(initialChanged.at(0).at(0).value<TraceEvent*>(), second);
    }

    void removeAtDeletesLater()
    {
        fillStandard();
        // A QPointer turns null when its object is deleted, so it shows the moment of deletion
        // without touching freed memory.
        QPointer<TraceEvent> e = m_table->at(1);
        m_table->removeAt(1);
        QVERIFY(e);
        // No event loop gets to run inside the test, so the deferred deletions have to be carried
        // out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!e);
    }

    // clear() deletes its events once the event loop runs deferred
    // deletions, not before; those that went with the table before then are
    // not deleted again.
    void clearDeletesLater_data()
    {
        QTest::addColumn<bool>("tableGoesFirst");
        QTest::newRow("table kept") << false;
        QTest::newRow("table deleted first") << true;
    }

    void clearDeletesLater()
    {
        QFETCH(bool, tableGoesFirst);
        fillStandard();
        QVector<QPointer<TraceEvent>> events;
        for (TraceEvent* e : m_table->toList())
            events << e;
        // The table is empty from here on, yet the events still exist, so a receiver holding a
        // pointer can use it until the deferred deletions run.
        m_table->clear();
        QCOMPARE(m_table->size(), 0);
        for (const auto& e : qAsConst(events))
            QVERIFY(e);
        if (tableGoesFirst) {
            // Its events are still its children: they go with it.
            delete m_trace;
            m_trace = nullptr;
            for (const auto& e : qAsConst(events))
                QVERIFY(!e);
        }
        // With the table kept, this is what deletes the events. With the table gone they are dead
        // already, and Qt drops the posted events of a destroyed object, so none is deleted twice.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& e : qAsConst(events))
            QVERIFY(!e);
    }

    // An event deleted by whoever created it leaves the table as by takeAt:
    // the markers follow, and every receiver of the removal still reads the
    // whole event.
    void eventDeletedElsewhereLeavesTable_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("placementsAfter");
        QTest::addColumn<int>("initialAfter");
        QTest::addColumn<int>("endAfter");
        // An index of -1 means that the marker is empty. No neighbour is promoted: without its
        // initial event the table reads "IE", and the internal event stays internal.
        QTest::newRow("initial") << 0 << QStringLiteral("IE") << -1 << 1;
        QTest::newRow("internal") << 1 << QStringLiteral("SE") << 0 << 1;
        QTest::newRow("end of fibre") << 2 << QStringLiteral("SI") << 0 << -1;
    }

    void eventDeletedElsewhereLeavesTable()
    {
        QFETCH(int, row);
        QFETCH(QString, placementsAfter);
        QFETCH(int, initialAfter);
        QFETCH(int, endAfter);
        fillStandard();
        TraceEvent* doomed = m_table->at(row);
        // Read before the deletion, since the event can no longer be asked when the values are
        // compared.
        const float location = doomed->location();
        QSignalSpy removed(m_table, &EventTable::eventRemoved);
        QList<float> seenLocations;
        // Runs while the event is being destroyed and reads its own data. The removal must
        // therefore be announced while the TraceEvent part is still whole; the destroyed() signal
        // of QObject would come too late for that.
        connect(m_table, &EventTable::eventAboutToBeRemoved, this,
                [&seenLocations](int, TraceEvent* e) { seenLocations << e->location() << e->laggingSpan().end; });
        delete doomed;
        QCOMPARE(m_table->size(), 2);
        QVERIFY(!m_table->contains(doomed));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toInt(), row);
        QCOMPARE(seenLocations, (QList<float>{location, location + 0.1f}));
        QCOMPARE(placements(m_table), placementsAfter);
        QCOMPARE(m_table->indexOf(m_table->initial()), initialAfter);
        QCOMPARE(m_table->indexOf(m_table->endOfFiber()), endAfter);
        // The table keeps working on what is left.
        QCOMPARE(m_table->insert(makeEvent(4.0f)), 2);
    }

    // A batch puts every event where single inserts in the same order would,
    // over a table already holding events (one of them out of order).
    void batchInsertOrdersAsSingleInserts_data()
    {
        QTest::addColumn<QList<float>>("held");
        QTest::addColumn<QList<float>>("batch");
        QTest::addColumn<float>("firstMovedTo"); // NaN: the held events stay put
        const float nan = NAN;
        QTest::newRow("ascending into empty") << QList<float>{} << QList<float>{0, 1, 2, 3, 4} << nan;
        QTest::newRow("descending") << QList<float>{} << QList<float>{4, 3, 2, 1, 0} << nan;
        QTest::newRow("ties and NaN") << QList<float>{1, 2} << QList<float>{1, nan, 2, 0.5f, nan, 1, 3} << nan;
        // After the first event moves from 1 to 10 the table holds 10, 3, 5. A batch that took the
        // held events to be sorted could place the new ones differently from single inserts.
        QTest::newRow("held out of order") << QList<float>{1, 3, 5} << QList<float>{2, 6, 0, 4, 5, 11} << 10.0f;
        QTest::newRow("held NaN first") << QList<float>{nan, 2} << QList<float>{1, 3, nan} << nan;
    }

    void batchInsertOrdersAsSingleInserts()
    {
        QFETCH(QList<float>, held);
        QFETCH(QList<float>, batch);
        QFETCH(float, firstMovedTo);
        // The expected order is not written out. This second trace receives the same locations one
        // by one and serves as the reference, which also covers ties, NaN and unsorted contents.
        Trace single;
        QList<TraceEvent*> events;
        for (float x : held) {
            m_table->insert(makeEvent(x));
            single.eventTable()->insert(makeEvent(x));
        }
        // A location edited after insertion: the table does not reorder.
        if (!std::isnan(firstMovedTo)) {
            m_table->at(0)->setLocation(firstMovedTo);
            single.eventTable()->at(0)->setLocation(firstMovedTo);
        }
        for (float x : batch) {
            // Each table gets its own copy of the event, because inserting one makes the table its
            // parent.
            events << makeEvent(x);
            single.eventTable()->insert(makeEvent(x));
        }
        // A null and a repeated event go at the end of the list and must both be skipped: in the
        // first row the list has seven entries, but five are inserted and announced.
        events << nullptr << events.first();
        QSignalSpy before(m_table, &EventTable::eventsAboutToBeInserted);
        QSignalSpy each(m_table, &EventTable::eventInserted);
        QSignalSpy after(m_table, &EventTable::eventsInserted);
        QCOMPARE(m_table->insert(events), batch.size());
        // The batch is framed by one signal before and one after, with one eventInserted for each
        // event actually taken in between.
        QCOMPARE(before.count(), 1);
        QCOMPARE(each.count(), batch.size());
        QCOMPARE(after.count(), 1);
        QCOMPARE(after.at(0).at(0).toInt(), batch.size());
        QCOMPARE(m_table->size(), single.eventTable()->size());
        for (int i = 0; i < m_table->size(); ++i) {
            const float a = m_table->at(i)->location(), b = single.eventTable()->at(i)->location();
            QVERIFY2((std::isnan(a) && std::isnan(b)) || a == b, qPrintable(QString::number(i)));
            QCOMPARE(m_table->at(i)->parent(), static_cast<QObject*>(m_table));
        }
        // Each event was announced at the row it held when it came in.
        for (int k = 0; k < each.count(); ++k)
            QCOMPARE(each.at(k).at(1).value<TraceEvent*>(), events.at(k));
    }

    // Markers and placements after a batch; the link figures follow once.
    void batchInsertMarkersAndLinkFigures()
    {
        m_trace->setResolution(0.001f);
        m_trace->setData(samples(6000));
        QList<TraceEvent*> events;
        // From the far end back: every single insert would land before the
        // start of the link and move its figures.
        events << makeEvent(5.0f, TraceEvent::EndOfFiber);
        // Runs from 4.0 down to 0.01. With the end of fibre before and the initial event after it,
        // the batch has 1 + 400 + 1 = 402 events.
        for (int i = 400; i > 0; --i)
            events << makeEvent(0.01f * float(i));
        events << makeEvent(0.0f, TraceEvent::Initial);
        QSignalSpy initialLocations(m_trace->linkInfo(), qOverload<float>(&Corvane::LinkInformation::initialLocationChanged));
        QSignalSpy distances(m_trace->linkInfo(), &Corvane::LinkInformation::distanceChanged);
        QCOMPARE(m_table->insert(events), 402);
        QCOMPARE(m_table->initial(), events.last());
        QCOMPARE(m_table->endOfFiber(), events.first());
        QCOMPARE(placements(m_table), QStringLiteral("S") + QString(400, QLatin1Char('I')) + QStringLiteral("E"));
        // One change each for 402 events: the link figures are brought up to date after the batch,
        // not per event. The distance runs from the initial event at 0 to the end at 5.
        QCOMPARE(initialLocations.count(), 1);
        QCOMPARE(distances.count(), 1);
        QCOMPARE(m_trace->linkInfo()->distance(), 5.0f);
    }

    void clearSignalOrder()
    {
        fillStandard();
        QStringList order;
        connect(m_table, &EventTable::aboutToClear, this, [&] { order << "aboutToClear"; });
        connect(m_table, &EventTable::initialEventChanged, this, [&](TraceEvent* e) {
            order << (e ? "initial" : "initial(null)");
        });
        connect(m_table, &EventTable::endOfFiberEventChanged, this, [&](TraceEvent* e) {
            order << (e ? "end" : "end(null)");
        });
        connect(m_table, &EventTable::cleared, this, [&] { order << "cleared"; });
        // Both markers are reported as null between aboutToClear and cleared, so a receiver of
        // cleared has already heard that they are gone.
        m_table->clear();
        QCOMPARE(order, QStringList({"aboutToClear", "initial(null)", "end(null)", "cleared"}));
        QVERIFY(m_table->isEmpty());
    }

    void mappingChangeMovesEvents()
    {
        m_trace->setResolution(0.01f);
        fillStandard();
        // A launch offset of 0.5 moves the zero point, so 0, 1 and 3 become -0.5, 0.5 and 2.5.
        // Spans and reflectance location must shift by the same amount, or they would no longer
        // surround their event.
        m_trace->setLaunchOffset(0.5f);
        const QVector<float> expected = {-0.5f, 0.5f, 2.5f};
        for (int i = 0; i < 3; ++i) {
            TraceEvent* e = m_table->at(i);
            QVERIFY(std::fabs(e->location() - expected[i]) < 1e-5f);
            QVERIFY(std::fabs(e->leadingSpan().start - (expected[i] - 0.1f)) < 1e-5f);
            QVERIFY(std::fabs(e->laggingSpan().end - (expected[i] + 0.1f)) < 1e-5f);
            QVERIFY(std::fabs(e->reflectanceLocation() - (expected[i] + 0.01f)) < 1e-5f);
        }
        // Each event keeps its sample index through a helix-factor change.
        const int index = m_trace->indexOf(m_table->at(2)->location() + 0.001f);
        m_trace->setHelixFactor(0.02f);
        // The helix factor of 0.02 shrinks distances by about two per cent, and the probe's offset
        // with them: 0.001 becomes 0.00098.
        QCOMPARE(m_trace->indexOf(m_table->at(2)->location() + 0.00098f), index);
    }

    void mappingFromClearedHeaderKeepsEvents()
    {
        // A cleared header has scale 0; setting the helix factor again must
        // not turn the events' distances into infinities or NaN.
        m_trace->header()->clear();
        QCOMPARE(m_trace->header()->distanceScale(), 0.0f);
        // Inserted while the scale is still 0, so the next change of resolution has no old scale
        // to convert from, and the event has to keep its location of 1.
        m_table->insert(makeEvent(1.0f));
        m_trace->setResolution(0.01f);
        m_trace->setHelixFactor(0.0f);
        TraceEvent* e = m_table->at(0);
        QCOMPARE(e->location(), 1.0f);
        QVERIFY(std::isfinite(e->leadingSpan().start));
        QVERIFY(std::isfinite(e->laggingSpan().end));
        QVERIFY(std::isfinite(e->reflectanceLocation()));
    }

    void launchDistanceTargetsEndOfLaunchFibre()
    {
        m_trace->setResolution(0.001f);
        m_trace->setData(samples(3000));
        // Events in the current mapping: the launch fibre ends at 0.
        m_table->insert(makeEvent(-0.5f, TraceEvent::Initial)); // the panel
        m_table->insert(makeEvent(0.03f));                      // end of the launch fibre
        m_table->insert(makeEvent(1.2f, TraceEvent::EndOfFiber));
        QCOMPARE(m_table->indexOf(m_table->initial()), 0);
        // With the header's signals blocked the table does not hear of the new offset, so the
        // events stay where they were put and applyLaunchDistance() can be tested by itself.
        m_trace->header()->blockSignals(true);
        m_trace->setLaunchOffset(0.5f);
        m_trace->header()->blockSignals(false);
        // The launch fibre ends at 0, and an event within a tenth of its length counts as that
        // end: 0.03 is inside 0.05. It becomes the initial event, and the panel at -0.5 falls
        // before the start.
        m_table->applyLaunchDistance();
        QCOMPARE(m_table->indexOf(m_table->initial()), 1);
        // The chosen event takes the initial placement with the marker: the
        // marker and the placements agree.
        QCOMPARE(placements(m_table), QStringLiteral("OSE"));
        QCOMPARE(m_table->at(1)->placement(), TraceEvent::Initial);
        QCOMPARE(m_table->at(0)->placement(), TraceEvent::OutOfRange);
    }

    void launchDistanceFollowsLaunchOffsetChange()
    {
        m_trace->setResolution(0.001f);
        m_trace->setData(samples(3000));
        // No launch fibre yet: the events sit at their panel distances.
        m_table->insert(makeEvent(0.0f, TraceEvent::Initial));
        m_table->insert(makeEvent(0.52f));
        m_table->insert(makeEvent(1.7f, TraceEvent::EndOfFiber));
        // Here the signals are not blocked, so one call does both steps: the events move to -0.5,
        // 0.02 and 1.2, then the one near 0 becomes initial. Choosing before moving would compare
        // the old distances with 0.
        m_trace->setLaunchOffset(0.5f);
        // After the move, the event at 0.02 km is within a tenth of 0.5 km.
        QCOMPARE(m_table->indexOf(m_table->initial()), 1);
        QVERIFY(std::fabs(m_table->initial()->location() - 0.02f) < 1e-5f);
    }

    void launchDistanceOutsideWindowChangesNothing()
    {
        m_trace->setResolution(0.001f);
        m_trace->setData(samples(3000));
        m_table->insert(makeEvent(-0.5f, TraceEvent::Initial));
        // 0.2 is outside the window of 0.05 around the end of the launch fibre, so no event
        // qualifies and the marker stays on the panel.
        m_table->insert(makeEvent(0.2f));
        m_trace->header()->blockSignals(true);
        m_trace->setLaunchOffset(0.5f);
        m_trace->header()->blockSignals(false);
        m_table->applyLaunchDistance();
        QCOMPARE(m_table->indexOf(m_table->initial()), 0);
    }

    void textDump()
    {
        fillStandard();
        const QString text = m_table->toString(false);
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.first(), QString(71, '='));
        QCOMPARE(lines.last(), QString(71, '='));
        QCOMPARE(lines.at(2).size(), 71);
        QVERIFY(lines.at(1).contains("Placement"));
        QVERIFY(lines.at(3).contains("S"));
        // makeEvent sets no type, which is why the text of the event reads "invalid" there.
        QVERIFY(m_table->at(0)->toString().startsWith("type = invalid       initial"));
    }
};

CORVANE_TEST_MAIN(TestEventTable)
#include "tst_eventtable.moc"
