#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace Corvane {

class Indicator;

/**
 * A row of indicators whose message and status announcements reach the
 * handler slots registered with the bar. An inserted indicator becomes the
 * bar's child; removed, it goes back to the parent it had, or is deleted
 * when that parent is gone.
 */
class CORVANE_EXPORT IndicatorBar : public QWidget
{
    Q_OBJECT
public:
    /// A receiver and a slot in the form connect() takes ("1showMessage(QString,int)").
    struct IndicatorHandler
    {
        QPointer<QObject> receiver;
        QByteArray slot;
        bool operator==(const IndicatorHandler& other) const
        {
            return receiver == other.receiver && slot == other.slot;
        }
    };

    explicit IndicatorBar(QWidget* parent = nullptr);
    ~IndicatorBar() override;

    int count() const;
    Indicator* indicatorAt(int index) const;
    int indexOf(Indicator* indicator) const;
    void insert(int position, Indicator* indicator);
    void append(Indicator* indicator);
    void prepend(Indicator* indicator);
    void remove(int index);
    void remove(Indicator* indicator);
    void setSpacing(int spacing);
    int spacing() const;

    /// Slots taking (QString, int, int). The slot string is copied.
    void insertMessageHandler(QObject* receiver, const char* slot);
    /// A null @p slot removes every handler of @p receiver.
    void removeMessageHandler(QObject* receiver, const char* slot);
    /// Slots taking (QString, int). The slot string is copied.
    void insertStatusHandler(QObject* receiver, const char* slot);
    void removeStatusHandler(QObject* receiver, const char* slot);

private slots:
    void handleDestroyedIndicator(QObject* object);
    void handleDestroyedIndicatorParent(QObject* object);

private:
    void insertHandler(QList<IndicatorHandler>& handlers, const char* signal, QObject* receiver, const char* slot);
    void removeHandler(QList<IndicatorHandler>& handlers, const char* signal, QObject* receiver, const char* slot);
    void watchParent(QWidget* parent);
    void unwatchParent(QWidget* parent);

    QList<Indicator*> m_indicators;
    QList<IndicatorHandler> m_messageHandlers;
    QList<IndicatorHandler> m_statusHandlers;
    QHash<Indicator*, QWidget*> m_originalParents;
    QHash<QObject*, int> m_parentWatches;
    QHBoxLayout* m_layout;
};

} // namespace Corvane
