#pragma once
// Thread: a graph and its nodes live on one thread; frames propagate
// synchronously, depth first, on the thread that delivers them.

#include "corvane/CorvaneVideoExport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVideoFrame>

namespace Corvane {

class AbstractVideoGraph;
class VideoGraphNode;

/**
 * One directed edge between two nodes. Its ports are its positions in the
 * source's out-edge list and the sink's in-edge list. Deleting an edge takes
 * it out of both lists and renumbers the edges that followed it.
 */
class CORVANE_VIDEO_EXPORT VideoGraphEdge
{
public:
    ~VideoGraphEdge();
    VideoGraphEdge(const VideoGraphEdge&) = delete;
    VideoGraphEdge& operator=(const VideoGraphEdge&) = delete;

    int sourcePort() const { return m_sourcePort; }
    VideoGraphNode* source() const { return m_source; }
    int sinkPort() const { return m_sinkPort; }
    VideoGraphNode* sink() const { return m_sink; }

private:
    friend class AbstractVideoGraph;
    VideoGraphEdge(VideoGraphNode* source, VideoGraphNode* sink);

    int m_sourcePort = -1;
    VideoGraphNode* m_source;
    int m_sinkPort = -1;
    VideoGraphNode* m_sink;
};

/**
 * A node of a video graph: takes frames on numbered input ports (update())
 * and pushes its result to the nodes after it. A node owns its edges and
 * deletes them, in-edges first, when it goes; a node deleted while in a
 * graph also leaves the graph's node set.
 */
class CORVANE_VIDEO_EXPORT VideoGraphNode : public QObject
{
    Q_OBJECT

public:
    explicit VideoGraphNode(QObject* parent = nullptr);
    ~VideoGraphNode() override;

    /// The node's current frame; null in the base.
    virtual QVideoFrame frame() const;
    /// A frame arrives on input @p port; the base ignores it.
    virtual void update(int port, const QVideoFrame& frame);
    /// Forgets the current frame; the base does nothing.
    virtual void reset();
    virtual void onInEdgeAdded(VideoGraphNode* source);
    virtual void onOutEdgeAdded(VideoGraphNode* sink);

    const QList<VideoGraphEdge*>& inEdges() const { return m_inEdges; }
    const QList<VideoGraphEdge*>& outEdges() const { return m_outEdges; }
    /// The graph the node was inserted into; null before, or once it is gone.
    AbstractVideoGraph* graph() const;

    void propagateToSinks(const QVideoFrame& frame);
    void propagateToSink(int index, const QVideoFrame& frame);
    void flush();
    bool isSource(const VideoGraphNode* node) const;
    bool isSink(const VideoGraphNode* node) const;

private:
    friend class AbstractVideoGraph;
    friend class VideoGraphEdge;

    QList<VideoGraphEdge*> m_inEdges;
    QList<VideoGraphEdge*> m_outEdges;
    QPointer<AbstractVideoGraph> m_graph;
};

/// Base of the nodes that produce frames (a camera, a probe).
class CORVANE_VIDEO_EXPORT VideoSourceNode : public VideoGraphNode
{
    Q_OBJECT

public:
    using VideoGraphNode::VideoGraphNode;

    virtual bool isStarted() const = 0;

public slots:
    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    void started();
    void stopped();
};

} // namespace Corvane
