// Cost of a navigator update (collect, partition, link) on two screens,
// against one grab() of the same screen measured in the same run: a
// 200-widget form in a grid layout and a 4 x 13 button keyboard. The
// "update/grab" counter is the ratio; the goal is at most 0.25.

#include "corvane/lib/core/navigator/NarrowFinder.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/core/navigator/NavigatorEventFilter.h"
#include "corvane/lib/core/navigator/NavigatorGraph.h"
#include "corvane/lib/core/navigator/NavigatorPartitioner.h"
#include "corvane/lib/core/navigator/WideFinder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using Corvane::Navigator;

namespace {

// The navigator is declared after the root widget and so is destroyed first, while the widgets
// still exist. The graph, the event filter and the finders keep to this navigator's address, so a
// screen is built on the heap and passed on by pointer.
struct Screen
{
    QWidget root;
    Navigator navigator;

    Screen()
    {
        // A fixed size gives each grab the same number of pixels to paint, which keeps the ratio
        // comparable.
        root.resize(640, 480);
        navigator.setPartitioner(new Corvane::NavigatorPartitioner);
        navigator.setGraph(new Corvane::NavigatorGraph(&navigator));
        navigator.setEventFilterProxy(new Corvane::NavigatorEventFilter(&navigator));
        navigator.setFinders({new Corvane::NarrowFinder(&navigator), new Corvane::WideFinder(&navigator)});
    }
    // Call it after the layout is filled. Showing the root and processing events lets the layout
    // place the widgets before the navigator looks at them. Automatic updates are switched off
    // before the root is set, so that the explicit calls in run() are the ones measured.
    void start()
    {
        root.show();
        QCoreApplication::processEvents();
        navigator.setAutoUpdateEnabled(false);
        navigator.setRootWidget(&root);
    }
    // Mean time of one grab in nanoseconds.
    double grabTime()
    {
        const int rounds = 20;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < rounds; ++i) {
            QPixmap pixmap = root.grab();
            benchmark::DoNotOptimize(pixmap);
        }
        return double(timer.nsecsElapsed()) / rounds;
    }
};

std::unique_ptr<Screen> form()
{
    std::unique_ptr<Screen> screen(new Screen);
    auto* layout = new QGridLayout(&screen->root);
    layout->setSpacing(2);
    for (int row = 0; row < 20; ++row) {
        // The text is the position: row 3, column 4 shows 34. The layout makes each field a child
        // of the root, which deletes it.
        for (int column = 0; column < 10; ++column)
            layout->addWidget(new QLineEdit(QString::number(row * 10 + column)), row, column);
    }
    screen->start();
    return screen;
}

std::unique_ptr<Screen> keyboard()
{
    std::unique_ptr<Screen> screen(new Screen);
    auto* layout = new QGridLayout(&screen->root);
    const QString keys = QStringLiteral("1234567890-=\u2190qwertyuiop[]\\asdfghjkl;'\u21b5 zxcvbnm,./\u2191 ");
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 13; ++column)
            layout->addWidget(new QPushButton(keys.mid(row * 13 + column, 1)), row, column);
    }
    screen->start();
    return screen;
}

// Measures the grab first, then times the update loop with a timer of its own, because the ratio
// needs the mean update time inside the function. An update of 500 us against a grab of 2000 us
// gives 0.25, just at the goal.
void run(benchmark::State& state, Screen& screen)
{
    const double grab = screen.grabTime();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        screen.navigator.update();
    // The lower bound of one avoids a division by zero when no iteration ran.
    const double update = double(timer.nsecsElapsed()) / std::max<int64_t>(state.iterations(), 1);
    state.counters["widgets"] = double(screen.navigator.widgets().size());
    state.counters["grab_us"] = grab / 1000.0;
    state.counters["update/grab"] = update / grab;
}

void updateForm(benchmark::State& state)
{
    auto screen = form();
    run(state, *screen);
}
BENCHMARK(updateForm)->Unit(benchmark::kMicrosecond);

void updateKeyboard(benchmark::State& state)
{
    auto screen = keyboard();
    run(state, *screen);
}
BENCHMARK(updateKeyboard)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is built, which picks the platform then. A value already set
    // is kept, so the benchmark can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
