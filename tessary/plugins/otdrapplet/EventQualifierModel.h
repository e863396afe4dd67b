#pragma once
// Thread: GUI thread only.

#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/TraceEvent.h"

#include <QAbstractItemModel>
#include <QPointer>

namespace Tessary {

/**
 * The pass/fail limits of an event qualifier as a flat list in column 0:
 * row 0 the highest loss of a reflective event, row 1 of a non-reflective
 * one, row 2 the highest reflectance; displayed with "dB", edited as
 * floats. Writes go to the qualifier, whose change signals come back as
 * dataChanged() of the row. Without a qualifier the model has no rows.
 * The qualifier is not owned.
 */
class EventQualifierModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit EventQualifierModel(QObject* parent = nullptr);
    ~EventQualifierModel() override;

    /// A new qualifier resets the model; the same one changes nothing.
    void setEventQualifier(Corvane::EventQualifier* qualifier);
    Corvane::EventQualifier* eventQualifer() const { return m_qualifier; }
    bool isEventQualificationEnabled() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// Edit role only, a value that reads as a real number; no signal of
    /// its own (the qualifier's comes back).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void eventQualificationEnabledChanged(bool enabled);
    void flagsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

public slots:
    void handleMaximumLossChanged(qreal loss, Corvane::TraceEvent::Type type);
    void handleMaximumReflectanceChanged(qreal reflectance);
    void handleEnabledChanged(bool enabled);
    /// The model holds no macrobend limit, so there is no row to announce.
    void handleMaximumMacrobendLossChanged(qreal loss, Corvane::TraceEvent::Type type);

private:
    bool hasRow(const QModelIndex& index) const;
    void announceRow(int row);

    QPointer<Corvane::EventQualifier> m_qualifier;
};

} // namespace Tessary
