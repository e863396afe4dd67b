#pragma once
// Thread: GUI thread of the test program.
//
// Wires navigators by hand (partitioner, graph, event filter, narrow finder
// at 0 and wide finder at 1), the way a navigator factory does, and gives
// the UI tests their fixed style, font and image folder.

#include "corvane/lib/core/navigator/NarrowFinder.h"
#include "corvane/lib/core/navigator/NavigationNode.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/core/navigator/NavigatorEventFilter.h"
#include "corvane/lib/core/navigator/NavigatorGraph.h"
#include "corvane/lib/core/navigator/NavigatorPartitioner.h"
#include "corvane/lib/core/navigator/WideFinder.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStyleFactory>
#include <QWidget>

namespace NavigatorTest {

/// Counts the grid rebuilds of its navigator.
class CountingPartitioner : public Corvane::NavigatorPartitioner
{
public:
    void partition(const QList<QWidget*>& widgets) override
    {
        ++count;
        NavigatorPartitioner::partition(widgets);
    }
    int count = 0;
};

/// Gives @p navigator its parts; the partitioner is returned for counting.
inline CountingPartitioner* wire(Corvane::Navigator* navigator, Corvane::NavigatorGraph* graph = nullptr)
{
    auto* partitioner = new CountingPartitioner;
    navigator->setPartitioner(partitioner);
    navigator->setGraph(graph ? graph : new Corvane::NavigatorGraph(navigator));
    navigator->setEventFilterProxy(new Corvane::NavigatorEventFilter(navigator));
    navigator->setFinders({new Corvane::NarrowFinder(navigator), new Corvane::WideFinder(navigator)});
    return partitioner;
}

/// Fusion and one fixed font, so that sizes and pixels do not depend on
/// the machine.
inline void useFixedLook()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

/// Saves a rendering of @p widget as test-images/<name>.png in the build
/// tree; returns false when it cannot be written.
inline bool saveImage(QWidget* widget, const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../test-images"));
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    return widget->grab().save(dir.filePath(name + QStringLiteral(".png")));
}

} // namespace NavigatorTest
