// Event editing: the classification dialog and its list models, the trace
// event edit dialog, the proposal of a new event and the OTDR widget's
// insert, remove and edit, on the harness with analysed traces.

#include "UiHarness.h"

#include "AnalysedTraces.h"

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/trace/AnalysisUtilities.h"
#include "corvane/lib/trace/EventFactory.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/LineView.h"
#include "corvane/lib/ui/widget/traceview/TraceEventsPane.h"
#include "corvane/lib/ui/widget/traceview/TracePane.h"
#include "corvane/lib/ui/widget/traceview/TracePlot.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"
#include "tessary/lib/ui/UiController.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/CheckBox.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/lib/ui/widget/otdr/EventTableView.h"
#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"
#include "tessary/lib/ui/widget/otdr/TraceEventClassificationDialog.h"
#include "tessary/lib/ui/widget/otdr/TraceEventEditDialog.h"
#include "tessary/lib/ui/widget/otdr/TraceEventListModels.h"

#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include <QAction>
#include <QFile>
#include <QGraphicsView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

using Corvane::Span;
using Corvane::Trace;
using Corvane::TraceEvent;
using Tessary::TraceEventClassificationDialog;
using Tessary::TraceEventEditDialog;
using Tessary::Test::UiHarness;

namespace {

// Drives real dialogs and the OTDR widget inside nested event loops and checks what they show,
// hand back and write to the event table. Tests that need measured data take a trace from the
// analysed set built once in initTestCase(), wrap it in Traces, and give a dialog the source model
// or the widget the OTDR model. Dialogs that a test opens itself run through openAnd() or
// runNested(), while those the widget opens are answered by DialogScript. Values seen in an open
// dialog are often copied out and compared after the loop has returned, once the watchdog flag has
// been checked.
constexpr int RawDataRole = 32;

/// Acts on each dialog that comes on top, one step per dialog, in order.
class DialogScript : public QObject
{
public:
    using Step = std::function<void(Corvane::AbstractDialog*)>;
    // The steps run from a timer because the call that opens a dialog blocks in that dialog's own
    // event loop. Create the script before making that call, and keep it alive until the call
    // returns.
    DialogScript(UiHarness* ui, QList<Step> steps)
        : m_ui(ui)
        , m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            Corvane::AbstractDialog* top = m_ui->controller()->topDialog();
            // Three cases wait for a later tick: no dialog is open, the top one has already had
            // its step, or the script has run out. A dialog that stays open over many ticks
            // therefore uses up one step, not one per tick.
            if (!top || top == m_last || m_steps.isEmpty())
                return;
            // Remembered before the step runs, because the step may close the dialog. The pointer
            // is compared with later ones and not dereferenced.
            m_last = top;
            m_steps.takeFirst()(top);
        });
        // An interval of 0 fires whenever the event loop has nothing else to handle, so a step
        // comes soon after its dialog is on top. The nested loops of the dialogs keep the timer
        // going.
        m_timer.start(0);
    }
    // True once the last step has been taken off the list. Tests check it after the operation,
    // since a dialog that did not open would otherwise leave its step, and the checks inside it,
    // silently unrun.
    bool done() const { return m_steps.isEmpty(); }

private:
    UiHarness* m_ui;
    QList<Step> m_steps;
    QTimer m_timer;
    Corvane::AbstractDialog* m_last = nullptr;
};

/// A trace list model of one analysed trace under an OTDR model.
struct Traces
{
    std::unique_ptr<Corvane::TraceListModel> source{new Corvane::TraceListModel};
    // Declared after source, so it is destroyed first and does not outlive the model it was built
    // on.
    std::unique_ptr<Corvane::OtdrModel> model{new Corvane::OtdrModel(source.get())};
    Trace* trace = nullptr;
    // With a null trace both models exist but stay empty. rowOf() may not be called then, as it
    // reads the trace's event table unchecked.
    explicit Traces(Trace* analysed)
        : trace(analysed)
    {
        if (trace)
            source->append(trace);
    }
    // Gives the first row that matches both type and placement, or -1. Callers usually demand a
    // row above 0, which rejects a missing event and the start of the fibre in row 0 in one check.
    int rowOf(TraceEvent::Type type, TraceEvent::Placement placement) const
    {
        for (int i = 0; i < trace->eventTable()->size(); ++i) {
            const TraceEvent* event = trace->eventTable()->at(i);
            if (event->type() == type && event->placement() == placement)
                return i;
        }
        return -1;
    }
    // An index in the source model, which is what the edit dialog's setEventIndex() is given. The
    // widget works on the OTDR model instead, so its tests build their indexes from model and must
    // not use this one.
    QModelIndex sourceEvent(int row) const { return source->index(row, 0, source->eventTableRoot(0)); }
};

// Collects the display text of column 0, row by row. A null model gives an empty list, because the
// loop tests the pointer before it asks for the row count.
QStringList texts(const QAbstractItemModel* model)
{
    QStringList list;
    for (int row = 0; model && row < model->rowCount(); ++row)
        list << model->index(row, 0).data().toString();
    return list;
}

} // namespace

class TestEventEditing : public QObject
{
    Q_OBJECT

    QScopedPointer<UiHarness> m_ui;
    // Built once for the whole run, unlike the harness. The analyzer and its event factory are
    // therefore shared by the tests, and a setting left changed in them would carry over into the
    // next one.
    std::unique_ptr<AnalysedTraces> m_traces;

    // Every caller asks for the same trace, so the rows found by type and placement rest on this
    // one set of arguments. It needs initTestCase() to have filled m_traces.
    Trace* analysed() { return m_traces->trace({2.5, 6.0}); }

