/*
 * Merges the traces of a source model with cursor and measurement rows of its own and presents the
 * result as one item tree. Source changes come in through the private map slots, while views read
 * through the item model overrides. The named accessors reduce to two lookups, one for a cursor
 * cell and one for a measurement row, so callers need no row or column numbers. Mode and lock
 * state lives here and is changed through slots, so views attached to the same model share it. The
 * nodes behind the added rows use the public service methods to build indexes and report changes.
 */
#pragma once
// Thread: GUI thread only; no locks.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/trace/TraceMeasurementMode.h"

#include <QAbstractProxyModel>
#include <QItemSelection>
#include <QList>
#include <QPointer>

namespace Corvane {

class Trace;
class TraceEvent;

namespace TraceListModelInternal {
class Node;
}

namespace OtdrModelInternal {
// Declared only, because the lists at the end of the class hold guarded pointers to them. Code
// that dereferences a node or uses it as a QObject needs the full definition.
class CursorsRootNode;
class MeasurementsRootNode;
} // namespace OtdrModelInternal

/**
 * The open traces as every OTDR view sees them: the trace list model's tree
 * unchanged, plus two rows under every trace, the cursors (row 4: cursors A
 * and B, five cells each) and the measurements between them (row 5: six
 * rows). Keeps the measurement mode and the two cursor locks that all views
 * share, and derives from them which cursor cells can be seen, selected and
 * moved and which measurements are shown.
 *
 * The model owns the nodes of its two rows per trace; they are QObject
 * children of the source's trace nodes, held through guarded pointers, and
 * deleted on the source's removal and reset announcements. A source that is
 * destroyed first leaves this model empty.
 */
class CORVANE_EXPORT OtdrModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    // Leaves the source unset, so traceListSource() returns null until a source is given.
    explicit OtdrModel(QObject* parent = nullptr);
    // Overload choice follows the static type of the argument: a TraceListModel pointer is taken
    // as the source, whereas any other QObject pointer selects the constructor above and becomes
    // the parent.
    explicit OtdrModel(TraceListModel* source, QObject* parent = nullptr);
    // The added nodes have the source's trace nodes as QObject parents, not this model, so
    // parentage alone does not delete them when the model goes before its source.
    ~OtdrModel() override;

    // Item model
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    // Declaring this overload hides QObject::parent() for callers holding an OtdrModel; they have
    // to write QObject::parent() explicitly to get the owning object.
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The count depends on the parent: a cursors root has five columns, one per cell of a cursor,
    // so a count taken for one parent must not be reused for another.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    /// Rows and columns both above zero (the proxy base would ask the source,
    /// which knows nothing of this model's own rows).
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void setSourceModel(QAbstractItemModel* sourceModel) override;
    // Rows 4 and 5 of a trace, and everything below them, have no counterpart in the source, so an
    // index there cannot make the round trip through the source and back.
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QItemSelection mapSelectionToSource(const QItemSelection& selection) const override;
    QItemSelection mapSelectionFromSource(const QItemSelection& selection) const override;

    // The source's list and tests
    TraceListModel* traceListSource() const { return m_source; }
    bool isEmpty() const;
    int size() const;
    bool contains(Trace* trace) const;
    int indexOf(Trace* trace) const;
    Trace* at(int row) const;
    Trace* at(const QModelIndex& index) const;
    Trace* value(int row, Trace* defaultValue = nullptr) const;
    Trace* value(const QModelIndex& index, Trace* defaultValue = nullptr) const;
    Trace* first() const;
    Trace* last() const;
    TraceEvent* eventAt(const QModelIndex& index) const;
    QModelIndex find(Trace* trace) const;
    QString distanceUnits() const;
    // Static, so the row for a name cannot depend on the loaded traces; headerIndex() also needs
    // the header root because an index belongs to one particular trace.
    static int headerRow(const char* name);
    static int linkInformationRow(const char* name);
    bool isTraceIndex(const QModelIndex& index) const;
    bool isDataRoot(const QModelIndex& index) const;
    bool isHeaderRoot(const QModelIndex& index) const;
    bool isEventTableRoot(const QModelIndex& index) const;
    bool isLinkInformationRoot(const QModelIndex& index) const;
    bool isEventIndex(const QModelIndex& index) const;
    bool isDataIndex(const QModelIndex& index) const;
    bool isHeaderPropertyIndex(const QModelIndex& index) const;
    bool isLinkInformationIndex(const QModelIndex& index) const;
    QModelIndex headerIndex(const char* name, const QModelIndex& headerRoot) const;
    QModelIndex linkInformationIndex(const char* name, const QModelIndex& linkRoot) const;

