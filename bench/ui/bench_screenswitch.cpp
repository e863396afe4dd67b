// Switching between two applets' screens through the UI controller against
// the least a hand-made window would do, in one run.
//
// showScreen() closes one applet, opens the other, deactivates and hides one
// screen, activates and shows the other and loads six soft keys and a
// hard-key table into the bars; one event-loop pass after each switch lets
// layout and painting count. The baseline swaps two frames of the same
// contents by hide() and show() and sets six labels by hand, with the same
// event-loop pass. The goal: a switch costs at most twice the baseline.

#include "UiHarness.h"

#include "tessary/lib/ui/Screen.h"
#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/UiController.h"

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/ui/ActionTable.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

// The contents both variants show: a title label, a line edit, a few labels.
void fill(QWidget* frame, const QString& name)
{
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(new QLabel(name, frame));
    layout->addWidget(new QLineEdit(name, frame));
    for (int i = 0; i < 4; ++i)
        layout->addWidget(new QLabel(QStringLiteral("%1 value %2").arg(name).arg(i), frame));
    layout->addStretch();
}

class BenchApplet : public Corvane::AbstractApplet
{
public:
    explicit BenchApplet(const QString& name)
        : AbstractApplet(settingsFor(name))
    {
        auto* root = new Tessary::Screen(name, this, settings(), Corvane::AbstractScreen::AppletRootRole);
        main = new Tessary::Screen(QStringLiteral("main"), root, Corvane::AbstractScreen::MainRole);
        fill(main, name);
        for (int i = 1; i <= 6; ++i)
            main->actions(0)->add(QStringLiteral("%1 %2").arg(name).arg(i));
        for (int key = 0; key <= 2; ++key)
            main->setHardKey(key, new QAction(QStringLiteral("%1 key %2").arg(name).arg(key), main));
        new Tessary::TessaryUi(this, root);
    }

    Tessary::Screen* main = nullptr;

protected:
    void setup() override {}
    void teardown() override {}

private:
    static Corvane::Settings settingsFor(const QString& name)
    {
        Corvane::Settings settings(QDir::current().filePath(name + QStringLiteral(".settings")));
        settings.setValue(QStringLiteral("name"), name);
        return settings;
    }
};

void screenSwitch(benchmark::State& state)
{
    Tessary::Test::UiHarness ui;
    BenchApplet first(QStringLiteral("first"));
    BenchApplet second(QStringLiteral("second"));
    first.install();
    second.install();
    first.main->showScreen();
    QCoreApplication::processEvents();
    bool toSecond = true;
    for (auto _ : state) {
        const bool shown = (toSecond ? second.main : first.main)->showScreen();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(shown);
        toSecond = !toSecond;
    }
    if (ui.controller()->screenStack().size() > 2)
        state.SkipWithError("the stack grew: showing the screen below did not go back");
    second.uninstall();
    first.uninstall();
}

void frameSwap(benchmark::State& state)
{
    QWidget window;
    auto* layout = new QGridLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frames = new QWidget(&window);
    auto* stack = new QGridLayout(frames);
    QFrame* pair[2] = {new QFrame(frames), new QFrame(frames)};
    fill(pair[0], QStringLiteral("first"));
    fill(pair[1], QStringLiteral("second"));
    stack->addWidget(pair[0], 0, 0);
    stack->addWidget(pair[1], 0, 0);
    pair[1]->hide();
    auto* keys = new QWidget(&window);
    auto* keyLayout = new QVBoxLayout(keys);
    QLabel* labels[6];
    for (QLabel*& label : labels) {
        label = new QLabel(keys);
        keyLayout->addWidget(label);
    }
    layout->addWidget(frames, 0, 0);
    layout->addWidget(keys, 0, 1);
    window.resize(640, 480);
    window.show();
    QCoreApplication::processEvents();
    int shown = 0;
    for (auto _ : state) {
        pair[shown]->hide();
        shown = 1 - shown;
        pair[shown]->show();
        const QString name = shown ? QStringLiteral("second") : QStringLiteral("first");
        for (int i = 0; i < 6; ++i)
            labels[i]->setText(QStringLiteral("%1 %2").arg(name).arg(i + 1));
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(screenSwitch)->Unit(benchmark::kMicrosecond);
BENCHMARK(frameSwap)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A temporary TESSARY_ROOT and working folder, as in the tests.
    Corvane::Test::Environment environment;
    Tessary::TessaryApplication app(argc, argv);
    Corvane::Test::useFixedLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
