#pragma once
// Thread: GUI thread only, like the model that holds the nodes.

#include "corvane/CorvaneExport.h"

#include <QList>
#include <QMetaProperty>
#include <QObject>
#include <QPainterPath>
#include <QVariant>

namespace Corvane {

class EventTable;
class LinkInformation;
class Trace;
class TraceEvent;
class TraceHeader;
class TraceListModel;

/**
 * The nodes behind the rows of TraceListModel. A model index carries its
 * node as internal pointer; the node answers for the index's row and column
 * (all sample rows of a trace share one node). A node's parent node is its
 * QObject parent, so destroying a node destroys everything below it.
 *
 * Models of other subsystems that hang rows of their own below a trace
 * derive their nodes from Node and give them types from 1024 up.
 */
namespace TraceListModelInternal {

class CORVANE_EXPORT Node : public QObject
{
    Q_OBJECT

public:
    enum Type : quint16 {
        RootNodeType = 0,
        TraceNodeType = 1,
        DataRootNodeType = 2,
        DataNodeType = 3,
        HeaderRootNodeType = 4,
        WavelengthHeaderNodeType = 5,
        PulseWidthHeaderNodeType = 6,
        RangeHeaderNodeType = 7,
        ResolutionHeaderNodeType = 8,
        DurationHeaderNodeType = 9,
        IorHeaderNodeType = 10,
        BackscatterHeaderNodeType = 11,
        FiberTypeHeaderNodeType = 12,
        LaunchOffsetHeaderNodeType = 13,
        AcquisitionOffsetHeaderNodeType = 14,
        HelixFactorHeaderNodeType = 15,
        HeaderNodeType = 16,
        EventTableRootNodeType = 17,
        EventTableNodeType = 18,
        LinkInformationRootNodeType = 19,
        LinkDistanceNodeType = 20,
        LinkLossNodeType = 21,
        LinkOrlNodeType = 22,
        LinkInformationNodeType = 23,
        UserNodeType = 1024
    };

    Node(int row, Type type, Node* parent);
    ~Node() override;

    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    Type type() const { return m_type; }
    Node* parentNode() const;

    virtual Node* child(int row, int column) const;
    virtual QVariant data(int row, int column, int role) const;
    virtual bool setData(int row, int column, const QVariant& value, int role);
    virtual Qt::ItemFlags flags(int row, int column) const;
    virtual int rowCount() const;
    virtual int columnCount() const;
    virtual TraceListModel* model() const;

    static QModelIndex createIndex(int row, int column, Node* node, TraceListModel* model);

    /// A value in the model's distance units, in km.
    float toKilometers(float value) const;
    /// A value in km, in the model's distance units.
    float fromKilometers(float value) const;
    /// A value in km written in the model's distance units with the unit name.
    QString distanceToString(float km, int precision = -1, char format = 0) const;

private:
    int m_row;
    Type m_type;
};

class TraceNode;

class CORVANE_EXPORT RootNode : public Node
{
    Q_OBJECT

public:
    explicit RootNode(TraceListModel* model);
    ~RootNode() override;

    Node* child(int row, int column) const override;
    Qt::ItemFlags flags(int row, int column) const override;
    int rowCount() const override;
    TraceListModel* model() const override { return m_model; }

    const QList<TraceNode*>& traceNodes() const { return m_traces; }
    TraceNode* nodeOf(const Trace* trace) const;
    void insertTrace(int row, Trace* trace);
    /// Takes the node out of the list and destroys it (with its trace unless
    /// the trace was handed back first).
    void removeTrace(int row);

private:
    void renumber(int from);

    TraceListModel* m_model;
    QList<TraceNode*> m_traces;
};

class CORVANE_EXPORT DataNode : public Node
{
    Q_OBJECT

public:
    explicit DataNode(Node* parent);

    /// Serves every sample row; @p row is the sample index. A row beyond the
    /// trace's current samples has no data.
    QVariant data(int row, int column, int role) const override;
    int rowCount() const override { return 0; }
    int columnCount() const override { return 0; }
    Trace* trace() const;
};

class CORVANE_EXPORT DataRootNode : public Node
{
    Q_OBJECT

public:
    explicit DataRootNode(TraceNode* parent);
    ~DataRootNode() override;

