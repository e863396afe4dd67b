// The video graph: the filter's kernel on small synthetic frames, edges and
// their ports, the mux's index, capture and freeze, the overlay, the probe
// graph's fixed edges, and frames that cannot be processed.

#include "corvane/lib/video/VideoNodes.h"
#include "corvane/lib/video/VideoProbeGraph.h"

#include "TestMain.h"

#include <QAbstractVideoBuffer>
#include <QSignalSpy>

#include <memory>

using namespace Corvane;

namespace {

// Filling through QColor converts the colour to the image's own format, so the same call works for
// 32-bit and 24-bit images. The colour is made opaque.
QImage filled(int width, int height, QRgb colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(QColor::fromRgb(colour));
    return image;
}

// The picture of a frame as an RGB32 image (a deep copy).
QImage pictureOf(const QVideoFrame& frame)
{
    // Mapping changes the frame object, so it is done on a copy of the const argument. The copy
    // shares the same buffer and must be unmapped again.
    QVideoFrame copy(frame);
    if (!copy.map(QAbstractVideoBuffer::ReadOnly))
        return QImage();
    const QImage::Format format = QVideoFrame::imageFormatFromPixelFormat(copy.pixelFormat());
    const QImage image = QImage(copy.bits(), copy.width(), copy.height(), copy.bytesPerLine(), format)
                             .convertToFormat(QImage::Format_RGB32);
    copy.unmap();
    return image;
}

// A buffer that refuses to be mapped.
class UnmappableBuffer : public QAbstractVideoBuffer
{
public:
    UnmappableBuffer() : QAbstractVideoBuffer(NoHandle) {}
    MapMode mapMode() const override { return NotMapped; }
    // A null pointer is how a buffer reports that mapping failed, so QVideoFrame::map() returns
    // false for a frame built on it.
    uchar* map(MapMode, int*, int*) override { return nullptr; }
    void unmap() override {}
};

// Records what reaches it.
class SinkNode : public VideoGraphNode
{
public:
    QList<QVideoFrame> frames;
    QList<int> ports;
    // Both lists grow together, so entry i of each belongs to the same update. Nothing is passed
    // on, which makes this the end of a chain.
    void update(int port, const QVideoFrame& frame) override
    {
        ports << port;
        frames << frame;
    }
};

} // namespace

// Qt Test runs each private slot as a test, except init, cleanup and the _data slots. init and
// cleanup run around every data row too, so each row gets a new probe graph.
class TestVideoGraph : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VideoProbeGraph> m_graph;
    // What the probe graph's output showed, in order.
    QList<QVideoFrame> m_shown;

    // Pushes a frame through a single node into the recording sink.
    QVideoFrame through(VideoGraphNode* node, const QVideoFrame& frame)
    {
        AbstractVideoGraph graph;
        SinkNode sink;
        graph.insert(node, &sink);
        node->update(0, frame);
        // The node belongs to the caller and outlives the local sink. Detaching it here lets the
        // same node be pushed through again with a new graph and sink.
        graph.remove(node);
        // A null frame comes back when nothing reached the sink.
        return sink.frames.isEmpty() ? QVideoFrame() : sink.frames.last();
    }