    /// Opens @p dialog as a popup, runs @p inside, and cancels it unless @p inside finished it.
    int openAnd(Corvane::AbstractDialog* dialog, bool popup, const std::function<void()>& inside)
    {
        // The spy has to exist before the dialog opens, because it decides later whether the
        // dialog has already ended.
        QSignalSpy finished(dialog, SIGNAL(finished(int)));
        return m_ui->runNested([&] { return popup ? dialog->popup() : dialog->exec(); }, [&] {
            inside();
            // An inside that pressed the accepting key has finished the dialog, and cancelling
            // again would be wrong. In the other case the cancel is what ends the loop. A QVERIFY
            // that fails within inside returns from that lambda alone, so the dialog is still
            // closed here.
            if (finished.isEmpty())
                dialog->cancel();
        });
    }

private slots:
    void initTestCase()
    {
        m_traces.reset(new AnalysedTraces(QStringLiteral(OTDR_ANALYSIS_PLUGIN)));
        // Without the analyzer no test could get an analysed trace, so a failure here stops the
        // run and reports the loader's own message.
        QVERIFY2(m_traces->analyzer(), qPrintable(m_traces->errorString()));
        // The program's look: the plot takes its pens from the style sheet.
        QFile sheet(QStringLiteral(SHIPPED_STYLE_SHEET));
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    // The style sheet belongs to the application object, not to a harness, so init() and cleanup()
    // do not reset it.
    void cleanupTestCase() { qApp->setStyleSheet(QString()); }
    // Qt Test calls this before each test function and each data row, so no dialog or focus is
    // carried over from one row to the next.
    void init() { m_ui.reset(new UiHarness); }
    void cleanup() { m_ui.reset(); }

    // List models

    void listModels()
    {
        Tessary::TraceEventTypeListModel types;
        types.setTypes({TraceEvent::Nonreflective, TraceEvent::Reflective, TraceEvent::Macrobend});
        // Macrobend keeps its row but has an empty text, so a list may hold types that it has no
        // name for.
        QCOMPARE(texts(&types), (QStringList{"Nonreflective", "Reflective", ""}));
        // Role 32 carries the enum value itself, where the display role carries the text.
        QCOMPARE(types.index(1, 0).data(32).value<TraceEvent::Type>(), TraceEvent::Reflective);
        // The stored type is checked by name as well, because value<>() may also succeed on a
        // variant that merely converts to the enum, such as a plain int.
        QCOMPARE(QByteArray(types.index(1, 0).data(32).typeName()), QByteArray("Corvane::TraceEvent::Type"));
        QCOMPARE(types.indexOf(TraceEvent::Reflective).row(), 1);
        // A value that is not in the list gives an invalid index rather than row 0, so a view
        // given that index selects nothing.
        QVERIFY(!types.indexOf(TraceEvent::InvalidType).isValid());
        // An invalid variant leaves the view without icon or tooltip. An empty but valid value
        // would not pass here.
        QVERIFY(!types.index(0, 0).data(Qt::DecorationRole).isValid());
        QVERIFY(!types.index(0, 0).data(Qt::ToolTipRole).isValid());

        Tessary::PlacementListModel placements;
        placements.setPlacements({TraceEvent::Initial, TraceEvent::Internal, TraceEvent::EndOfFiber,
                                  TraceEvent::OutOfRange, TraceEvent::InvalidPlacement});
        QCOMPARE(texts(&placements), (QStringList{"Start Of Fiber", "Internal", "End Of Fiber", "Out Of Range", ""}));
        QCOMPARE(placements.index(2, 0).data(32).value<TraceEvent::Placement>(), TraceEvent::EndOfFiber);

        Tessary::CauseListModel causes;
        causes.setCauses({TraceEvent::UnknownCause, TraceEvent::FusionSplice, TraceEvent::Splitter});
        QCOMPARE(texts(&causes), (QStringList{"Unknown Cause", "Fusion Splice", "Splitter"}));
        QCOMPARE(causes.indexOf(TraceEvent::Splitter).row(), 2);
    }

    // Classification dialog

    void classificationLists()
    {
        TraceEventClassificationDialog dialog;
        dialog.setType(TraceEvent::Reflective);
        dialog.setPlacement(TraceEvent::Internal);
        dialog.setAnomalies(TraceEvent::Grouped);
        dialog.setComment(QStringLiteral("patch panel B"));
        // Filled while the dialog is open and compared after the loop has ended.
        QStringList typeTexts;
        QStringList placementTexts;
        openAnd(&dialog, true, [&] {
            typeTexts = texts(dialog.typeView()->model());
            placementTexts = texts(dialog.placementListModel(TraceEvent::Reflective));
            m_ui->render(QStringLiteral("classification-dialog"));
        });
        QVERIFY(!m_ui->watchdogFired());
        // Macrobend is not offered here, although the type list model accepts it.
        QCOMPARE(typeTexts, (QStringList{"Nonreflective", "Reflective"}));
        QCOMPARE(placementTexts, (QStringList{"Start Of Fiber", "Internal", "End Of Fiber", "Out Of Range"}));
        // The nonreflective list lacks "Start Of Fiber", so that placement can be chosen for a
        // reflective event alone. The next test relies on this difference.
        QCOMPARE(texts(dialog.placementListModel(TraceEvent::Nonreflective)),
                 (QStringList{"Internal", "End Of Fiber", "Out Of Range"}));
    }

    void startOfFibreThenNonreflective()
    {
        TraceEventClassificationDialog dialog;
        dialog.setType(TraceEvent::Reflective);
        dialog.setPlacement(TraceEvent::Initial);
        openAnd(&dialog, true, [&] {
            // With the placement at the start of the fibre the type view is locked, as a
            // nonreflective event could not keep that placement. The call to setType() below still
            // gets through, since the lock is on the view and not on the setter.
            QVERIFY(!dialog.typeView()->isEnabled());
            QCOMPARE(dialog.placementView()->currentIndex().data().toString(), QStringLiteral("Start Of Fiber"));
            dialog.setType(TraceEvent::Nonreflective);
            QVERIFY(dialog.typeView()->isEnabled());
            // "Start Of Fiber" is missing from the nonreflective list, so the view shows that
            // list's first entry, "Internal".
            QCOMPARE(dialog.placementView()->currentIndex().data().toString(), QStringLiteral("Internal"));
            // A gainer belongs to the nonreflective type, ghost and clipped to the reflective one.
            // Visibility is checked while the dialog is open, because isVisible() is false for
            // every child of a closed window.
            QVERIFY(dialog.gainerBox()->isVisible());
            QVERIFY(!dialog.ghostBox()->isVisible());
            QVERIFY(!dialog.clippedBox()->isVisible());
            // Showing the other record's placement chose nothing for this one.
            dialog.setType(TraceEvent::Reflective);
            QCOMPARE(dialog.placement(), TraceEvent::Initial);
            QCOMPARE(dialog.placementView()->currentIndex().data().toString(), QStringLiteral("Start Of Fiber"));
        });
        QVERIFY(!m_ui->watchdogFired());
    }

    void anomaliesPerType()
    {
        TraceEventClassificationDialog dialog;
        // Set before any type is chosen, and on purpose a mix that no single type can show. The
        // dialog has to keep the whole set and filter it by type when asked.
        dialog.setAnomalies(TraceEvent::Grouped | TraceEvent::Ghost | TraceEvent::Clipped | TraceEvent::Gainer);
        dialog.setType(TraceEvent::Reflective);
        dialog.setPlacement(TraceEvent::EndOfFiber);
        openAnd(&dialog, true, [&] {
            // Gainer is left out while the type is reflective, but it is not lost: it comes back
            // below when the type changes.
            QCOMPARE(dialog.anomalies(), TraceEvent::Grouped | TraceEvent::Ghost | TraceEvent::Clipped);
            QVERIFY(dialog.groupedBox()->isChecked() && dialog.ghostBox()->isChecked()
                    && dialog.clippedBox()->isChecked());
            // Picked in the type view as the user would.
            auto* types = static_cast<Tessary::TraceEventTypeListModel*>(dialog.typeView()->model());
            // Setting the view's current index runs the path from the view to the dialog, which a
            // direct setType() would bypass.
            dialog.typeView()->setCurrentIndex(types->indexOf(TraceEvent::Nonreflective));
            QCOMPARE(dialog.type(), TraceEvent::Nonreflective);
            QCOMPARE(dialog.anomalies(), TraceEvent::Grouped | TraceEvent::Gainer);
            QVERIFY(dialog.groupedBox()->isChecked() && dialog.gainerBox()->isChecked());
            // The end of the fibre is in the lists of both types, so the placement survives the
            // change in each direction.
            QCOMPARE(dialog.placement(), TraceEvent::EndOfFiber);
            dialog.typeView()->setCurrentIndex(types->indexOf(TraceEvent::Reflective));
            QCOMPARE(dialog.type(), TraceEvent::Reflective);
            QCOMPARE(dialog.placement(), TraceEvent::EndOfFiber);
            // Ghost and clipped return with the reflective type, although neither was shown or
            // reported while the type was nonreflective.
            QCOMPARE(dialog.anomalies(), TraceEvent::Grouped | TraceEvent::Ghost | TraceEvent::Clipped);
            QVERIFY(dialog.ghostBox()->isVisible() && dialog.ghostBox()->isChecked());
        });
        QVERIFY(!m_ui->watchdogFired());
    }

    void noType()
    {
        TraceEventClassificationDialog dialog;
        dialog.setType(TraceEvent::Reflective);
        dialog.setPlacement(TraceEvent::Internal);
        dialog.setAnomalies(TraceEvent::Ghost);
        openAnd(&dialog, true, [&] {
            // Leaving the type unset clears what placement() and anomalies() report, whatever was
            // set for the reflective type before.
            dialog.setType(TraceEvent::InvalidType);
            QCOMPARE(dialog.placement(), TraceEvent::InvalidPlacement);
            QCOMPARE(dialog.anomalies(), TraceEvent::Anomalies());
            for (Tessary::CheckBox* box : {dialog.groupedBox(), dialog.ghostBox(), dialog.clippedBox(),
                                           dialog.gainerBox()})
                QVERIFY(!box->isVisible());
            // Both ways of showing no placements are accepted: a view without a model, and a model
            // without rows.
            QVERIFY(!dialog.placementView()->model() || dialog.placementView()->model()->rowCount() == 0);
            // Macrobend has no record: nothing changes.
            dialog.setType(TraceEvent::Macrobend);
            QCOMPARE(dialog.type(), TraceEvent::InvalidType);
        });
        QVERIFY(!m_ui->watchdogFired());
    }

    void typedComment()
    {
        TraceEventClassificationDialog dialog;
        dialog.setType(TraceEvent::Nonreflective);
        dialog.setComment(QStringLiteral("old"));
        // Three levels run here: the dialog's loop, the keyboard's loop inside it, and the queued
        // lambda that acts within the keyboard's loop.
        const int result = m_ui->runNested([&] { return dialog.popup(); }, [&] {
            // The keyboard opens on Return and runs its own loop.
            QTimer::singleShot(0, [&] {
                auto* keyboard = qobject_cast<Tessary::KeyboardDialog*>(m_ui->controller()->topDialog());
                QVERIFY(keyboard);
                // The keyboard starts from the comment already in the field, not from an empty
                // text.
                QCOMPARE(keyboard->keyboard()->text(), QStringLiteral("old"));
                keyboard->keyboard()->setText(QStringLiteral("splice at pole 12"));
                // This F1 goes to the keyboard, which is on top. The one after keyClick() goes to
                // the classification dialog and accepts it with result 1.
                m_ui->press(Qt::Key_F1);
            });
            dialog.commentEdit()->setFocus();
            QTest::keyClick(dialog.commentEdit(), Qt::Key_Return);
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(result, 1);
        QCOMPARE(dialog.comment(), QStringLiteral("splice at pole 12"));
    }

    // Edit dialog

    void editSoftKeysAndClassificationLine()
    {
        // Declared before the dialog, so the models are destroyed after it. The other edit dialog
        // tests keep the same order.
        Traces t(analysed());
        const int row = t.rowOf(TraceEvent::Reflective, TraceEvent::Internal);
        QVERIFY(row > 0);
        // Set on the event before the dialog is given its index, so the classification line can be
        // built from it.
        t.trace->eventTable()->at(row)->setAnomalies(TraceEvent::Grouped | TraceEvent::Ghost);
        TraceEventEditDialog dialog;
        dialog.setModel(t.source.get());
        dialog.setEventIndex(t.sourceEvent(row));
        QStringList keys;
        openAnd(&dialog, false, [&] {
            keys = m_ui->softKeys();
            // The view fits the event once it has its size.
            QCoreApplication::processEvents();
            m_ui->render(QStringLiteral("edit-dialog-two-point"));
        });
        QVERIFY(!m_ui->watchdogFired());
        // The keys are listed from F1 on, so mid(2, 4) picks F3 to F6. Tests that press F4 for the
        // measurement and F6 for the reset depend on these places.
        QCOMPARE(keys.mid(2, 4), (QStringList{"Edit Classification", "2 Point Loss", "Center Event", "Reset Cursors"}));
        QCOMPARE(dialog.classificationView()->text(), QStringLiteral("Internal - Reflective (Grouped, Ghost)"));
        // The event has no comment, so its view is hidden. isHidden() reports that the widget
        // itself was hidden and still tells something after the dialog has closed, where
        // isVisible() would be false in either case.
        QVERIFY(dialog.commentView()->isHidden());
        QVERIFY(dialog.centerAction()->isVisible());
    }

    void fitsTheEventInEveryUnit_data()
    {
        QTest::addColumn<QString>("units");
        for (const char* units : {"km", "m", "ft", "kf", "mi"})
            QTest::newRow(units) << QString::fromLatin1(units);
    }

    // The dialog fits its trace view to the event's marker in both
    // orientations, as the view's own fit of an event index does, in every
    // unit; "Center Event" comes back to it from the whole trace.
    void fitsTheEventInEveryUnit()
    {
        QFETCH(QString, units);
        Traces t(analysed());
        // Set before the dialog gets the model, so its trace view is laid out in this unit from
        // the start.
        t.source->setDistanceUnits(units);
        const int row = t.rowOf(TraceEvent::Nonreflective, TraceEvent::Internal);
        QVERIFY(row > 0);
        // The range is in kilometres and is converted to the plot's unit, so a range of 10 gives
        // 10 for "km" and 10000 for "m". The tolerance and the check on the zoomed-out view both
        // scale with it.
        const qreal fibre = t.trace->range() * Corvane::Measurement::conversionFactor(QStringLiteral("km"), units);
        TraceEventEditDialog dialog;
        dialog.setModel(t.source.get());
        dialog.setEventIndex(t.sourceEvent(row));
        // The marker's rectangle in the plot's canvas, as the view unites it.
        const auto markerRect = [&] {
            const QModelIndex event = dialog.otdrModel()->mapFromSource(t.sourceEvent(row));
            const Corvane::TracePane* pane = dialog.traceView()->paneAt(event);
            const Corvane::TraceEventMarker* marker =
                pane && pane->eventsPane() ? pane->eventsPane()->marker(event.row()) : nullptr;
            return marker ? marker->mapRectToItem(dialog.traceView()->plot()->canvas(), marker->boundingRect())
                          : QRectF();
        };
        const auto fitsTheMarker = [&] {
            const QRectF marker = markerRect();
            const QRectF viewport = dialog.traceView()->plot()->viewportRect();
            // One millionth of the fibre's length, but at least 1e-6. A fibre of 10 km is allowed
            // 0.00001 in "km" and 0.01 in "m", which is the same distance on the fibre.
            const qreal tolerance = 1e-6 * qMax(1.0, fibre);
            return marker.isValid() && qAbs(viewport.left() - marker.left()) < tolerance
                && qAbs(viewport.right() - marker.right()) < tolerance
                && qAbs(viewport.top() - marker.top()) < tolerance
                && qAbs(viewport.bottom() - marker.bottom()) < tolerance;
        };
        bool opened = false;
        bool centred = false;
        QRectF away;
        openAnd(&dialog, false, [&] {
            // The view fits once it has its size.
            QTRY_VERIFY(fitsTheMarker());
            opened = true;
            m_ui->render(QStringLiteral("edit-dialog-fit-") + units);
            // Moves the view off the marker. Without it "Center Event" would have nothing to do
            // and the check after it would pass even if the key were dead.
            dialog.traceView()->fitAllTracesInView();
            away = dialog.traceView()->plot()->viewportRect();
            const int key = m_ui->softKeys().indexOf(QStringLiteral("Center Event"));
            QVERIFY(key >= 0);
            // A position in the key list becomes a key by adding it to F1, so position 4 is F5.
            m_ui->press(Qt::Key(Qt::Key_F1 + key));
            centred = fitsTheMarker();
            m_ui->render(QStringLiteral("edit-dialog-centred-") + units);
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY2(opened, qPrintable(units));
        // Proves that the view really was zoomed out, to at least half the fibre. If the lambda
        // left early, the rectangle is still empty and its width of 0 fails here.
        QVERIFY(away.width() >= fibre / 2);
        QVERIFY2(centred, qPrintable(units));
    }

    void measurementKeyCycles_data()
    {
        QTest::addColumn<int>("type");
        // The text after each press, not the one on opening. The dialog starts at "2 Point Loss",
        // so that label comes last and closes the cycle.
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("nonreflective") << int(TraceEvent::Nonreflective)
                                       << QStringList{"4 Point Loss", "LSA Loss", "2 Point Loss"};
        QTest::newRow("reflective") << int(TraceEvent::Reflective)
                                    << QStringList{"4 Point Loss", "Reflectance", "2 Point Loss"};
    }

    void measurementKeyCycles()
    {
        QFETCH(int, type);
        QFETCH(QStringList, labels);
        Traces t(analysed());
        const int row = t.rowOf(TraceEvent::Type(type), TraceEvent::Internal);
        QVERIFY(row > 0);
        TraceEventEditDialog dialog;
        dialog.setModel(t.source.get());
        dialog.setEventIndex(t.sourceEvent(row));
        QStringList seen;
        openAnd(&dialog, false, [&] {
            for (int i = 0; i < labels.size(); ++i) {
                // One press moves one mode on. A reflective event goes from "2 Point Loss" to "4
                // Point Loss", then "Reflectance", then back again.
                m_ui->press(Qt::Key_F4);
                seen << dialog.measurementAction()->text();
                // The third press returns to the mode the dialog opened in, so just the two other
                // modes are drawn.
                if (i < 2) {
                    QCoreApplication::processEvents();
                    // The label is turned into part of the picture's name: "4 Point Loss" on the
                    // reflective row gives "edit-dialog-reflective-4-point-loss".
                    m_ui->render(QStringLiteral("edit-dialog-%1-%2")
                                     .arg(QString::fromLatin1(QTest::currentDataTag()))
                                     .arg(dialog.measurementAction()->text().toLower().replace(QLatin1Char(' '), QLatin1Char('-'))));
                }
            }
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(seen, labels);
        // The last loss method the dialog was in, none for a reflective event.
        QCOMPARE(dialog.lossMeasurementMode(),
                 type == TraceEvent::Reflective ? Corvane::NoMeasurement : Corvane::TwoPointLoss);
    }

    void startOfFibre()
    {
        // A launch whose reflection rises over 50 samples before its top.
        Traces t(analysed());
        Trace::Data data;
        // Read before setData() replaces the samples. It is the old first sample, which becomes
        // sample 50 and the top of the new edge.
        const float top = t.trace->at(0);
        // Rises in 50 equal steps from -20 towards the top without reaching it. With a top of 30,
        // sample 0 is -20, sample 1 is -19 and sample 49 is 29, and the old first sample follows
        // with 30.
        for (int i = 0; i < 50; ++i)
            data.append(-20.0f + (top + 20.0f) * float(i) / 50.0f);
        for (int i = 0; i < t.trace->size(); ++i)
            data.append(t.trace->at(i));
        t.trace->setData(data);
        TraceEvent* event = t.trace->eventTable()->at(0);
        QCOMPARE(event->placement(), TraceEvent::Initial);
        // The peak is placed at sample 50, where the old data now begins, while the event itself
        // stays at the start of the trace.
        event->setReflectanceLocation(t.trace->locationOf(50));
        event->setReflectance(-45.0f);
        TraceEventEditDialog dialog;
        dialog.setModel(t.source.get());
        dialog.setEventIndex(t.sourceEvent(0));
        // Starts at -1 so that a value never read inside the dialog fails the check for a position
        // above 0.
        float a = -1;
        const int result = openAnd(&dialog, false, [&] {
            QVERIFY(dialog.locationView()->isHidden());
            QVERIFY(dialog.locationLabel()->isHidden());
            QCOMPARE(dialog.measurementMode(), Corvane::Reflectance);
            Corvane::OtdrModel* model = dialog.otdrModel();
            // positionA() gives an index, and its raw role holds the cursor's position as a
            // number.
            a = model->positionA(model->index(0, 0)).data(RawDataRole).toFloat();
            m_ui->press(Qt::Key_F1);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(result, 1);
        // A stands on the reflection's rising edge, the reflection's height below its top.
        const float height = Corvane::AnalysisUtilities::reflectionHeight(t.trace, -45.0f);
        QVERIFY2(a > 0.0f && a < event->reflectanceLocation(), qPrintable(QString::number(a)));
        // Checks the level under the cursor instead of its position, and allows 0.01 because the
        // cursor need not fall exactly on the computed level.
        QVERIFY2(std::fabs(t.trace->power(a) - (top - height)) < 0.01f,
                 qPrintable(QStringLiteral("%1 %2").arg(t.trace->power(a)).arg(top - height)));
        // Cursor A stands on the rising edge, yet accepting the dialog must not move the event
        // there: the start of the fibre stays at 0.
        QCOMPARE(dialog.location(), 0.0f);
    }

    void nonreflectiveEndOfFibre()
    {
        Traces t(analysed());
        const int row = t.trace->eventTable()->size() - 1;
        TraceEvent* end = t.trace->eventTable()->at(row);
        QCOMPARE(end->placement(), TraceEvent::EndOfFiber);
        // Changed on the event before the dialog reads it. The end of the fibre has no trace
        // behind it to measure a loss against, and a nonreflective one has no reflection either,
        // so no mode is left.
        end->setType(TraceEvent::Nonreflective);
        TraceEventEditDialog dialog;
        dialog.setModel(t.source.get());
        dialog.setEventIndex(t.sourceEvent(row));
        openAnd(&dialog, false, [&] {
            QCOMPARE(dialog.measurementAction()->text(), QStringLiteral("None"));
            QVERIFY(!dialog.measurementAction()->isEnabled());
            // The key is pressed although its action is disabled, to show that the mode does not
            // change by that route.
            m_ui->press(Qt::Key_F4);
            QCOMPARE(dialog.measurementMode(), Corvane::NoMeasurement);
        });
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(dialog.lossMeasurementMode(), Corvane::NoMeasurement);
    }

    void bFollowsA_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("reset cursors") << int(Qt::Key_F6);
        QTest::newRow("measurement") << int(Qt::Key_F4);
    }

    void bFollowsA()
    {
        QFETCH(int, key);
        Traces t(analysed());
        const int row = t.rowOf(TraceEvent::Nonreflective, TraceEvent::Internal);
        TraceEventEditDialog dialog;
        dialog.setModel(t.source.get());
        dialog.setEventIndex(t.sourceEvent(row));
        float a = 0;
        float b = 0;
        float lagStart = 0;
        openAnd(&dialog, false, [&] {
            Corvane::OtdrModel* model = dialog.otdrModel();
            const QModelIndex trace = model->index(0, 0);
            // The user puts B before A.
            model->setData(model->positionB(trace), 1.0, RawDataRole);
            QVERIFY(model->positionB(trace).data(RawDataRole).toFloat() < model->positionA(trace).data(RawDataRole).toFloat());
            m_ui->press(Qt::Key(key));
            a = model->positionA(trace).data(RawDataRole).toFloat();
            b = model->positionB(trace).data(RawDataRole).toFloat();
            // Read for the reset alone, which stays in two-point mode. F4 moves on to the
            // four-point mode, where the span need not start at B.
            if (key == Qt::Key_F6)
                lagStart = dialog.laggingSpan().start;
        });
        QVERIFY(!m_ui->watchdogFired());
        QVERIFY2(b >= a, qPrintable(QStringLiteral("A %1 B %2").arg(a).arg(b)));
        if (key == Qt::Key_F6)
            QCOMPARE(lagStart, b); // two-point: the lagging span starts at B
    }

    void reflectiveToNonreflectiveLeavesReflectance()
    {
        Traces t(analysed());
        const int row = t.rowOf(TraceEvent::Reflective, TraceEvent::Internal);
        TraceEventEditDialog dialog;
        dialog.setModel(t.source.get());
        dialog.setEventIndex(t.sourceEvent(row));
        openAnd(&dialog, false, [&] {
            // Two presses lead from two-point loss through four-point loss to reflectance.
            m_ui->press(Qt::Key_F4);
            m_ui->press(Qt::Key_F4);
            QCOMPARE(dialog.measurementMode(), Corvane::Reflectance);
            QVERIFY(dialog.reflectanceView()->isVisible());
            dialog.setClassification(TraceEvent::Nonreflective, TraceEvent::Internal, TraceEvent::Anomalies());
            // A nonreflective event has no reflectance mode, so the dialog must fall back to one
            // it does have, and hide the reflectance figure with it.
            QCOMPARE(dialog.measurementMode(), Corvane::TwoPointLoss);
            QVERIFY(!dialog.reflectanceView()->isVisible());
        });
        QVERIFY(!m_ui->watchdogFired());
    }

    void insertionDialog()
    {
        Traces t(analysed());
        // Belongs to the test and is not in the trace's event table. It is declared before the
        // dialog, so it is still there while the dialog is in use.
        TraceEvent event;
        event.setType(TraceEvent::Nonreflective);
        event.setPlacement(TraceEvent::Internal);
        event.setLocation(4.0f);
        event.setLeadingSpan(3.0f, 4.0f);
        event.setLaggingSpan(4.2f, 5.0f);
        event.setComment(QStringLiteral("pole 7"));
        TraceEventEditDialog dialog;
        dialog.setModel(t.source.get());
        // Takes the index of the trace rather than of an event, because the new event has no row
        // yet.
        dialog.setTraceEvent(t.source->index(0, 0), &event);
        QStringList keys;
        openAnd(&dialog, false, [&] {
            keys = m_ui->softKeys();
            QVERIFY(dialog.commentView()->isVisible());
            QCOMPARE(dialog.commentView()->text(), QStringLiteral("pole 7"));
        });
        QVERIFY(!m_ui->watchdogFired());
        // The key keeps its place on the bar but shows and does nothing.
        QVERIFY(keys.contains(QStringLiteral("Reset Cursors")));
        // Centring is not offered for an event that is not in the table. An action's visibility is
        // its own property, so it can be read after the dialog has closed.
        QVERIFY(!dialog.centerAction()->isVisible());
        QCOMPARE(dialog.location(), 4.0f);
    }

    // A comment longer than the dialog is wide ends in "…" inside the
    // dialog; the dialog hands back the whole comment.
    void longCommentEndsInAnEllipsis()
    {
        Traces t(analysed());
        TraceEvent event;
        event.setType(TraceEvent::Nonreflective);
        event.setPlacement(TraceEvent::Internal);
        event.setLocation(4.0f);
        event.setLeadingSpan(3.0f, 4.0f);
        event.setLaggingSpan(4.2f, 5.0f);
        const QString comment = QStringLiteral("splice in the handhole at the corner of the old mill road, "
                                               "tray 3 of the closure, re-spliced after the storm in spring");
        event.setComment(comment);
        TraceEventEditDialog dialog;
        dialog.setModel(t.source.get());
        dialog.setTraceEvent(t.source->index(0, 0), &event);
        openAnd(&dialog, false, [&] {
            QLabel* label = dialog.commentView();
            // The text can be cut to fit only after the layout has given the label a width, so
            // this waits for one.
            QTRY_VERIFY(label->isVisible() && label->width() > 0);
            QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
            // Measured with the label's own font against the room inside its margins, so the
            // ellipsis itself must fit too and not be clipped at the edge.
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
            QVERIFY(label->geometry().right() < dialog.width());
            m_ui->render(QStringLiteral("event-edit-long-comment"));
        });
        QVERIFY(!m_ui->watchdogFired());
        // Only the label is shortened. Handing back its text instead would cut the stored comment
        // whenever the event was edited.
        QCOMPARE(dialog.comment(), comment);
    }

    // The proposal

    void proposal_data()
    {
        QTest::addColumn<QList<float>>("previous"); // location, lagging start, lagging end; empty for none
        QTest::addColumn<QList<float>>("next");     // location, leading start, leading end
        QTest::addColumn<QList<float>>("expected"); // x, leading, lagging, peak
        const float nan = std::nanf("");
        // The length of the pulse in the fibre, for the values set in proposal(): 299792.458 km/s
        // times 1000 ns, divided by an index of 1.5, gives 0.1998616 km. Expected peaks lie d / 2,
        // about 0.09993, after x, and some spans keep 5 * d, about 0.99931, clear of an event.
        const float d = 0.1998616f;
        // With no neighbours the event goes to the middle of the 10 km range, x = 5. The leading
        // span fills 0 to 5, and the lagging one starts at 5 + 0.99931 = 5.99931 and runs to the
        // end at 10.
        QTest::newRow("empty table") << QList<float>{} << QList<float>{}
                                     << QList<float>{5.0f, 0.0f, 5.0f, 5.99931f, 10.0f, 5.09993f};
        // The middle is taken from the start of the previous lagging span: (4.2 + 10) / 2 = 7.1.
        // The leading span begins at that same 4.2, and the lagging span is empty, with both ends
        // at x.
        QTest::newRow("after a whole lagging span")
            << QList<float>{4.0f, 4.2f, 6.0f} << QList<float>{}
            << QList<float>{7.1f, 4.2f, 7.1f, 7.1f, 7.1f, 7.1f + d / 2};
        // With the lagging span unset, 5 * d after the previous event stands in for its start: 4 +
        // 0.99931 = 4.99931, and the middle up to 10 is 7.49965.
        const float x = (4.0f + 5 * d + 10.0f) / 2;
        // The leading span starts at the later of two points, 4.99931 and x - 5 * d = 6.50035, so
        // here it is kept to the last 0.99931 before x.
        QTest::newRow("after an unset lagging span")
            << QList<float>{4.0f, nan, nan} << QList<float>{}
            << QList<float>{x, std::max(4.0f + 5 * d, x - 5 * d), x, x, x, x + d / 2};
        // The event lands at 4, midway between the neighbours at 2 and 6. Its leading span starts
        // where the previous lagging span does, at 2.2, and its lagging span runs from 4.99931 to
        // 5.9, where the next event's leading span ends.
        QTest::newRow("between two") << QList<float>{2.0f, 2.2f, 3.0f} << QList<float>{6.0f, 5.0f, 5.9f}
                                     << QList<float>{4.0f, 2.2f, 4.0f, 4.0f + 5 * d, 5.9f, 4.0f + d / 2};
    }

    void proposal()
    {
        QFETCH(QList<float>, previous);
        QFETCH(QList<float>, next);
        QFETCH(QList<float>, expected);
        // Not analysed and not in a model: the proposal is worked out from the range, pulse width
        // and index alone, which keeps the expected numbers exact.
        Trace trace;
        trace.setRange(10.0f);
        trace.setPulseWidth(1000);
        trace.setIor(1.5f);
        TraceEvent before;
        TraceEvent after;
        if (!previous.isEmpty()) {
            before.setLocation(previous.at(0));
            before.setLaggingSpan(previous.at(1), previous.at(2));
        }
        if (!next.isEmpty()) {
            after.setLocation(next.at(0));
            after.setLeadingSpan(next.at(1), next.at(2));
        }
        Tessary::OtdrWidget widget;
        float x = 0;
        float peak = 0;
        Span leading;
        Span lagging;
        // A null neighbour means that there is no event on that side. The last four arguments are
        // filled in by the call.
        widget.initializeInsert(&trace, previous.isEmpty() ? nullptr : &before, next.isEmpty() ? nullptr : &after, x,
                                leading, lagging, peak);
        const QList<float> got{x, leading.start, leading.end, lagging.start, lagging.end, peak};
        // The order of this list is that of the expected column, so the index in the message names
        // the figure: 0 is x, 1 and 2 the leading span, 3 and 4 the lagging span, 5 the peak.
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(std::fabs(got.at(i) - expected.at(i)) < 1e-4f,
                     qPrintable(QStringLiteral("%1: %2 for %3").arg(i).arg(got.at(i)).arg(expected.at(i))));
    }

    // The widget's operations on real components

    void insertRemoveEdit()
    {
        Traces t(analysed());
        Tessary::OtdrWidget widget;
        widget.resize(640, 400);
        widget.setModel(t.model.get());
        // The insert and edit operations work on the widget's current trace, so it is chosen
        // before any of them is invoked.
        widget.tracesSelectionModel()->setCurrentIndex(t.model->index(0, 0), QItemSelectionModel::SelectCurrent);
        widget.setAnalyzer(m_traces->analyzer());
        widget.activateEventTable();
        Corvane::AbstractEventFactory* factory = m_traces->analyzer()->eventFactory();
        QVERIFY(factory);
        // Captures the settings of the shared event factory as text, the trace by its address.
        // Inserting an event may change them for its own use, but has to put them back.
        const auto state = [factory] {
            return QStringList{QString::number(quintptr(factory->trace())), QString::number(factory->creationMethod()),
                               QString::number(factory->reflectiveLossMethod()),
                               QString::number(factory->nonreflectiveLossMethod()),
                               QString::number(factory->isCalculateLossEnabled()),
                               QString::number(factory->isCalculateReflectanceEnabled())};
        };
        const QStringList before = state();
        const int count = t.trace->eventTable()->size();
        const int internal = t.rowOf(TraceEvent::Nonreflective, TraceEvent::Internal);
        // Gives the insertion a known place in the table. The same row is used again for the edit
        // further down.
        widget.setCurrentEventIndex(t.model->index(internal, 0, t.model->eventTableRoot(0)));

        // Insert: both dialogs accepted by their soft keys; the type changed in
        // the edit dialog is not taken over.
        {
            // Each dialog names what it does in its title bar.
            DialogScript script(m_ui.data(), {[this](Corvane::AbstractDialog* top) {
                                                  QCOMPARE(top->title(), QStringLiteral("Event Classification"));
                                                  m_ui->press(Qt::Key_F1);
                                              },
                                              [this](Corvane::AbstractDialog* top) {
                                                  auto* edit = qobject_cast<TraceEventEditDialog*>(top);
                                                  QVERIFY(edit);
                                                  QCOMPARE(edit->title(), QStringLiteral("Insert Event"));
                                                  edit->setClassification(TraceEvent::Nonreflective,
                                                                          TraceEvent::OutOfRange,
                                                                          TraceEvent::Anomalies());
                                                  m_ui->press(Qt::Key_F1);
                                              }});
            // The slot is invoked by name and returns after both dialogs have closed. The second
            // lambda is empty because the script does the work inside them.
            m_ui->runNested([&] { QMetaObject::invokeMethod(&widget, "insertEvent"); return 0; }, [] {});
            QVERIFY(!m_ui->watchdogFired());
            QVERIFY(script.done());
        }
        QCOMPARE(t.trace->eventTable()->size(), count + 1);
        const QModelIndex current = widget.eventTableView()->currentIndex();
        QVERIFY(current.isValid());
        TraceEvent* inserted = t.model->eventAt(current);
        QVERIFY(inserted);
        QCOMPARE(inserted->creationMethod(), TraceEvent::Manual);
        // The type accepted in the classification dialog wins. The edit dialog was set to a
        // nonreflective event out of range, and neither value may reach the table.
        QCOMPARE(inserted->type(), TraceEvent::Reflective);
        QCOMPARE(inserted->placement(), TraceEvent::Internal);
        QCOMPARE(state(), before);

        // Remove: no question asked.
        QMetaObject::invokeMethod(&widget, "removeEvent");
        QCOMPARE(t.trace->eventTable()->size(), count);
        QVERIFY(!t.trace->eventTable()->contains(inserted));

        // Edit: the wheel moves cursor A, the event follows and turns manual.
        widget.setCurrentEventIndex(t.model->index(internal, 0, t.model->eventTableRoot(0)));
        TraceEvent* edited = t.trace->eventTable()->at(internal);
        // The edit must start from an automatic event, or the check for a manual one below would
        // prove nothing.
        QCOMPARE(edited->creationMethod(), TraceEvent::Automatic);
        const float was = edited->location();
        {
            DialogScript script(m_ui.data(), {[this](Corvane::AbstractDialog* top) {
                auto* edit = qobject_cast<TraceEventEditDialog*>(top);
                QVERIFY(edit);
                QWidget* plot = edit->traceView()->graphicsView()->viewport();
                // Five notches of the wheel, as 120 is Qt's usual delta for one notch, move the
                // cursor clearly beyond the 1e-4 that the check on the location asks for.
                for (int i = 0; i < 5; ++i)
                    UiHarness::turnWheel(plot, 120);
                m_ui->press(Qt::Key_F1);
            }});
            m_ui->runNested([&] { QMetaObject::invokeMethod(&widget, "editEvent"); return 0; }, [] {});
            QVERIFY(!m_ui->watchdogFired());
            QVERIFY(script.done());
        }
        QVERIFY2(std::fabs(edited->location() - was) > 1e-4f, qPrintable(QString::number(edited->location())));
        QCOMPARE(edited->creationMethod(), TraceEvent::Manual);
        // The dialog opens in two-point mode and nothing here changes that, so this is the method
        // stored with the new loss.
        QCOMPARE(edited->lossMethod(), Corvane::TwoPointLoss);

        // The start of the fibre goes like any other event.
        widget.setCurrentEventIndex(t.model->index(0, 0, t.model->eventTableRoot(0)));
        QMetaObject::invokeMethod(&widget, "removeEvent");
        // Row 0 now holds what was the second event, which shows that the start was removed and
        // not put back.
        QVERIFY(t.trace->eventTable()->at(0)->placement() != TraceEvent::Initial);
    }

    // Edit Event accepted as it opened leaves the event, and so the trace,
    // as it was: no setter runs, no figure is measured again.
    void acceptWithoutChangeChangesNothing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("placement");
        QTest::newRow("splice") << int(TraceEvent::Nonreflective) << int(TraceEvent::Internal);
        QTest::newRow("connector") << int(TraceEvent::Reflective) << int(TraceEvent::Internal);
        QTest::newRow("reflective end") << int(TraceEvent::Reflective) << int(TraceEvent::EndOfFiber);
    }

    void acceptWithoutChangeChangesNothing()
    {
        QFETCH(int, type);
        QFETCH(int, placement);
        Traces t(analysed());
        const int row = t.rowOf(TraceEvent::Type(type), TraceEvent::Placement(placement));
        // Not each analysed trace has to hold all three kinds of event, so a missing one skips the
        // row instead of failing it.
        if (row < 0)
            QSKIP("the analysed trace has no such event");
        Tessary::OtdrWidget widget;
        widget.resize(640, 400);
        widget.setModel(t.model.get());
        widget.tracesSelectionModel()->setCurrentIndex(t.model->index(0, 0), QItemSelectionModel::SelectCurrent);
        widget.setAnalyzer(m_traces->analyzer());
        widget.activateEventTable();
        widget.setCurrentEventIndex(t.model->index(row, 0, t.model->eventTableRoot(0)));
        TraceEvent* event = t.trace->eventTable()->at(row);
        // The figures are kept from before the dialog opens. QCOMPARE is tolerant on floats, so on
        // their own they would not show a tiny change from a new measurement; the signal count
        // does.
        const float loss = event->loss();
        const float reflectance = event->reflectance();
        const float location = event->location();
        const auto method = event->creationMethod();
        // One spy for each signal, on the event itself. A setter that changed a value and another
        // that changed it back would leave the figures equal but still be counted.
        QList<QSignalSpy*> spies;
        for (const char* signal :
             {SIGNAL(locationChanged(float)), SIGNAL(lossChanged(float)), SIGNAL(reflectanceChanged(float)),
              SIGNAL(lossMethodChanged(Corvane::TraceMeasurementMode)),
              SIGNAL(leadingSpanChanged(Corvane::Span)), SIGNAL(laggingSpanChanged(Corvane::Span)),
              SIGNAL(typeChanged(Corvane::TraceEvent::Type)), SIGNAL(commentChanged(QString))})
            spies.append(new QSignalSpy(event, signal));
        QString shownLoss;
        QString shownReflectance;
        {
            DialogScript script(m_ui.data(), {[&](Corvane::AbstractDialog* top) {
                auto* edit = qobject_cast<TraceEventEditDialog*>(top);
                QVERIFY(edit);
                QCOMPARE(edit->title(), QStringLiteral("Edit Event"));
                shownLoss = edit->lossView()->text();
                shownReflectance = edit->reflectanceView()->text();
                m_ui->press(Qt::Key_F1);
            }});
            m_ui->runNested([&] { QMetaObject::invokeMethod(&widget, "editEvent"); return 0; }, [] {});
            QVERIFY(!m_ui->watchdogFired());
            QVERIFY(script.done());
        }
        int emitted = 0;
        for (QSignalSpy* spy : spies)
            emitted += spy->count();
        // Deleted before the comparisons, because a QCOMPARE that fails returns from the test at
        // once.
        qDeleteAll(spies);
        QCOMPARE(emitted, 0);
        QCOMPARE(event->loss(), loss);
        QCOMPARE(event->reflectance(), reflectance);
        QCOMPARE(event->location(), location);
        QCOMPARE(event->creationMethod(), method);
        // The dialog showed the event's own figures.
        QCOMPARE(shownLoss, Corvane::Measurement::toString(loss, QStringLiteral("dB")));
        QCOMPARE(shownReflectance, Corvane::Measurement::toString(reflectance, QStringLiteral("dB")));
    }

    void nothingInsertedWithoutAnalyzer()
    {
        Traces t(analysed());
        Tessary::OtdrWidget widget;
        widget.setModel(t.model.get());
        widget.tracesSelectionModel()->setCurrentIndex(t.model->index(0, 0), QItemSelectionModel::SelectCurrent);
        const int count = t.trace->eventTable()->size();
        // Accepts a dialog if one comes up. done() is not checked afterwards, since the test
        // leaves open whether the widget asks anything before it gives up.
        DialogScript script(m_ui.data(), {[this](Corvane::AbstractDialog*) { m_ui->press(Qt::Key_F1); }});
        m_ui->runNested([&] { QMetaObject::invokeMethod(&widget, "insertEvent"); return 0; }, [] {});
        QVERIFY(!m_ui->watchdogFired());
        QCOMPARE(t.trace->eventTable()->size(), count);
        // Apart from leaving the table alone, the failed insertion must not leave a dialog on the
        // controller's stack.
        QCOMPARE(m_ui->controller()->dialogCount(), 0);
    }
};

TESSARY_UI_TEST_MAIN(TestEventEditing)
#include "tst_eventediting.moc"
