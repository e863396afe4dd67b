#pragma once
// Thread: GUI thread only; the model takes no lock. Traces filled on another
// thread reach the model through queued signals.

#include "corvane/CorvaneExport.h"

#include <QAbstractItemModel>
#include <QMetaType>
#include <QPainterPath>
#include <QPointer>
#include <QString>

namespace Corvane {

class AbstractTraceEventIconProvider;
class EventQualifier;
class Trace;
class TraceEvent;
class TraceFileManager;

namespace TraceListModelInternal {
class Node;
class RootNode;
class TraceNode;
} // namespace TraceListModelInternal

/**
 * The open traces as a tree: one top-level row per trace; below each trace
 * four fixed rows, the samples (0, two columns: location and power), the
 * header properties (1), the events (2, sixteen columns) and the link
 * figures (3). Distances are shown and edited in distanceUnits().
 *
 * Ownership: the model owns the traces it holds (the trace's row node is its
 * QObject parent). removeAt(), remove() and clear() destroy traces; takeAt()
 * hands a trace back without a parent. A trace destroyed elsewhere loses its
 * row, announced as a row removal. Destroying the model destroys the traces
 * it still holds.
 *
 * Row arguments out of range are refused: at() answers null, removeAt() and
 * takeAt() do nothing, insert() clamps the row; each logs a "FAILED" line.
 */
class CORVANE_EXPORT TraceListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    /// Fixed numbers 33 to 38 (below Qt 5's Qt::UserRole, unused by Qt itself).
    enum Roles {
        CurveRole = 33,      ///< QPainterPath of (km, dB) points: trace rows and data roots
        TraceRole = 34,      ///< Corvane::Trace*: every row below the root
        WindowRole = 35,     ///< QRectF: trace rows
        FilePathRole = 36,   ///< QString: trace rows
        ModifiedRole = 37,   ///< bool: trace rows
        TraceEventRole = 38  ///< Corvane::TraceEvent*: every cell of an event row
    };

    explicit TraceListModel(QObject* parent = nullptr);
    ~TraceListModel() override;

    // List operations
    void insert(int row, Trace* trace);
    void prepend(Trace* trace);
    void append(Trace* trace);
    void removeAt(int row);
    bool remove(Trace* trace);
    Trace* takeAt(int row);
    Trace* takeFirst();
    Trace* takeLast();
    void clear();
    int size() const;
    bool isEmpty() const;
    bool contains(Trace* trace) const;
    int indexOf(Trace* trace) const;
    Trace* at(int row) const;
    Trace* at(const QModelIndex& index) const;
    Trace* value(int row, Trace* defaultValue = nullptr) const;
    Trace* value(const QModelIndex& index, Trace* defaultValue = nullptr) const;
    Trace* first() const;
    Trace* last() const;
    QModelIndex find(Trace* trace) const;

    // Index operations
    TraceListModelInternal::Node* nodeOf(const QModelIndex& index) const;
    bool isTraceIndex(const QModelIndex& index) const;
    bool isDataRoot(const QModelIndex& index) const;
    bool isDataIndex(const QModelIndex& index) const;
    bool isHeaderRoot(const QModelIndex& index) const;
    bool isHeaderPropertyIndex(const QModelIndex& index) const;
    bool isEventTableRoot(const QModelIndex& index) const;
    bool isEventIndex(const QModelIndex& index) const;
    bool isLinkInformationRoot(const QModelIndex& index) const;
    bool isLinkInformationIndex(const QModelIndex& index) const;
    QModelIndex traceRoot(const QModelIndex& index) const;
    QModelIndex dataRoot(const QModelIndex& index) const;
    QModelIndex headerRoot(const QModelIndex& index) const;
    QModelIndex eventTableRoot(const QModelIndex& index) const;
    QModelIndex linkInformationRoot(const QModelIndex& index) const;
    QModelIndex dataRoot(int row) const;
    QModelIndex headerRoot(int row) const;
    QModelIndex eventTableRoot(int row) const;
    QModelIndex linkInformationRoot(int row) const;
    static int headerRow(const char* name);
    static int linkInformationRow(const char* name);
    QModelIndex headerIndex(const char* name, const QModelIndex& headerRoot) const;
    QModelIndex linkInformationIndex(const char* name, const QModelIndex& linkRoot) const;
    TraceEvent* eventAt(const QModelIndex& index);
    QModelIndex makeIndex(int row, int column, TraceListModelInternal::Node* node) const;

    // Item model
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Settings
    QString distanceUnits() const { return m_distanceUnits; }
    void setDistanceUnits(const QString& units);
    AbstractTraceEventIconProvider* eventIconProvider() const;
    void setEventIconProvider(AbstractTraceEventIconProvider* provider);
    TraceFileManager* fileManager() const;
    void setFileManager(TraceFileManager* manager);
    EventQualifier* eventQualifier() const;
    void setEventQualifier(EventQualifier* qualifier);

    // Change entry points of the nodes
    void handleTraceHeaderChanged(int row, int column, TraceListModelInternal::Node* node);
    void handleTraceEventChanged(int row, int column, TraceListModelInternal::Node* node);
    void handleTraceLinkInformationChanged(int row, int column, TraceListModelInternal::Node* node);
    /**
     * The samples of the trace below @p dataRoot went from @p previousCount
     * to @p currentCount: announces the rows inserted or removed at the end,
     * then the common rows (both columns) and the data root as changed.
     */
    void handleTraceDataChanged(int previousCount, int currentCount, TraceListModelInternal::Node* dataRoot);
    /// Row announcements below a node, for nodes whose rows come and go.
    void beginInsertNodeRows(TraceListModelInternal::Node* parent, int first, int last);
    void endInsertNodeRows();
    void beginRemoveNodeRows(TraceListModelInternal::Node* parent, int first, int last);
    void endRemoveNodeRows();
    /// Announces and drops the row of a trace node whose trace is being
    /// destroyed elsewhere; the node is deleted.
    void handleTraceNodeOrphaned(TraceListModelInternal::TraceNode* node);

public slots:
    void onTraceFileChanged(Corvane::Trace* trace);
    void onEventIconProviderInvalidated();

private slots:
    // The qualifier's limits or switch changed: every event is judged again.
    void onEventQualifierChanged();

signals:
    void distanceUnitsChanged(const QString& currentUnits, const QString& previousUnits);

private:
    QModelIndex childRoot(const QModelIndex& index, int k) const;
    bool checkRow(int row, const char* operation) const;

    TraceListModelInternal::RootNode* m_root;
    QString m_distanceUnits;
    QPointer<AbstractTraceEventIconProvider> m_eventIconProvider;
    QPointer<TraceFileManager> m_fileManager;
    QPointer<EventQualifier> m_eventQualifier;
};

} // namespace Corvane

// The curve role carries a QPainterPath, registered as "QPainterPath".
Q_DECLARE_METATYPE(QPainterPath)