private slots:
    void init()
    {
        m_graph.reset(new VideoProbeGraph);
        m_shown.clear();
        // The connection is made to this graph's own output node, so it has to be made again for
        // every new graph.
        connect(m_graph->output(), &VideoOutputNode::frameAvailable, this,
                [this](const QVideoFrame& frame) { m_shown << frame; });
    }
    void cleanup() { m_graph.reset(); }

    void filterKernel_data()
    {
        QTest::addColumn<QImage>("input");
        QTest::addColumn<QImage>("expected");

        const QImage grey = filled(9, 9, qRgb(100, 120, 140));
        // A single flat colour must come out as it went in, both inside the picture and along its
        // border.
        QTest::newRow("flat grey") << grey << grey;

        // The 24-bit case covers three-byte pixels and padded rows: nine pixels take 27 bytes, but
        // QImage aligns each row to 28. The expected image stays 32-bit because pictureOf()
        // converts to that.
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
            QImage dot = filled(9, 9, qRgb(0, 0, 0), format);
            dot.setPixel(4, 4, qRgb(255, 255, 255));
            QImage expected = filled(9, 9, qRgb(0, 0, 0));
            // The dot at (4, 4) reaches one and two pixels along its row and column, from (2, 4)
            // to (6, 4) and from (4, 2) to (4, 6). Those eight pixels become 65, while the dot
            // itself and the diagonal neighbours are expected black.
            for (int d : {-2, -1, 1, 2}) {
                expected.setPixel(4 + d, 4, qRgb(65, 65, 65));
                expected.setPixel(4, 4 + d, qRgb(65, 65, 65));
            }
            QTest::newRow(format == QImage::Format_RGB32 ? "white dot, 32-bit" : "white dot, 24-bit") << dot
                                                                                                     << expected;
        }
        // The border comes from the incoming frame.
        QImage edge = filled(9, 9, qRgb(0, 0, 0));
        edge.setPixel(0, 4, qRgb(255, 0, 0));
        QImage edgeExpected = filled(9, 9, qRgb(0, 0, 0));
        edgeExpected.setPixel(0, 4, qRgb(255, 0, 0));
        // The border is two pixels wide. The red pixel at (0, 4) is kept, and (1, 4) stays black
        // although it is only one step away. Column 2 is the first one filtered, and (3, 4) is
        // already out of reach.
        edgeExpected.setPixel(2, 4, qRgb(65, 0, 0));
        QTest::newRow("red on the border") << edge << edgeExpected;
    }

    void filterKernel()
    {
        QFETCH(QImage, input);
        QFETCH(QImage, expected);
        VideoFilterNode filter;
        // The filter starts disabled and would otherwise hand the frame on untouched.
        filter.setEnabled(true);
        const QImage output = pictureOf(through(&filter, QVideoFrame(input)));
        // Sizes are compared before the loop reads any pixel, which also catches the null image
        // pictureOf() returns when mapping fails.
        QCOMPARE(output.size(), expected.size());
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                QVERIFY2(qRed(output.pixel(x, y)) == qRed(expected.pixel(x, y))
                             && qGreen(output.pixel(x, y)) == qGreen(expected.pixel(x, y))
                             && qBlue(output.pixel(x, y)) == qBlue(expected.pixel(x, y)),
                         qPrintable(QStringLiteral("pixel %1,%2: %3").arg(x).arg(y).arg(output.pixel(x, y), 8, 16)));
            }
        }
    }

    void disabledNodesPassFramesUnchanged()
    {
        const QVideoFrame frame(filled(9, 9, qRgb(10, 20, 30)));
        VideoFilterNode filter;
        QVERIFY(!filter.isEnabled());
        // Comparing QVideoFrame objects asks whether they are the same shared frame, not whether
        // the pixels match, so a node that passed on an identical copy would fail here.
        QVERIFY(through(&filter, frame) == frame);
        VideoOverlayNode overlay;
        overlay.setOverlayImage(filled(4, 4, qRgb(255, 255, 255)));
        overlay.setEnabled(false);
        QVERIFY(through(&overlay, frame) == frame);
        overlay.setEnabled(true);
        const QImage drawn = pictureOf(through(&overlay, frame));
        QCOMPARE(drawn.pixel(0, 0), qRgb(255, 255, 255));
        // The 4 by 4 overlay is drawn unscaled from the top left corner, so (0, 0) is covered and
        // (8, 8) still shows the frame.
        QCOMPARE(drawn.pixel(8, 8), qRgb(10, 20, 30));
    }

    void unusableFramesPassUnchanged_data()
    {
        QTest::addColumn<QVideoFrame>("frame");
        // The 96 bytes are a full 8 by 8 plane plus two quarter-size planes of 16 bytes each.
        // QImage has no matching format for this layout.
        QTest::newRow("no image format") << QVideoFrame(8 * 8 * 3 / 2, QSize(8, 8), 8, QVideoFrame::Format_YUV420P);
        // The pixel format is one QImage can hold, so only the failed mapping makes this frame
        // unusable. The frame takes ownership of the buffer.
        QTest::newRow("cannot be mapped") << QVideoFrame(new UnmappableBuffer, QSize(9, 9), QVideoFrame::Format_RGB32);
        QTest::newRow("null") << QVideoFrame();
    }

    void unusableFramesPassUnchanged()
    {
        QFETCH(QVideoFrame, frame);
        VideoFilterNode filter;
        filter.setEnabled(true);
        QVERIFY(through(&filter, frame) == frame);
        VideoOverlayNode overlay;
        overlay.setOverlayImage(filled(4, 4, qRgb(255, 255, 255)));
        QVERIFY(through(&overlay, frame) == frame);
        VideoCaptureNode capture;
        QSignalSpy captured(&capture, SIGNAL(captured(QImage)));
        capture.capture();
        QVERIFY(through(&capture, frame) == frame);
        QCOMPARE(captured.count(), 0);
        // The capture still waits for a frame it can take.
        const QVideoFrame good(filled(9, 9, qRgb(1, 2, 3)));
        // The request made before the bad frame also survives being detached and inserted into a
        // second graph, so no new capture() call is needed.
        through(&capture, good);
        QCOMPARE(captured.count(), 1);
    }

    void oneEdgePerPairAndRenumbering()
    {
        AbstractVideoGraph graph;
        SinkNode source;
        SinkNode sink;
        SinkNode other;
        SinkNode feeder;
        graph.insert(&source, &sink);
        // Inserting the same pair again must not add a second edge.
        graph.insert(&source, &sink);
        QCOMPARE(source.outEdges().size(), 1);
        graph.insert(&source, &other);
        graph.insert(&feeder, &sink);
        // Ports count from zero on each side separately: the source port is the edge's place among
        // the source's outgoing edges, the sink port its place among the sink's incoming ones.
        QCOMPARE(source.outEdges().at(1)->sourcePort(), 1);
        QCOMPARE(sink.inEdges().at(1)->sinkPort(), 1);

        graph.remove(&source, &sink);
        QCOMPARE(source.outEdges().size(), 1);
        QCOMPARE(source.outEdges().at(0)->sink(), &other);
        // Removing the first edge closes the gap on both sides. The edge to other moves from
        // source port 1 to 0, and below, the feeder's edge moves from sink port 1 to 0.
        QCOMPARE(source.outEdges().at(0)->sourcePort(), 0);
        QCOMPARE(sink.inEdges().size(), 1);
        QCOMPARE(sink.inEdges().at(0)->source(), &feeder);
        QCOMPARE(sink.inEdges().at(0)->sinkPort(), 0);
        QVERIFY(!source.isSink(&sink));
        QVERIFY(source.isSink(&other));
        QVERIFY(other.isSource(&source));
        QCOMPARE(graph.nodes().size(), 4);
    }

    void deletedNodeLeavesTheGraph()
    {
        AbstractVideoGraph graph;
        SinkNode kept;
        auto* gone = new VideoInputNode;
        graph.insert(gone, &kept);
        QCOMPARE(graph.nodes().size(), 2);
        // The node is deleted without being removed first, so its destruction alone has to take it
        // and its edges out of the graph.
        delete gone;
        QCOMPARE(graph.nodes(), QList<VideoGraphNode*>{&kept});
        QVERIFY(kept.inEdges().isEmpty());
        graph.reset();
        graph.clear();
        // Neither reset() nor clear() empties the node list.
        QCOMPARE(graph.nodes().size(), 1);
    }

    void muxKeepsItsIndexValid()
    {
        VideoMuxNode* mux = m_graph->mux();
        QCOMPARE(mux->inEdges().size(), 2);
        QCOMPARE(mux->sourceIndex(), 0);
        QSignalSpy changed(mux, SIGNAL(sourceIndexChanged(int)));
        mux->setSourceIndex(1);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(changed.last().at(0).toInt(), 1);
        changed.clear();
        mux->setSourceIndex(5);
        QVERIFY(changed.count() >= 1);
        // An index past the end is clamped to the last input, so 5 becomes 1. The signal is sent
        // even though the index was already 1, and it carries the index in use, not the one asked
        // for.
        QCOMPARE(changed.last().at(0).toInt(), 1);
        changed.clear();
        mux->setSourceIndex(-3);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(changed.last().at(0).toInt(), 0);
        QCOMPARE(mux->sourceIndex(), 0);

        VideoMuxNode lonely;
        QSignalSpy alone(&lonely, SIGNAL(sourceIndexChanged(int)));
        lonely.setSourceIndex(0);
        // With no inputs there is no valid index, so even 0 turns into -1, and the signal reports
        // that.
        QCOMPARE(lonely.sourceIndex(), -1);
        QVERIFY(!lonely.frame().isValid());
        QCOMPARE(alone.last().at(0).toInt(), -1);
    }

    void captureAndFreezeHoldsThePicture()
    {
        VideoCaptureNode* capture = m_graph->capture();
        QSignalSpy captured(capture, SIGNAL(captured(QImage)));
        m_graph->selectCapturedVideo();
        // Cleared after the switch, so that the counts below cover only frames shown from here on.
        m_shown.clear();

        const QImage first = filled(9, 9, qRgb(200, 0, 0));
        capture->captureAndFreeze();
        // The node counts as frozen at once, yet the next frame is still let in to be captured,
        // and that one is then held.
        QVERIFY(capture->isFrozen());
        // The slot is called by name through the meta-object. Both sides live in the same thread,
        // so it runs directly and its effects can be checked on the next line.
        QMetaObject::invokeMethod(m_graph->input(), "acceptFrame", Q_ARG(QVideoFrame, QVideoFrame(first)));
        QCOMPARE(captured.count(), 1);
        QCOMPARE(captured.at(0).at(0).value<QImage>(), first);
        QVERIFY(capture->isCaptured());

        m_graph->input()->update(0, QVideoFrame(filled(9, 9, qRgb(0, 200, 0))));
        QCOMPARE(captured.count(), 1);
        // A frozen capture still sends something for each incoming frame: the green one makes the
        // output show a second frame, but with the held red picture.
        QCOMPARE(m_shown.size(), 2);
        QCOMPARE(pictureOf(m_shown.last()).pixel(4, 4), qRgb(200, 0, 0));

        capture->unfreeze();
        m_graph->input()->update(0, QVideoFrame(filled(9, 9, qRgb(0, 0, 200))));
        QCOMPARE(m_shown.size(), 3);
        QCOMPARE(pictureOf(m_shown.last()).pixel(4, 4), qRgb(0, 0, 200));
        // Live video again: the input's frame shows at once.
        m_graph->selectLiveVideo();
        // No new frame was fed in. Switching the mux back sends the frame it already has from the
        // input.
        QCOMPARE(m_shown.size(), 4);
        QCOMPARE(pictureOf(m_shown.last()).pixel(4, 4), qRgb(0, 0, 200));

        m_graph->resetCapturedVideo();
        QVERIFY(!capture->isCaptured());
        QVERIFY(!m_graph->overlay()->frame().isValid());
    }

    void liveFramesReachTheOutput()
    {
        QSignalSpy available(m_graph->output(), SIGNAL(frameAvailable(QVideoFrame)));
        const QVideoFrame frame(filled(9, 9, qRgb(5, 6, 7)));
        m_graph->input()->update(0, frame);
        // The frame reaches the mux twice, straight from the input and by way of capture and
        // overlay. Only the selected input is passed on, so the output sees it once.
        QCOMPARE(available.count(), 1);
        QCOMPARE(m_shown.size(), 1);
        QVERIFY(m_shown.last() == frame);
        QVERIFY(m_graph->mux()->frame() == frame);
    }

    void probeGraphEdges()
    {
        const VideoProbeGraph graph;
        QVERIFY(graph.filter()->inEdges().isEmpty());
        QVERIFY(graph.filter()->outEdges().isEmpty());
        // The filter is a child object of the graph, so findChild() finds it, but it is not wired
        // in and frames do not pass through it.
        QVERIFY(!graph.nodes().contains(graph.filter()));
        QCOMPARE(graph.findChild<VideoFilterNode*>(QStringLiteral("filter")), graph.filter());
        for (const char* name : {"capture", "overlay", "mux", "output"})
            QVERIFY(graph.findChild<VideoGraphNode*>(QLatin1String(name)));
        QCOMPARE(graph.input()->objectName(), QString());

        const QList<VideoGraphEdge*>& in = graph.mux()->inEdges();
        QCOMPARE(in.size(), 2);
        // The order of these edges gives the mux index its meaning: 0 is the live input and 1 the
        // captured picture with its overlay.
        QCOMPARE(in.at(0)->source(), graph.input());
        QCOMPARE(in.at(1)->source(), graph.overlay());
        QCOMPARE(graph.input()->outEdges().at(1)->sink(), graph.capture());
        QCOMPARE(graph.capture()->outEdges().at(0)->sink(), graph.overlay());
        QCOMPARE(graph.mux()->outEdges().at(0)->sink(), graph.output());
        // The five are input, capture, overlay, mux and output.
        QCOMPARE(graph.nodes().size(), 5);
    }
};

// The moc include after this is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
CORVANE_TEST_MAIN(TestVideoGraph)
#include "tst_videograph.moc"
