// Restyling custom-drawn items through style-sheet adapters against Qt's own
// restyling of plain widgets, in one run under one application style sheet.
//
// The trace view restyles dozens of items whenever the current trace
// changes: repolish() of 200 adapters, each taking a pen and a font, should
// cost at most twice an unpolish and polish of 200 widgets whose rules (of
// the same number and size) set a colour and an integer.

#include "StyledItems.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStyle>

#include <memory>
#include <vector>

namespace {

const int itemCount = 200;

class PlainWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor)
    Q_PROPERTY(int lineWidth READ lineWidth WRITE setLineWidth)
public:
    using QWidget::QWidget;
    QColor lineColor() const { return m_color; }
    void setLineColor(const QColor& color) { m_color = color; }
    int lineWidth() const { return m_width; }
    void setLineWidth(int width) { m_width = width; }

private:
    QColor m_color;
    int m_width = 0;
};

const char* const sheet =
    "LineAdapter { qproperty-linePen: pen(2px, red, dashed); qproperty-textFont: font(bold, 12pt, Courier); }"
    "LineAdapter[current=\"true\"] { qproperty-linePen: pen(3px, blue, solid); qproperty-textFont: font(italic, 10pt, Courier); }"
    "PlainWidget { qproperty-lineColor: red; qproperty-lineWidth: 2; }"
    "PlainWidget[current=\"true\"] { qproperty-lineColor: blue; qproperty-lineWidth: 3; }";

void adapterRepolish(benchmark::State& state)
{
    QWidget host;
    std::vector<std::unique_ptr<StyledLine>> items;
    std::vector<LineAdapter*> adapters;
    for (int i = 0; i < itemCount; ++i) {
        items.push_back(std::make_unique<StyledLine>());
        adapters.push_back(new LineAdapter(&host));
        adapters.back()->setObject(items.back().get());
    }
    bool current = false;
    for (auto _ : state) {
        current = !current;
        for (LineAdapter* adapter : adapters) {
            adapter->setProperty("current", current);
            adapter->repolish();
        }
    }
    if (items.front()->pen().widthF() != (current ? 3.0 : 2.0))
        state.SkipWithError("the adapters did not restyle their items");
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(adapterRepolish)->Unit(benchmark::kMillisecond);

void widgetRepolish(benchmark::State& state)
{
    QWidget host;
    std::vector<PlainWidget*> widgets;
    for (int i = 0; i < itemCount; ++i) {
        widgets.push_back(new PlainWidget(&host));
        widgets.back()->ensurePolished();
    }
    bool current = false;
    for (auto _ : state) {
        current = !current;
        for (PlainWidget* widget : widgets) {
            widget->setProperty("current", current);
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
    }
    if (widgets.front()->lineWidth() != (current ? 3 : 2))
        state.SkipWithError("the widgets were not restyled");
    state.SetItemsProcessed(state.iterations() * itemCount);
}
BENCHMARK(widgetRepolish)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setStyleSheet(QLatin1String(sheet));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#include "bench_stylesheetadapter.moc"