    // Navigation
    QModelIndex traceRoot(const QModelIndex& index) const;
    QModelIndex dataRoot(const QModelIndex& index) const;
    QModelIndex headerRoot(const QModelIndex& index) const;
    QModelIndex eventTableRoot(const QModelIndex& index) const;
    QModelIndex linkInformationRoot(const QModelIndex& index) const;
    QModelIndex cursorsRoot(const QModelIndex& index) const;
    QModelIndex measurementRoot(const QModelIndex& index) const;
    // The int overloads here and below count top-level trace rows. Each one makes the trace's
    // index in column 0 and hands it to the overload taking an index.
    QModelIndex dataRoot(int row) const { return dataRoot(index(row, 0)); }
    QModelIndex headerRoot(int row) const { return headerRoot(index(row, 0)); }
    QModelIndex eventTableRoot(int row) const { return eventTableRoot(index(row, 0)); }
    QModelIndex linkInformationRoot(int row) const { return linkInformationRoot(index(row, 0)); }
    QModelIndex cursorsRoot(int row) const { return cursorsRoot(index(row, 0)); }
    QModelIndex measurementRoot(int row) const { return measurementRoot(index(row, 0)); }

    // Cursor cells are addressed as row 0 for A and 1 for B, then column 0 for the position, 1 and
    // 2 for leading begin and end, 3 and 4 for lagging begin and end. The kind tests further down
    // rely on the same numbers, so a change of layout has to be made in both places.
    QModelIndex positionA(const QModelIndex& index) const { return cursorCell(index, 0, 0); }
    QModelIndex leadingBeginA(const QModelIndex& index) const { return cursorCell(index, 0, 1); }
    QModelIndex leadingEndA(const QModelIndex& index) const { return cursorCell(index, 0, 2); }
    QModelIndex laggingBeginA(const QModelIndex& index) const { return cursorCell(index, 0, 3); }
    QModelIndex laggingEndA(const QModelIndex& index) const { return cursorCell(index, 0, 4); }
    QModelIndex positionB(const QModelIndex& index) const { return cursorCell(index, 1, 0); }
    QModelIndex leadingBeginB(const QModelIndex& index) const { return cursorCell(index, 1, 1); }
    QModelIndex leadingEndB(const QModelIndex& index) const { return cursorCell(index, 1, 2); }
    QModelIndex laggingBeginB(const QModelIndex& index) const { return cursorCell(index, 1, 3); }
    QModelIndex laggingEndB(const QModelIndex& index) const { return cursorCell(index, 1, 4); }
    // For example, laggingEndB(2) builds index(2, 0) for the third trace and ends in
    // cursorCell(index, 1, 4).
    QModelIndex positionA(int row) const { return positionA(index(row, 0)); }
    QModelIndex leadingBeginA(int row) const { return leadingBeginA(index(row, 0)); }
    QModelIndex leadingEndA(int row) const { return leadingEndA(index(row, 0)); }
    QModelIndex laggingBeginA(int row) const { return laggingBeginA(index(row, 0)); }
    QModelIndex laggingEndA(int row) const { return laggingEndA(index(row, 0)); }
    QModelIndex positionB(int row) const { return positionB(index(row, 0)); }
    QModelIndex leadingBeginB(int row) const { return leadingBeginB(index(row, 0)); }
    QModelIndex leadingEndB(int row) const { return leadingEndB(index(row, 0)); }
    QModelIndex laggingBeginB(int row) const { return laggingBeginB(index(row, 0)); }
    QModelIndex laggingEndB(int row) const { return laggingEndB(index(row, 0)); }

    // Measurements are told apart by row alone, 0 to 5, in the order of these accessors;
    // reordering the rows under the measurement root means renumbering them here.
    QModelIndex distanceIndex(const QModelIndex& index) const { return measurementCell(index, 0); }
    QModelIndex twoPointLossIndex(const QModelIndex& index) const { return measurementCell(index, 1); }
    QModelIndex fourPointLossIndex(const QModelIndex& index) const { return measurementCell(index, 2); }
    QModelIndex lsaLossIndex(const QModelIndex& index) const { return measurementCell(index, 3); }
    QModelIndex averageLossIndex(const QModelIndex& index) const { return measurementCell(index, 4); }
    QModelIndex reflectanceIndex(const QModelIndex& index) const { return measurementCell(index, 5); }
    QModelIndex distanceIndex(int row) const { return distanceIndex(index(row, 0)); }
    QModelIndex twoPointLossIndex(int row) const { return twoPointLossIndex(index(row, 0)); }
    QModelIndex fourPointLossIndex(int row) const { return fourPointLossIndex(index(row, 0)); }
    QModelIndex lsaLossIndex(int row) const { return lsaLossIndex(index(row, 0)); }
    QModelIndex averageLossIndex(int row) const { return averageLossIndex(index(row, 0)); }
    QModelIndex reflectanceIndex(int row) const { return reflectanceIndex(index(row, 0)); }

