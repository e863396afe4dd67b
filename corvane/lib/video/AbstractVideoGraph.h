#pragma once
// Thread: the thread of its nodes.

#include "corvane/CorvaneVideoExport.h"

#include <QList>
#include <QObject>
#include <QSet>

namespace Corvane {

class VideoGraphNode;

/**
 * The set of nodes that edges join (not owned). A node deleted while in the
 * set leaves it, so reset() and clear() only reach live nodes.
 */
class CORVANE_VIDEO_EXPORT AbstractVideoGraph : public QObject
{
    Q_OBJECT

public:
    explicit AbstractVideoGraph(QObject* parent = nullptr);
    ~AbstractVideoGraph() override;

    /// One edge per ordered pair; nothing for a null node or an edge that
    /// exists. Both nodes join the graph.
    void insert(VideoGraphNode* source, VideoGraphNode* sink);
    /// Deletes the first edge from @p source to @p sink.
    void remove(VideoGraphNode* source, VideoGraphNode* sink);
    void removeSources(VideoGraphNode* node);
    void removeSinks(VideoGraphNode* node);
    /// Deletes every edge of the node; the node stays in the set.
    void remove(VideoGraphNode* node);
    QList<VideoGraphNode*> nodes() const;

public slots:
    /// reset() on every node.
    void reset();
    /// Deletes every edge.
    void clear();

private:
    friend class VideoGraphNode;
    void forget(VideoGraphNode* node);

    QSet<VideoGraphNode*> m_nodes;
};

} // namespace Corvane
