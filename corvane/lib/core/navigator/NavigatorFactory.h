#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QList>

class QObject;
class QWidget;

namespace Corvane {

class Navigator;
class NavigatorEventFilter;
class NavigatorGraph;
class NavigatorPartitioner;
class NeighborFinder;

/**
 * Puts navigators together: a partitioner, a graph, an event filter and the
 * five neighbour finders (indices of Navigator::FinderIndex), then the
 * configuration, and only then the root widget, so that the first update
 * already runs with the final settings.
 *
 * Stateless. The navigator it returns owns its parts; the caller owns the
 * navigator unless it names a QObject parent. Subclasses change the graph
 * or the configuration by overriding the virtual steps.
 */
class CORVANE_EXPORT NavigatorFactory
{
public:
    NavigatorFactory() = default;

    /// A navigator with @p parent (may be null), built, with @p root as
    /// its root widget (null: the caller sets it later).
    Navigator* create(QWidget* root, QObject* parent) const;
    /// The same without a root widget.
    Navigator* create(QObject* parent) const;
    /// Gives @p navigator its partitioner, graph, event filter and finders,
    /// in that order, then configures it.
    void build(Navigator* navigator) const;

    virtual Navigator* construct() const;
    virtual NavigatorGraph* createGraph(Navigator* navigator) const;
    virtual NavigatorEventFilter* createEventFilter(Navigator* navigator) const;
    /// The finders in index order: narrow, wide, expanding perpendicular,
    /// expanding parallel, strip.
    virtual QList<NeighborFinder*> createFinders(Navigator* navigator) const;
    virtual NavigatorPartitioner* createPartitioner(Navigator* navigator) const;
    /// Wrapping edges, the narrow finder in every direction, no wheel
    /// modifier, back-tracking on, strict search preferred.
    virtual void configure(Navigator* navigator) const;

    virtual ~NavigatorFactory();

private:
    Q_DISABLE_COPY(NavigatorFactory)
};

} // namespace Corvane