    // Kinds
    bool isCursorsRoot(const QModelIndex& index) const;
    bool isCursorIndex(const QModelIndex& index) const;
    bool isMeasurementRoot(const QModelIndex& index) const;
    bool isMeasurementIndex(const QModelIndex& index) const;
    // The isCursorIndex() test has to come with the row or column test, since row 0 or column 0
    // also occurs under other parents. A cell at row 1, column 3 under a cursors root passes
    // isCursorBIndex(), isLaggingIndex() and isLaggingBeginIndex(), but not isLeadingIndex().
    bool isCursorAIndex(const QModelIndex& index) const { return isCursorIndex(index) && index.row() == 0; }
    bool isCursorBIndex(const QModelIndex& index) const { return isCursorIndex(index) && index.row() == 1; }
    bool isPositionIndex(const QModelIndex& index) const { return isCursorIndex(index) && index.column() == 0; }
    bool isLeadingIndex(const QModelIndex& index) const
    {
        return isCursorIndex(index) && (index.column() == 1 || index.column() == 2);
    }
    bool isLaggingIndex(const QModelIndex& index) const
    {
        return isCursorIndex(index) && (index.column() == 3 || index.column() == 4);
    }
    bool isLeadingBeginIndex(const QModelIndex& index) const { return isCursorIndex(index) && index.column() == 1; }
    bool isLeadingEndIndex(const QModelIndex& index) const { return isCursorIndex(index) && index.column() == 2; }
    bool isLaggingBeginIndex(const QModelIndex& index) const { return isCursorIndex(index) && index.column() == 3; }
    bool isLaggingEndIndex(const QModelIndex& index) const { return isCursorIndex(index) && index.column() == 4; }
    TraceListModelInternal::Node* nodeOf(const QModelIndex& index) const;

    // Flags of cursor cells and measurement rows
    void setCursorFlags(const QModelIndex& index, Qt::ItemFlags flags);
    void setCursorFlag(const QModelIndex& index, Qt::ItemFlag flag, bool on);
    // enableCursor() and disableCursor() come through here, so they differ from setCursorFlag()
    // only in fixing the flag to Qt::ItemIsEnabled.
    void setCursorEnabled(const QModelIndex& index, bool on) { setCursorFlag(index, Qt::ItemIsEnabled, on); }
    void enableCursor(const QModelIndex& index) { setCursorEnabled(index, true); }
    void disableCursor(const QModelIndex& index) { setCursorEnabled(index, false); }
    void setPositionFlags(const QModelIndex& cursorsRoot, Qt::ItemFlags flags);
    // Names the cursor by its root and row, 0 for A and 1 for B; the overload below takes an index
    // of the cursor instead.
    void setLsaFlags(const QModelIndex& cursorsRoot, int row, Qt::ItemFlags flags);
    void setLsaFlags(const QModelIndex& cursorIndex, Qt::ItemFlags flags);
    void setMeasurementFlags(const QModelIndex& index, Qt::ItemFlags flags);
    void setMeasurementFlag(const QModelIndex& index, Qt::ItemFlag flag, bool on);
    void setMeasurementEnabled(const QModelIndex& index, bool on)
    {
        setMeasurementFlag(index, Qt::ItemIsEnabled, on);
    }
    void enableMeasurement(const QModelIndex& index) { setMeasurementEnabled(index, true); }
    void disableMeasurement(const QModelIndex& index) { setMeasurementEnabled(index, false); }
    void enforceCursorFlagPolicy();
    // Takes both roots of a trace because the mode and locks decide the cursor cells and the
    // measurement rows together.
    void enforceCursorFlagPolicy(const QModelIndex& cursorsRoot, const QModelIndex& measurementsRoot);

    // Mode and locks
    TraceMeasurementMode measurementMode() const { return m_mode; }
    bool isPrimaryCursorsLocked() const { return m_primaryLocked; }
    bool isSecondaryCursorsLocked() const { return m_secondaryLocked; }

