// One jog-wheel step of cursor A on a 65,536-sample trace: with the whole OTDR
// widget shown (the model write, the measurement read-outs and the repaint)
// against the same step on the trace view alone, in the same run. Goal: the
// widget's step takes at most 1.5 times the trace view's.

#include "corvane/lib/applet/otdr/OtdrModel.h"
#include "corvane/lib/trace/EventTable.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/widget/traceview/TraceView.h"
#include "stand-ins/tracegen/ScenarioTrace.h"
#include "tessary/lib/ui/widget/otdr/OtdrWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QItemSelectionModel>
#include <QWheelEvent>

#include <memory>

using namespace Corvane;

namespace {

Trace* trace64k()
{
    Tessary::Sim::FiberScenario scenario;
    scenario.lengthKm = 14.0;
    scenario.sampleSpacingM = 0.25;
    scenario.sampleCount = 65536;
    scenario.noiseRmsDb = -30.0;
    scenario.darkLevelDb = -40.0;
    scenario.endReflectanceDb = -14.0;
    scenario.events = {Tessary::Sim::FiberEvent{4.0, 0.5, -45.0}, Tessary::Sim::FiberEvent{9.0, 0.3}};
    auto* trace = new Trace;
    Tessary::Sim::fillTrace(scenario, trace);
    for (float km : {0.0f, 4.0f, 9.0f, 14.0f}) {
        auto* event = new TraceEvent;
        event->setLocation(km);
        event->setLaggingSpan(km + 0.1f, km + 2.0f);
        event->setType(km == 9.0f ? TraceEvent::Nonreflective : TraceEvent::Reflective);
        event->setPlacement(km == 0 ? TraceEvent::Initial : km == 14 ? TraceEvent::EndOfFiber : TraceEvent::Internal);
        event->setCreationMethod(TraceEvent::Automatic);
        trace->eventTable()->insert(event);
    }
    return trace;
}

/// The trace current in @p view (a trace view or the OTDR widget) of
/// @p size, cursors at 3 and 10 km, A current.
template <class View>
struct Fixture
{
    std::unique_ptr<TraceListModel> source{new TraceListModel};
    std::unique_ptr<OtdrModel> model{new OtdrModel(source.get())};
    View view;

    explicit Fixture(const QSize& size)
    {
        source->append(trace64k());
        view.setModel(model.get());
        view.tracesSelectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::SelectCurrent);
        view.resize(size);
        view.show();
        QCoreApplication::processEvents();
        const QModelIndex cursors = view.currentCursorsRoot();
        model->setData(model->index(0, 0, cursors), 3.0, Qt::EditRole);
        model->setData(model->index(1, 0, cursors), 10.0, Qt::EditRole);
        view.setCurrentCursorIndex(model->index(0, 0, cursors));
        QCoreApplication::processEvents();
    }
    ~Fixture() { view.setModel(nullptr); }
};

TraceView* plotOf(TraceView& view)
{
    return &view;
}

TraceView* plotOf(Tessary::OtdrWidget& widget)
{
    return widget.traceView();
}

/// Sends the wheel step to the plot, then lets the event loop deliver what the
/// step queued: the scene's changes, layout requests and the repaint of the
/// window parts that changed, as the running program would.
template <class View>
void wheelStep(benchmark::State& state, const QSize& size)
{
    Fixture<View> f(size);
    QWidget* viewport = plotOf(f.view)->graphicsView()->viewport();
    const QPoint at = viewport->rect().center();
    int i = 0;
    for (auto _ : state) {
        const int delta = (i++ % 2) ? -120 : 120;
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        // The scene announces its changes queued; the repaint they ask for
        // is posted again.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    const QModelIndex a = f.model->index(0, 0, f.model->cursorsRoot(0));
    state.counters["A_km"] = a.data(Qt::EditRole).toDouble();
}

const QSize WidgetSize(640, 400);

void traceViewAlone(benchmark::State& state)
{
    // The plot as large as the widget lays it out, so both draw as much.
    QSize plotSize;
    {
        Fixture<Tessary::OtdrWidget> widget(WidgetSize);
        plotSize = widget.view.traceView()->size();
    }
    wheelStep<TraceView>(state, plotSize);
    state.counters["plot_w"] = plotSize.width();
    state.counters["plot_h"] = plotSize.height();
}

void otdrWidget(benchmark::State& state)
{
    wheelStep<Tessary::OtdrWidget>(state, WidgetSize);
}

} // namespace

BENCHMARK(traceViewAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(otdrWidget)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile sheet(QStringLiteral(SHIPPED_STYLE_SHEET));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