    Node* child(int row, int column) const override;
    QVariant data(int row, int column, int role) const override;
    /// The sample rows announced to the views; it follows the trace's sample
    /// count through row insertions and removals.
    int rowCount() const override { return m_rowCount; }
    int columnCount() const override { return 2; }
    Trace* trace() const;
    QPainterPath buildCurve() const;
    /// Called by the model between the begin and end of a row announcement.
    void setRowCount(int count) { m_rowCount = count; }
    /// Connects to the trace; called by the trace node once its trace is set.
    void attach(Trace* trace);

public slots:
    void invalidateDistanceUnits();
    void handleDataAboutToChange();
    void handleDataChanged();
    void handleDistanceTransformationChanged();

private:
    DataNode m_dataNode;
    mutable QPainterPath m_curve;
    mutable bool m_curveValid = false;
    int m_rowCount = 0;
};

/**
 * A row that shows one property of an object of its trace (the header, the
 * link information): the property's value in the display and edit roles,
 * the trace in the trace role, editable where the property is writable, and
 * announced through the model whenever the property's notify signal comes.
 */
class CORVANE_EXPORT PropertyNode : public Node
{
    Q_OBJECT

public:
    QVariant data(int row, int column, int role) const override;
    bool setData(int row, int column, const QVariant& value, int role) override;
    Qt::ItemFlags flags(int row, int column) const override;
    int rowCount() const override { return 0; }
    int columnCount() const override { return 0; }
    Trace* trace() const;
    const QMetaProperty& property() const { return m_property; }

public slots:
    void onPropertyChanged();

protected:
    /// The model's entry point that announces a change of this row.
    using Announce = void (TraceListModel::*)(int row, int column, Node* node);

    PropertyNode(QObject* object, const QMetaProperty& property, Type type, Announce announce, Node* parent);
    QObject* object() const { return m_object; }
    /// The object of a living trace, null while the trace is being destroyed.
    QObject* liveObject() const;
    /// The edited value as a float; false when it is no number.
    static bool toNumber(const QVariant& value, float* number);

private:
    QObject* m_object;
    QMetaProperty m_property;
    Announce m_announce;
};

class CORVANE_EXPORT HeaderNode : public PropertyNode
{
    Q_OBJECT

public:
    HeaderNode(TraceHeader* header, const QMetaProperty& property, Type type, Node* parent);

    TraceHeader* header() const;

protected:
    /// The header of a living trace, null while the trace is being destroyed.
    TraceHeader* liveHeader() const;
};

class CORVANE_EXPORT WavelengthHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    WavelengthHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
};

class CORVANE_EXPORT PulseWidthHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    PulseWidthHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
};

class CORVANE_EXPORT RangeHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    RangeHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
};

class CORVANE_EXPORT ResolutionHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    ResolutionHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
};

class CORVANE_EXPORT DurationHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    DurationHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
};

class CORVANE_EXPORT IorHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    IorHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
    bool setData(int row, int column, const QVariant& value, int role) override;
};

class CORVANE_EXPORT BackscatterHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    BackscatterHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
    bool setData(int row, int column, const QVariant& value, int role) override;
};

class CORVANE_EXPORT FiberTypeHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    FiberTypeHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
};

class CORVANE_EXPORT LaunchOffsetHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    LaunchOffsetHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
    bool setData(int row, int column, const QVariant& value, int role) override;
};

class CORVANE_EXPORT AcquisitionOffsetHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    AcquisitionOffsetHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
};

class CORVANE_EXPORT HelixFactorHeaderNode : public HeaderNode
{
    Q_OBJECT
public:
    HelixFactorHeaderNode(TraceHeader* header, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
    bool setData(int row, int column, const QVariant& value, int role) override;
};

class CORVANE_EXPORT HeaderRootNode : public Node
{
    Q_OBJECT

public:
    explicit HeaderRootNode(TraceNode* parent);
    ~HeaderRootNode() override;

