/*
 * Lines indicators up in a row and connects their message and status signals to registered
 * receivers. An indicator is borrowed: insert() notes its former parent and makes the bar its
 * parent, and remove() hands it back. Handlers and indicators may arrive in either order, since
 * each insertion connects the newcomer to what is already on the other side. The bar also watches
 * indicators and their former parents for destruction and drops its entries for them when they go.
 */
#include "IndicatorBar.h"

#include "Indicator.h"

#include <QHBoxLayout>

namespace Corvane {

namespace {
// String connections are matched at run time, so these must follow the normalized signatures of
// Indicator's signals; a mismatch fails there, not at compile time.
const char* const messageSignal = SIGNAL(messageChanged(QString,int,int));
const char* const statusSignal = SIGNAL(statusChanged(QString,int));
} // namespace

IndicatorBar::IndicatorBar(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
}

IndicatorBar::~IndicatorBar()
{
    // Hands the indicators back to their former parents before QWidget's destructor deletes the
    // bar's remaining children.
    while (!m_indicators.isEmpty())
        remove(0);
}

int IndicatorBar::count() const
{
    return m_indicators.size();
}

Indicator* IndicatorBar::indicatorAt(int index) const
{
    return m_indicators.value(index);
}

int IndicatorBar::indexOf(Indicator* indicator) const
{
    return m_indicators.indexOf(indicator);
}

void IndicatorBar::watchParent(QWidget* parent)
{
    if (!parent)
        return;
    // One connection per parent, counted per indicator that names it.
    if (m_parentWatches[parent]++ == 0)
        connect(parent, SIGNAL(destroyed(QObject*)), this, SLOT(handleDestroyedIndicatorParent(QObject*)));
}

void IndicatorBar::unwatchParent(QWidget* parent)
{
    if (!parent)
        return;
    // With two indicators from one parent the count is 2: the first removal leaves 1 and the
    // connection, the second ends both. A parent already destroyed has no entry left.
    auto found = m_parentWatches.find(parent);
    if (found == m_parentWatches.end())
        return;
    if (--found.value() <= 0) {
        m_parentWatches.erase(found);
        disconnect(parent, SIGNAL(destroyed(QObject*)), this, SLOT(handleDestroyedIndicatorParent(QObject*)));
    }
}

void IndicatorBar::insert(int position, Indicator* indicator)
{
    if (position < 0 || position > m_indicators.size() || !indicator || m_indicators.contains(indicator))
        return;
    // Read before setParent() below replaces it. It may be null, which is recorded too and means
    // that the indicator goes back to having no parent.
    QWidget* parent = indicator->parentWidget();
    if (m_originalParents.contains(indicator))
        unwatchParent(m_originalParents.value(indicator));
    watchParent(parent);
    m_originalParents.insert(indicator, parent);
    m_indicators.insert(position, indicator);
    indicator->setParent(this);
    connect(indicator, SIGNAL(destroyed(QObject*)), this, SLOT(handleDestroyedIndicator(QObject*)));
    indicator->setContentsMargins(0, 0, 0, 0);
    m_layout->insertWidget(position, indicator);
    for (const IndicatorHandler& handler : qAsConst(m_messageHandlers)) {
        if (handler.receiver)
            connect(indicator, messageSignal, handler.receiver, handler.slot.constData());
    }
    for (const IndicatorHandler& handler : qAsConst(m_statusHandlers)) {
        if (handler.receiver)
            connect(indicator, statusSignal, handler.receiver, handler.slot.constData());
    }
}

void IndicatorBar::append(Indicator* indicator)
{
    insert(count(), indicator);
}

void IndicatorBar::prepend(Indicator* indicator)
{
    insert(0, indicator);
}

void IndicatorBar::remove(int index)
{
    if (index < 0 || index >= m_indicators.size())
        return;
    Indicator* indicator = m_indicators.takeAt(index);
    for (const IndicatorHandler& handler : qAsConst(m_messageHandlers)) {
        if (handler.receiver)
            disconnect(indicator, messageSignal, handler.receiver, handler.slot.constData());
    }
    for (const IndicatorHandler& handler : qAsConst(m_statusHandlers)) {
        if (handler.receiver)
            disconnect(indicator, statusSignal, handler.receiver, handler.slot.constData());
    }
    // Drops the destroyed() connection, which a later insert() would otherwise double.
    disconnect(indicator, nullptr, this, nullptr);
    indicator->hide();
    m_layout->removeWidget(indicator);
    if (m_originalParents.contains(indicator)) {
        QWidget* parent = m_originalParents.take(indicator);
        unwatchParent(parent);
        indicator->setParent(parent);
    }
    // The bar is still the parent if the former one was destroyed, because its entry is gone; with
    // no parent to go back to, the indicator is deleted. One that came without a parent is left to
    // the caller instead.
    if (indicator->parent() == this)
        delete indicator;
}

void IndicatorBar::remove(Indicator* indicator)
{
    // An unknown indicator gives index -1, which remove(int) ignores.
    remove(indexOf(indicator));
}

void IndicatorBar::setSpacing(int spacing)
{
    m_layout->setSpacing(spacing);
}

int IndicatorBar::spacing() const
{
    return m_layout->spacing();
}

void IndicatorBar::insertHandler(QList<IndicatorHandler>& handlers, const char* signal, QObject* receiver,
                                 const char* slot)
{
    if (!receiver || !slot)
        return;
    IndicatorHandler handler{receiver, QByteArray(slot)};
    // A second connection would call the slot twice for each signal.
    if (handlers.contains(handler))
        return;
    handlers.append(handler);
    for (Indicator* indicator : qAsConst(m_indicators))
        connect(indicator, signal, receiver, handler.slot.constData());
}

void IndicatorBar::removeHandler(QList<IndicatorHandler>& handlers, const char* signal, QObject* receiver,
                                 const char* slot)
{
    // Runs backwards so that removeAt() does not shift entries still to be visited. A null slot
    // matches every entry of the receiver.
    for (int i = handlers.size() - 1; i >= 0; --i) {
        const IndicatorHandler& handler = handlers.at(i);
        if (handler.receiver != receiver || (slot && handler.slot != slot))
            continue;
        if (handler.receiver) {
            for (Indicator* indicator : qAsConst(m_indicators))
                disconnect(indicator, signal, handler.receiver, handler.slot.constData());
        }
        handlers.removeAt(i);
    }
}

void IndicatorBar::insertMessageHandler(QObject* receiver, const char* slot)
{
    insertHandler(m_messageHandlers, messageSignal, receiver, slot);
}

void IndicatorBar::removeMessageHandler(QObject* receiver, const char* slot)
{
    removeHandler(m_messageHandlers, messageSignal, receiver, slot);
}

void IndicatorBar::insertStatusHandler(QObject* receiver, const char* slot)
{
    insertHandler(m_statusHandlers, statusSignal, receiver, slot);
}

void IndicatorBar::removeStatusHandler(QObject* receiver, const char* slot)
{
    removeHandler(m_statusHandlers, statusSignal, receiver, slot);
}

void IndicatorBar::handleDestroyedIndicator(QObject* object)
{
    // Compare addresses only: the indicator is being destroyed.
    for (int i = 0; i < m_indicators.size(); ++i) {
        if (static_cast<QObject*>(m_indicators.at(i)) != object)
            continue;
        Indicator* indicator = m_indicators.takeAt(i);
        if (m_originalParents.contains(indicator))
            unwatchParent(m_originalParents.take(indicator));
        // insert() refuses duplicates, so the first match is the only one.
        return;
    }
}

void IndicatorBar::handleDestroyedIndicatorParent(QObject* object)
{
    // Several indicators may share the parent, so the whole map is searched. With their entries
    // gone, remove() later deletes these indicators.
    for (auto it = m_originalParents.begin(); it != m_originalParents.end();) {
        if (static_cast<QObject*>(it.value()) == object)
            it = m_originalParents.erase(it);
        else
            ++it;
    }
    // The sender is going away and its connection with it, so no disconnect is needed.
    m_parentWatches.remove(object);
}

} // namespace Corvane
