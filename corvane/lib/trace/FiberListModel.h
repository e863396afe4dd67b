#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/trace/Fiber.h"

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QList>
#include <QStringList>

namespace Corvane {

struct FiberListNode;
struct FiberNode;
struct ParametersNode;
struct ProtocolLimitsNode;

/**
 * Item model of a list of fibres. At the top one row per fibre with the
 * columns mode, type, manufacturer, core, cladding and the parameters root
 * (column 5); below the parameters root one row per wavelength with the
 * columns wavelength, IOR, backscatter and the protocol-limits root
 * (column 3); below that one row per protocol with its name, number, detail
 * and the three limits. Only the IOR and backscatter cells are editable.
 *
 * Fibres are identified by Fiber::operator== (mode, type, manufacturer, core
 * and cladding). When a fibre is replaced with one of the same wavelengths
 * and protocols, indexes below it stay valid and its cells are announced as
 * changed; otherwise the old parameter rows are announced as removed and the
 * new ones as inserted.
 */
class CORVANE_EXPORT FiberListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    /// Fixed numbers 33 to 40 (below Qt 5's Qt::UserRole, unused by Qt itself).
    enum Roles {
        ValueRole = 33,
        FiberDisplayRole,
        FiberModeRole,
        FiberTypeRole,
        FiberManufacturerRole,
        FiberCoreRole,
        FiberCladdingRole,
        FiberDimensionsRole
    };

    explicit FiberListModel(QObject* parent = nullptr);
    ~FiberListModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /**
     * Takes a number for an IOR or backscatter cell in the edit role or
     * ValueRole. Answers false for any other cell or role, for a value that
     * is not a number and for a read-only fibre.
     */
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setFibers(const QList<Fiber>& fibers);
    void insert(const Fiber& fiber);
    void insert(const QList<Fiber>& fibers);
    void remove(const Fiber& fiber);
    void clear();
    /// Replaces the fibre of the fibre row to which @p index belongs (any level).
    void replaceFiberAt(const QModelIndex& index, const Fiber& fiber);

    QList<Fiber> toList() const;
    Fiber at(const QModelIndex& index) const;
    QModelIndex indexOf(const Fiber& fiber) const;
    bool contains(const Fiber& fiber) const;

    void setFiberDisplayRoleTemplate(const QString& pattern);
    QString fiberDisplayRoleTemplate() const;

    QModelIndex parametersRoot(int row) const;
    QModelIndex parametersRoot(const QModelIndex& index) const;
    bool isParametersRoot(const QModelIndex& index) const;
    bool isProtocolLimitsRoot(const QModelIndex& index) const;

    bool containsWavelength(int wavelength, const QModelIndex& fiberIndex) const;
    int rowOfWavelength(int wavelength, const QModelIndex& fiberIndex) const;
    QModelIndex iorIndex(int wavelength, const QModelIndex& index) const;
    QModelIndex backscatterIndex(int wavelength, const QModelIndex& index) const;
    QModelIndex iorIndex(int wavelength, int row) const;
    QModelIndex backscatterIndex(int wavelength, int row) const;
    bool containsProtocol(const Fiber::Protocol& protocol, const QModelIndex& parametersIndex) const;
    int rowOfProtocol(const Fiber::Protocol& protocol, const QModelIndex& parametersIndex) const;

private:
    QVariant fiberData(const FiberNode* node, int column, int role) const;
    QVariant parametersData(const ParametersNode* node, int column, int role) const;
    QVariant protocolLimitsData(const ProtocolLimitsNode* node, int column, int role) const;
    bool setFiberData(const QModelIndex& index, const QVariant& value, int role);
    bool setParametersData(const QModelIndex& index, const QVariant& value, int role);
    bool setProtocolLimitsData(const QModelIndex& index, const QVariant& value, int role);

    FiberListNode* toNode(const QModelIndex& index) const;
    FiberNode* toFiberNode(const QModelIndex& index) const;
    ParametersNode* toParametersNode(const QModelIndex& index) const;
    ProtocolLimitsNode* toProtocolLimitsNode(const QModelIndex& index) const;

    FiberNode* fiberNodeOf(const QModelIndex& index) const;
    QModelIndex cellIndex(int wavelength, const QModelIndex& index, int column) const;
    void emitSubtreeChanged(FiberNode* node);

    QList<FiberNode*> m_fibers;
    QString m_template;
};

/**
 * Proxy over a FiberListModel: one top-level row per fibre and, below each,
 * one row per wavelength with the columns "IOR" and "Backscatter". Vertical
 * header labels are the wavelengths given by setWavelengths().
 */
class CORVANE_EXPORT FiberParametersTableModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit FiberParametersTableModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    /// Takes a FiberListModel; any other model is refused with a warning and leaves no source.
    void setSourceModel(QAbstractItemModel* sourceModel) override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

    FiberListModel* sourceModel() const;
    bool isParametersRoot(const QModelIndex& index) const;
    void setWavelengths(const QList<int>& wavelengths);

public slots:
    void propagateRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
    void propagateRowsInserted(const QModelIndex& parent, int first, int last);
    void propagateRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void propagateRowsRemoved(const QModelIndex& parent, int first, int last);
    void propagateDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void propagateModelAboutToBeReset();
    void propagateModelReset();

private:
    bool forwardedParent(const QModelIndex& sourceParent, QModelIndex* proxyParent) const;
    void shiftChildIndexes(int from, int delta);

    QStringList m_wavelengthLabels;
    QStringList m_columnLabels;
};

} // namespace Corvane