    Node* child(int row, int column) const override;
    QVariant data(int row, int column, int role) const override;
    int rowCount() const override { return m_headerNodes.size(); }
    static int rowOf(const char* name);
    Trace* trace() const;
    /// Builds one row per header property; called once the trace is set.
    void attach(Trace* trace);

private:
    QList<HeaderNode*> m_headerNodes;
};

class EventTableNode;

class CORVANE_EXPORT EventTableRootNode : public Node
{
    Q_OBJECT

public:
    explicit EventTableRootNode(TraceNode* parent);
    ~EventTableRootNode() override;

    Node* child(int row, int column) const override;
    QVariant data(int row, int column, int role) const override;
    int rowCount() const override { return m_eventNodes.size(); }
    int columnCount() const override { return 16; }
    Trace* trace() const;
    EventTable* eventTable() const { return m_eventTable; }
    EventTableNode* eventNode(int row) const { return m_eventNodes.value(row, nullptr); }
    /// Lets every event row re-evaluate its compliance, in row order.
    void updateQualificationNodes();
    /// Connects to the event table and builds the event rows.
    void attach(Trace* trace);

public slots:
    void eventAboutToBeInserted(int i, Corvane::TraceEvent* event);
    void eventInserted(int i, Corvane::TraceEvent* event);
    void eventAboutToBeRemoved(int i, Corvane::TraceEvent* event);
    void eventRemoved(int i, Corvane::TraceEvent* event);
    void eventMoved(int before, int after, Corvane::TraceEvent* event);
    void aboutToClear();
    void cleared();

private:
    void renumber(int from);

    EventTable* m_eventTable = nullptr;
    QList<EventTableNode*> m_eventNodes;
    bool m_clearing = false;
};

class CORVANE_EXPORT EventTableNode : public Node
{
    Q_OBJECT

public:
    enum Column {
        TypeColumn = 0,
        QualificationColumn,
        LocationColumn,
        LossColumn,
        ReflectanceColumn,
        CummulativeLossColumn,
        LeadingSpacingColumn,
        CommentColumn,
        ReflectanceLocationColumn,
        LeadingStartColumn,
        LeadingEndColumn,
        LaggingStartColumn,
        LaggingEndColumn,
        PlacementColumn,
        CauseColumn,
        AnomaliesColumn,
        ColumnCount
    };

    EventTableNode(int row, TraceEvent* event, EventTableRootNode* parent);
    ~EventTableNode() override;

    Node* child(int row, int column) const override { return nullptr; }
    QVariant data(int row, int column, int role) const override;
    bool setData(int row, int column, const QVariant& value, int role) override;
    int rowCount() const override { return 0; }
    int columnCount() const override { return 0; }

    Trace* trace() const;
    EventTable* eventTable() const;
    TraceEvent* traceEvent() const { return m_event; }
    bool hasPrevious() const;
    bool hasNext() const;
    EventTableNode* previousSibling() const;
    EventTableNode* nextSibling() const;
    float cummulativeLoss() const { return m_cumulativeLoss; }
    float leadingSpacing() const { return m_leadingSpacing; }
    bool isCompliant() const { return m_compliant; }
    float calculateCummulativeLoss() const;
    float calculateLeadingSpacing() const;
    bool calculateCompliant() const;

    QVariant typeData(int role) const;
    QVariant qualificationData(int role) const;
    QVariant locationData(int role) const;
    QVariant lossData(int role) const;
    QVariant reflectanceData(int role) const;
    QVariant cummulativeLossData(int role) const;
    QVariant leadingSpacingData(int role) const;
    QVariant commentData(int role) const;
    QVariant reflectanceLocationData(int role) const;
    QVariant leadingStartData(int role) const;
    QVariant leadingEndData(int role) const;
    QVariant laggingStartData(int role) const;
    QVariant laggingEndData(int role) const;
    QVariant placementData(int role) const;
    QVariant causeData(int role) const;
    QVariant anomaliesData(int role) const;

