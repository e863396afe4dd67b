#include "corvane/lib/video/VideoGraphNode.h"

#include "corvane/lib/video/AbstractVideoGraph.h"

namespace Corvane {

// --- Edge ----------------------------------------------------------------

VideoGraphEdge::VideoGraphEdge(VideoGraphNode* source, VideoGraphNode* sink)
    : m_source(source)
    , m_sink(sink)
{
}

namespace {
// Takes the edge out of the list and moves the later ports down by one.
template<class Port>
void unlink(QList<VideoGraphEdge*>& edges, VideoGraphEdge* edge, Port port)
{
    const int index = edges.indexOf(edge);
    if (index < 0)
        return;
    edges.removeAt(index);
    for (int i = index; i < edges.size(); ++i)
        port(edges.at(i)) = i;
}
} // namespace

VideoGraphEdge::~VideoGraphEdge()
{
    unlink(m_source->m_outEdges, this, [](VideoGraphEdge* e) -> int& { return e->m_sourcePort; });
    unlink(m_sink->m_inEdges, this, [](VideoGraphEdge* e) -> int& { return e->m_sinkPort; });
}

// --- Node ----------------------------------------------------------------

VideoGraphNode::VideoGraphNode(QObject* parent)
    : QObject(parent)
{
}

VideoGraphNode::~VideoGraphNode()
{
    while (!m_inEdges.isEmpty())
        delete m_inEdges.last();
    while (!m_outEdges.isEmpty())
        delete m_outEdges.last();
    if (m_graph)
        m_graph->forget(this);
}

AbstractVideoGraph* VideoGraphNode::graph() const
{
    return m_graph.data();
}

QVideoFrame VideoGraphNode::frame() const
{
    return QVideoFrame();
}

void VideoGraphNode::update(int, const QVideoFrame&) {}
void VideoGraphNode::reset() {}
void VideoGraphNode::onInEdgeAdded(VideoGraphNode*) {}
void VideoGraphNode::onOutEdgeAdded(VideoGraphNode*) {}

void VideoGraphNode::propagateToSinks(const QVideoFrame& frame)
{
    // A sink may change the graph while the frame travels; walk a copy.
    const QList<VideoGraphEdge*> edges = m_outEdges;
    for (VideoGraphEdge* edge : edges) {
        if (m_outEdges.contains(edge))
            edge->sink()->update(edge->sinkPort(), frame);
    }
}

void VideoGraphNode::propagateToSink(int index, const QVideoFrame& frame)
{
    if (index < 0 || index >= m_outEdges.size())
        return;
    VideoGraphEdge* edge = m_outEdges.at(index);
    edge->sink()->update(edge->sinkPort(), frame);
}

void VideoGraphNode::flush()
{
    propagateToSinks(frame());
}

bool VideoGraphNode::isSource(const VideoGraphNode* node) const
{
    for (const VideoGraphEdge* edge : m_inEdges) {
        if (edge->source() == node)
            return true;
    }
    return false;
}

bool VideoGraphNode::isSink(const VideoGraphNode* node) const
{
    for (const VideoGraphEdge* edge : m_outEdges) {
        if (edge->sink() == node)
            return true;
    }
    return false;
}

// --- Graph ---------------------------------------------------------------

AbstractVideoGraph::AbstractVideoGraph(QObject* parent)
    : QObject(parent)
{
}

AbstractVideoGraph::~AbstractVideoGraph() = default;

void AbstractVideoGraph::insert(VideoGraphNode* source, VideoGraphNode* sink)
{
    if (!source || !sink || source->isSink(sink))
        return;
    m_nodes.insert(source);
    m_nodes.insert(sink);
    source->m_graph = this;
    sink->m_graph = this;
    auto* edge = new VideoGraphEdge(source, sink);
    edge->m_sourcePort = source->m_outEdges.size();
    edge->m_sinkPort = sink->m_inEdges.size();
    source->m_outEdges.append(edge);
    sink->m_inEdges.append(edge);
    sink->onInEdgeAdded(source);
    source->onOutEdgeAdded(sink);
}

void AbstractVideoGraph::remove(VideoGraphNode* source, VideoGraphNode* sink)
{
    if (!source || !sink)
        return;
    for (VideoGraphEdge* edge : qAsConst(source->m_outEdges)) {
        if (edge->sink() == sink) {
            delete edge;
            return;
        }
    }
}

void AbstractVideoGraph::removeSources(VideoGraphNode* node)
{
    if (!node)
        return;
    while (!node->m_inEdges.isEmpty())
        delete node->m_inEdges.last();
}

void AbstractVideoGraph::removeSinks(VideoGraphNode* node)
{
    if (!node)
        return;
    while (!node->m_outEdges.isEmpty())
        delete node->m_outEdges.last();
}

void AbstractVideoGraph::remove(VideoGraphNode* node)
{
    removeSources(node);
    removeSinks(node);
}

QList<VideoGraphNode*> AbstractVideoGraph::nodes() const
{
    return m_nodes.values();
}

void AbstractVideoGraph::reset()
{
    const QList<VideoGraphNode*> all = nodes();
    for (VideoGraphNode* node : all) {
        if (m_nodes.contains(node))
            node->reset();
    }
}

void AbstractVideoGraph::clear()
{
    const QList<VideoGraphNode*> all = nodes();
    for (VideoGraphNode* node : all) {
        if (m_nodes.contains(node))
            remove(node);
    }
}

void AbstractVideoGraph::forget(VideoGraphNode* node)
{
    m_nodes.remove(node);
}

} // namespace Corvane