    // Services for the nodes
    QModelIndex createIndex(int row, int column, TraceListModelInternal::Node* node) const;
    // The nodes pass plain row and column numbers with their parent node, which leaves the making
    // of indexes to the model.
    void emitCursorDataChanged(int firstRow, int firstColumn, int lastRow, int lastColumn,
                               TraceListModelInternal::Node* parent);
    void emitMeasurementDataChanged(int firstRow, int firstColumn, int lastRow, int lastColumn,
                                    TraceListModelInternal::Node* parent);
    void emitFlagsChanged(int row, int column, TraceListModelInternal::Node* node, Qt::ItemFlags current,
                          Qt::ItemFlags previous);

public slots:
    // The type is written with its namespace here and in the signals because moc records the
    // signature as text, and string-based connections and queued metatype lookups compare that
    // text.
    void setMeasurementMode(Corvane::TraceMeasurementMode mode);
    void setPrimaryCursorsLocked(bool locked);
    // Goes through the setter rather than flipping the member, so a toggle has the same effects as
    // an explicit call with the opposite value.
    void togglePrimaryCursorsLocked() { setPrimaryCursorsLocked(!m_primaryLocked); }
    void setSecondaryCursorsLocked(bool locked);
    void toggleSecondaryCursorsLocked() { setSecondaryCursorsLocked(!m_secondaryLocked); }

signals:
    // Carries the new flags first and the old ones second; a receiver finds what changed with an
    // exclusive or. With 33 before (enabled and selectable) and 1 after, the result is 32,
    // Qt::ItemIsEnabled.
    void flagsChanged(const QModelIndex& index, Qt::ItemFlags current, Qt::ItemFlags previous);
    void measurementModeAboutToChange(Corvane::TraceMeasurementMode measurementMode);
    void measurementModeChanged(Corvane::TraceMeasurementMode measurementMode);
    void primaryCursorsLockChanged(bool locked);
    void secondaryCursorsLockChanged(bool locked);
    void distanceUnitsChanged(const QString& current, const QString& previous);

private slots:
    // The proxy base does not relay the source's structural and data signals, hence these slots.
    // Qt passes start and end inclusively, so 2 and 4 mean three rows. Each "about to"
    // announcement has to be matched by its completing one, or attached views and persistent
    // indexes go out of step.
    void mapRowsAboutToBeInserted(const QModelIndex& parent, int start, int end);
    void mapRowsInserted(const QModelIndex& parent, int start, int end);
    // Runs while the source's trace nodes still exist. Once the source has deleted a trace node,
    // the added nodes that are its children are gone with it.
    void mapRowsAboutToBeRemoved(const QModelIndex& parent, int start, int end);
    void mapRowsRemoved(const QModelIndex& parent, int start, int end);
    void mapRowsAboutToBeMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                               const QModelIndex& destinationParent, int destinationRow);
    // Qt counts destinationRow before the move. Within one parent, moving row 1 with destination 4
    // leaves it at row 3, because taking it out shifts the following rows up by one.
    void mapRowsMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                      const QModelIndex& destinationParent, int destinationRow);
    void mapColumnsAboutToBeInserted(const QModelIndex& parent, int start, int end);
    void mapColumnsInserted(const QModelIndex& parent, int start, int end);
    void mapColumnsAboutToBeRemoved(const QModelIndex& parent, int start, int end);
    void mapColumnsRemoved(const QModelIndex& parent, int start, int end);
    void mapColumnsAboutToBeMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                                  const QModelIndex& destinationParent, int destinationColumn);
    void mapColumnsMoved(const QModelIndex& sourceParent, int sourceStart, int sourceEnd,
                         const QModelIndex& destinationParent, int destinationColumn);
    // Receives only the two corners, so a list of changed roles sent by the source does not arrive
    // here.
    void mapDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void mapHeaderDataChanged(Qt::Orientation orientation, int first, int last);
    // Between this call and mapLayoutChanged() persistent indexes may need to be moved to their
    // new places, as Qt expects of a model that announces a layout change.
    void mapLayoutAboutToBeChanged();
    void mapLayoutChanged();
    void mapModelAboutToBeReset();
    void mapModelReset();
    void handleSourceDestroyed();

private:
    // Shared end point of the cursor accessors above; row is 0 or 1 and column 0 to 4.
    QModelIndex cursorCell(const QModelIndex& index, int row, int column) const;
    QModelIndex measurementCell(const QModelIndex& index, int row) const;
    QModelIndex sourceTraceRoot(const QModelIndex& index) const;
    QModelIndex sourceFor(const QModelIndex& index) const;
    OtdrModelInternal::CursorsRootNode* cursorsRootNode(const QModelIndex& index) const;
    void insertProxyRoots(int first, int last);
    void insertAllProxyRoots();
    void removeProxyRoots(int first, int last);
    void removeAllProxyRoots();
    void connectSource(bool connecting);

    // An entry turns null by itself when its node is deleted along with its parent trace node, so
    // test it before use.
    QList<QPointer<OtdrModelInternal::CursorsRootNode>> m_cursorsRoots;
    QList<QPointer<OtdrModelInternal::MeasurementsRootNode>> m_measurementsRoots;
    // The starting mode, in force until setMeasurementMode() is called with another.
    TraceMeasurementMode m_mode = TwoPointLoss;
    bool m_primaryLocked = false;
    bool m_secondaryLocked = false;
    // Typed companion to the base class's source pointer, which spares callers a cast. It becomes
    // null when the source is destroyed, so code reaching the source through it has to allow for
    // null.
    QPointer<TraceListModel> m_source;
};

} // namespace Corvane