    bool setTypeData(const QVariant& value, int role);
    bool setQualificationData(const QVariant& value, int role);
    bool setLocationData(const QVariant& value, int role);
    bool setLossData(const QVariant& value, int role);
    bool setReflectanceData(const QVariant& value, int role);
    bool setCummulativeLossData(const QVariant& value, int role);
    bool setLeadingSpacingData(const QVariant& value, int role);
    bool setReflectanceLocationData(const QVariant& value, int role);
    bool setLeadingStartData(const QVariant& value, int role);
    bool setLeadingEndData(const QVariant& value, int role);
    bool setLaggingStartData(const QVariant& value, int role);
    bool setLaggingEndData(const QVariant& value, int role);
    bool setPlacementData(const QVariant& value, int role);
    bool setCauseData(const QVariant& value, int role);
    bool setAnomaliesData(const QVariant& value, int role);

public slots:
    void updateCummulativeLoss();
    void updateLeadingSpacing();
    void updateCompliant();
    void typeChanged();
    void locationChanged();
    void leadingSpanChanged();
    void laggingSpanChanged();
    void lossChanged();
    void reflectanceChanged();
    void reflectanceLocationChanged();
    void placementChanged();
    void causeChanged();
    void anomaliesChanged();
    void cummulativeLossChanged();
    void commentChanged();
    void leadingSpacingChanged();
    void qualificationChanged();

private:
    void announce(int column);
    QVariant distanceData(float km, int role) const;

    TraceEvent* m_event;
    float m_cumulativeLoss;
    float m_leadingSpacing;
    bool m_compliant = true;
};

class CORVANE_EXPORT LinkInformationNode : public PropertyNode
{
    Q_OBJECT

public:
    LinkInformationNode(LinkInformation* linkInformation, const QMetaProperty& property, Type type, Node* parent);

    LinkInformation* linkInformation() const;

protected:
    LinkInformation* liveLinkInformation() const;
};

class CORVANE_EXPORT LinkDistanceNode : public LinkInformationNode
{
    Q_OBJECT
public:
    LinkDistanceNode(LinkInformation* linkInformation, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
};

class CORVANE_EXPORT LinkLossNode : public LinkInformationNode
{
    Q_OBJECT
public:
    LinkLossNode(LinkInformation* linkInformation, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
};

class CORVANE_EXPORT LinkOrlNode : public LinkInformationNode
{
    Q_OBJECT
public:
    LinkOrlNode(LinkInformation* linkInformation, const QMetaProperty& property, Node* parent);
    QVariant data(int row, int column, int role) const override;
};

class CORVANE_EXPORT LinkInformationRootNode : public Node
{
    Q_OBJECT

public:
    explicit LinkInformationRootNode(TraceNode* parent);
    ~LinkInformationRootNode() override;

    Node* child(int row, int column) const override;
    QVariant data(int row, int column, int role) const override;
    int rowCount() const override { return m_linkNodes.size(); }
    static int rowOf(const char* name);
    Trace* trace() const;
    void attach(Trace* trace);

private:
    QList<LinkInformationNode*> m_linkNodes;
};

class CORVANE_EXPORT TraceNode : public Node
{
    Q_OBJECT

public:
    TraceNode(int row, Trace* trace, RootNode* parent);
    ~TraceNode() override;

    Node* child(int row, int column) const override;
    QVariant data(int row, int column, int role) const override;
    int rowCount() const override { return 4; }
    /// The trace of this row; null once the trace is being destroyed.
    Trace* trace() const { return m_trace; }
    DataRootNode* dataRoot() { return &m_dataRoot; }
    HeaderRootNode* headerRoot() { return &m_headerRoot; }
    EventTableRootNode* eventTableRoot() { return &m_eventTableRoot; }
    LinkInformationRootNode* linkInformationRoot() { return &m_linkInformationRoot; }

public slots:
    void handleTraceDestroyed();

private:
    Trace* m_trace;
    DataRootNode m_dataRoot;
    HeaderRootNode m_headerRoot;
    EventTableRootNode m_eventTableRoot;
    LinkInformationRootNode m_linkInformationRoot;
};

} // namespace TraceListModelInternal
} // namespace Corvane
