#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/trace/TraceEvent.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

namespace Corvane {
class AbstractTraceEventIconProvider;
}

namespace Tessary {

/**
 * The event types to choose from: their names, the icon of an internal event
 * of the type when an icon provider is set, and the type itself under role
 * 32 (meta type "Corvane::TraceEvent::Type").
 */
class TESSARY_EXPORT TraceEventTypeListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum { ValueRole = 32 };

    explicit TraceEventTypeListModel(QObject* parent = nullptr);
    ~TraceEventTypeListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    /// Not owned; a new provider repaints every row.
    void setEventIconProvider(Corvane::AbstractTraceEventIconProvider* provider);
    Corvane::AbstractTraceEventIconProvider* eventIconProvider() const;
    void setTypes(const QList<Corvane::TraceEvent::Type>& types);
    QList<Corvane::TraceEvent::Type> types() const { return m_types; }
    /// The first row of @p type; invalid when absent.
    QModelIndex indexOf(Corvane::TraceEvent::Type type) const;

    static QString text(Corvane::TraceEvent::Type type);

private:
    QList<Corvane::TraceEvent::Type> m_types;
    QPointer<Corvane::AbstractTraceEventIconProvider> m_provider;
};

/// The placements to choose from, the placement under role 32.
class TESSARY_EXPORT PlacementListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum { ValueRole = 32 };

    explicit PlacementListModel(QObject* parent = nullptr);
    ~PlacementListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setPlacements(const QList<Corvane::TraceEvent::Placement>& placements);
    QList<Corvane::TraceEvent::Placement> placements() const { return m_placements; }
    QModelIndex indexOf(Corvane::TraceEvent::Placement placement) const;

    static QString text(Corvane::TraceEvent::Placement placement);

private:
    QList<Corvane::TraceEvent::Placement> m_placements;
};

/// The causes of an event, the cause under role 32.
class TESSARY_EXPORT CauseListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum { ValueRole = 32 };

    explicit CauseListModel(QObject* parent = nullptr);
    ~CauseListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setCauses(const QList<Corvane::TraceEvent::Cause>& causes);
    QList<Corvane::TraceEvent::Cause> causes() const { return m_causes; }
    QModelIndex indexOf(Corvane::TraceEvent::Cause cause) const;

private:
    QList<Corvane::TraceEvent::Cause> m_causes;
};

} // namespace Tessary
