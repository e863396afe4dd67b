#pragma once
// Thread: GUI thread only, like the model that addresses them.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/TraceListModelNodes.h"

namespace Corvane {

class OtdrModel;
class Trace;

namespace OtdrModelInternal {

class CursorNode;
class MeasurementNode;

/// A node that an OtdrModel adds below a trace; knows its OTDR model.
class CORVANE_EXPORT ProxyNode : public TraceListModelInternal::Node
{
    Q_OBJECT

public:
    enum ProxyType : quint16 {
        CursorsRootNodeType = 1024,
        CursorNodeType = 1025,
        MeasurementsRootNodeType = 1026,
        MeasurementNodeType = 1027
    };

    ProxyNode(int row, ProxyType type, Node* parent, OtdrModel* proxyModel);
    OtdrModel* proxyModel() const { return m_proxyModel; }

private:
    OtdrModel* m_proxyModel;
};

/// Row 4 below a trace: two rows (A, B) of five cursor cells.
class CORVANE_EXPORT CursorsRootNode : public ProxyNode
{
    Q_OBJECT

public:
    CursorsRootNode(OtdrModel* model, TraceListModelInternal::TraceNode* traceNode);

    Node* child(int row, int column) const override;
    int rowCount() const override { return 2; }
    int columnCount() const override { return 5; }
    CursorNode* cursorNode() const { return m_cursorNode; }

public slots:
    void invalidateDistanceUnits();

private:
    CursorNode* m_cursorNode;
};

/**
 * The cursors A (row 0) and B (row 1) of one trace: a position in km and
 * four offsets relative to it (leading begin <= leading end <= 0 <=
 * lagging begin <= lagging end), kept inside the trace's range and in
 * order. Columns: 0 position, 1 leading begin, 2 leading end, 3 lagging
 * begin, 4 lagging end.
 */
class CORVANE_EXPORT CursorNode : public ProxyNode
{
    Q_OBJECT

public:
    enum Roles { RawDataRole = 32, AbsoluteLocationRole = 33, AbsoluteEditRole = 34 };

    struct CursorMarkers
    {
        float position = 0;
        float leadingBegin = 0;
        float leadingEnd = 0;
        float laggingBegin = 0;
        float laggingEnd = 0;
        Qt::ItemFlags flags[5] = {};
    };

    explicit CursorNode(CursorsRootNode* parent);

    QVariant data(int row, int column, int role) const override;
    bool setData(int row, int column, const QVariant& value, int role) override;
    Qt::ItemFlags flags(int row, int column) const override;
    int rowCount() const override { return 0; }
    int columnCount() const override { return 0; }
    void setFlags(int row, int column, Qt::ItemFlags flags);

    Trace* trace() const;
    const CursorMarkers& markersA() const { return m_a; }
    const CursorMarkers& markersB() const { return m_b; }
    float minimumLocation() const { return m_minimum; }
    float maximumLocation() const { return m_maximum; }
    MeasurementNode* measurementNode() const { return m_measurementNode; }
    void setMeasurementNode(MeasurementNode* node) { m_measurementNode = node; }

public slots:
    void updateRange();

private:
    struct Range
    {
        int firstRow, firstColumn, lastRow, lastColumn;
    };
    CursorMarkers& markers(int row) { return row == 0 ? m_a : m_b; }
    const CursorMarkers& markers(int row) const { return row == 0 ? m_a : m_b; }
    float field(const CursorMarkers& m, int column) const;
    void setOffset(CursorMarkers& m, int column, float v, bool enforce, Range& changed);
    void setPositionA(float v, Range& changed);
    void setPositionB(float v, Range& changed);
    void readRange();
    void announce(const Range& changed);

    CursorMarkers m_a;
    CursorMarkers m_b;
    float m_minimum = 0;
    float m_maximum = 0;
    MeasurementNode* m_measurementNode = nullptr;
};

/// Row 5 below a trace: the six measurement rows.
class CORVANE_EXPORT MeasurementsRootNode : public ProxyNode
{
    Q_OBJECT

public:
    MeasurementsRootNode(OtdrModel* model, TraceListModelInternal::TraceNode* traceNode);

    Node* child(int row, int column) const override;
    int rowCount() const override { return 6; }
    int columnCount() const override { return 1; }
    MeasurementNode* measurementNode() const { return m_measurementNode; }

private:
    MeasurementNode* m_measurementNode;
};

/**
 * The measurements between the cursors of one trace, computed when read and
 * only when something they depend on changed: 0 distance, 1 two-point loss,
 * 2 four-point loss, 3 LSA loss, 4 average loss per distance unit,
 * 5 reflectance. A disabled row reads as nothing.
 */
class CORVANE_EXPORT MeasurementNode : public ProxyNode
{
    Q_OBJECT

public:
    enum Row { Distance = 0, TwoPoint = 1, FourPoint = 2, Lsa = 3, Average = 4, Reflectance = 5 };

    explicit MeasurementNode(MeasurementsRootNode* parent);

    QVariant data(int row, int column, int role) const override;
    Qt::ItemFlags flags(int row, int column) const override;
    int rowCount() const override { return 0; }
    int columnCount() const override { return 0; }
    void setFlags(int row, int column, Qt::ItemFlags flags);

    Trace* trace() const;
    CursorNode* cursorNode() const { return m_cursorNode; }
    void setCursorNode(CursorNode* node) { m_cursorNode = node; }
    int dirtyBits() const { return m_dirty; }
    int averageLossPrecision() const { return m_averageLossPrecision; }

    /// Marks what a cursor change in these columns makes stale.
    void updateFromCursorsChanged(int firstRow, int firstColumn, int lastRow, int lastColumn);

public slots:
    void onTraceDataChanged();
    void onDistanceUnitsChanged();

private:
    void markStale(int row);
    float value(int row) const;
    void recalculate(int row) const;
    void generateAverageLossPrecision();

    mutable float m_values[6];
    Qt::ItemFlags m_rowFlags[6];
    CursorNode* m_cursorNode = nullptr;
    mutable int m_dirty;
    int m_averageLossPrecision = 3;
};

} // namespace OtdrModelInternal
} // namespace Corvane
