/*
 * Runs a state machine whose states carry an icon, texts and a value, and mirrors the active ones
 * on screen. Adding a state builds an item widget for it and for its indicator ancestors, nested
 * as the states are. When the machine enters a state, its item shows itself and calls the
 * indicator, which runs the slot bound by name, then the virtual hook, then announces message and
 * status, and last shows the attached widgets. Leaving runs the exit slot and hook and gives the
 * widgets up. Use counts in the indicator let several active states share one widget.
 */
#include "Indicator.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QPainter>

namespace Corvane {

// ---------------------------------------------------------------- states

AbstractIndicatorState::AbstractIndicatorState(QState* parent)
    : QState(parent)
{
}

AbstractIndicatorState::AbstractIndicatorState(ChildMode childMode, QState* parent)
    : QState(childMode, parent)
{
}

AbstractIndicatorState::~AbstractIndicatorState() = default;

QIcon AbstractIndicatorState::icon() const
{
    return QIcon();
}

QString AbstractIndicatorState::message() const
{
    return QString();
}

int AbstractIndicatorState::messageType() const
{
    return 0;
}

QString AbstractIndicatorState::status() const
{
    return QString();
}

int AbstractIndicatorState::value() const
{
    return 0;
}

int AbstractIndicatorState::messageDuration() const
{
    return 0;
}

int AbstractIndicatorState::statusDuration() const
{
    return 0;
}

IndicatorState::IndicatorState(QState* parent)
    : AbstractIndicatorState(parent)
{
}

IndicatorState::IndicatorState(ChildMode childMode, QState* parent)
    : AbstractIndicatorState(childMode, parent)
{
}

IndicatorState::~IndicatorState() = default;

QIcon IndicatorState::icon() const { return m_icon; }
QString IndicatorState::message() const { return m_message; }
int IndicatorState::messageType() const { return m_messageType; }
QString IndicatorState::status() const { return m_status; }
int IndicatorState::value() const { return m_value; }
int IndicatorState::messageDuration() const { return m_messageDuration; }
int IndicatorState::statusDuration() const { return m_statusDuration; }

void IndicatorState::setIcon(const QIcon& icon)
{
    m_icon = icon;
}

// Keeps the type and duration of an earlier call. The indicator reads all three when the state is
// entered, so a message set while the state is active is announced at its next entry.
void IndicatorState::setMessage(const QString& message)
{
    m_message = message;
}

void IndicatorState::setMessage(const QString& message, int type, int duration)
{
    m_message = message;
    m_messageType = type;
    m_messageDuration = duration;
}

void IndicatorState::setMessageType(int type)
{
    m_messageType = type;
}

void IndicatorState::setMessageDuration(int duration)
{
    m_messageDuration = duration;
}

void IndicatorState::setStatus(const QString& status)
{
    m_status = status;
}

void IndicatorState::setStatus(const QString& status, int duration)
{
    m_status = status;
    m_statusDuration = duration;
}

void IndicatorState::setStatusDuration(int duration)
{
    m_statusDuration = duration;
}

void IndicatorState::setValue(int value)
{
    m_value = value;
    emit valueChanged(value);
}

// ---------------------------------------------------------------- methods

namespace {

// moc records a parameter type as the declaration spells it, so a slot may carry the short or the
// qualified name.
bool isStateParameter(const QByteArray& type)
{
    return type == "AbstractIndicatorState*" || type == "Corvane::AbstractIndicatorState*";
}

} // namespace

IndicatorMethod::IndicatorMethod() = default;

// Looks the signature up as given, then with each suffix, so a bare "blink" finds blink() before
// blink(AbstractIndicatorState*). metaObject() is virtual, so slots of a subclass resolve too, but
// not while the base constructor is still running.
IndicatorMethod::IndicatorMethod(IndicatorItem* item, const QByteArray& signature)
{
    if (!item || !item->indicator() || signature.isEmpty())
        return;
    const QMetaObject* meta = item->indicator()->metaObject();
    int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()));
    for (const char* suffix : {"()", "(AbstractIndicatorState*)", "(Corvane::AbstractIndicatorState*)"}) {
        if (index >= 0)
            break;
        index = meta->indexOfMethod(QMetaObject::normalizedSignature((signature + suffix).constData()));
    }
    if (index < 0)
        return;
    // A full signature can match a method with other parameters, such as blink(int). Returning
    // before m_item is set leaves the object unresolved, so execute() does nothing.
    const QMetaMethod method = meta->method(index);
    if (method.parameterCount() == 0) {
        m_kind = 0;
    } else if (method.parameterCount() == 1 && isStateParameter(method.parameterTypes().first())) {
        m_kind = 1;
    } else {
        return;
    }
    m_item = item;
    m_methodIndex = index;
}

bool IndicatorMethod::isResolved() const
{
    return m_item && m_methodIndex >= 0;
}

QByteArray IndicatorMethod::method() const
{
    if (!isResolved())
        return QByteArray();
    return m_item->indicator()->metaObject()->method(m_methodIndex).methodSignature();
}

// On the indicator's own thread an automatic connection calls the slot directly, so what the slot
// changes in the state is in place before enterItem() reads it.
void IndicatorMethod::execute() const
{
    if (!isResolved())
        return;
    Indicator* indicator = m_item->indicator();
    const QMetaMethod method = indicator->metaObject()->method(m_methodIndex);
    if (m_kind == 0) {
        method.invoke(indicator, Qt::AutoConnection);
    } else {
        AbstractIndicatorState* state = m_item->state();
        // Meta-calls read arguments through pointers, hence the address of the local state
        // pointer. QGenericArgument keeps just the raw name, so the byte array has to outlive the
        // call.
        const QByteArray type = method.parameterTypes().first();
        method.invoke(indicator, Qt::AutoConnection, QGenericArgument(type.constData(), &state));
    }
}

// ---------------------------------------------------------------- items

IndicatorItem::IndicatorItem(Indicator* indicator, AbstractIndicatorState* state, QWidget* parent)
    : QWidget(parent)
    , m_indicator(indicator)
    , m_state(state)
    , m_childLayout(new QHBoxLayout)
{
    setContentsMargins(0, 0, 0, 0);
    m_childLayout->setContentsMargins(0, 0, 0, 0);
    connect(state, SIGNAL(entered()), this, SLOT(enter()));
    connect(state, SIGNAL(exited()), this, SLOT(exit()));
    connect(state, SIGNAL(iconChanged()), this, SLOT(update()));
}

IndicatorItem::~IndicatorItem()
{
    // The layout was never installed on a widget.
    delete m_childLayout;
}

// One widget may be listed in several items; its parent is the item that took it last, until
// enterItem() moves it into the indicator's row. setParent() hides it, and attaching alone does
// not show it again.
void IndicatorItem::attachWidget(QWidget* widget)
{
    if (!widget || m_widgets.contains(widget))
        return;
    m_widgets.append(widget);
    widget->setParent(this);
}

// Leaves the widget hidden and without a parent, so the caller has to delete it or give it a new
// one.
void IndicatorItem::detachWidget(QWidget* widget)
{
    if (!m_widgets.removeOne(widget))
        return;
    widget->hide();
    widget->setParent(nullptr);
}

QList<QWidget*> IndicatorItem::widgets() const
{
    return m_widgets;
}

void IndicatorItem::setParentItem(IndicatorItem* item)
{
    setParent(item);
    if (item)
        item->m_childLayout->addWidget(this);
}

AbstractIndicatorState* IndicatorItem::state() const
{
    return m_state;
}

Indicator* IndicatorItem::indicator() const
{
    return m_indicator;
}

void IndicatorItem::setEnterMethod(const QByteArray& signature)
{
    m_enterMethod = IndicatorMethod(this, signature);
}

IndicatorMethod IndicatorItem::enterMethod() const
{
    return m_enterMethod;
}

void IndicatorItem::setExitMethod(const QByteArray& signature)
{
    m_exitMethod = IndicatorMethod(this, signature);
}

IndicatorMethod IndicatorItem::exitMethod() const
{
    return m_exitMethod;
}

QSize IndicatorItem::sizeHint() const
{
    // Without a layout of its own the default hint is invalid (-1 x -1).
    QSize hint = QWidget::sizeHint().expandedTo(QSize(0, 0));
    // With an icon, the empty hint of 0 x 0 grows to 16 x 0; without one it stays 0 x 0.
    if (!m_state->icon().isNull())
        hint.rwidth() += 16;
    return hint;
}

void IndicatorItem::enter()
{
    // Shown first, because enterItem() announces the message only if the item is visible.
    show();
    m_indicator->enterItem(this);
}

void IndicatorItem::exit()
{
    m_indicator->exitItem(this);
    hide();
}

void IndicatorItem::paintEvent(QPaintEvent*)
{
    const QIcon icon = m_state->icon();
    if (icon.isNull())
        return;
    QPainter painter(this);
    icon.paint(&painter, contentsRect(), Qt::AlignRight | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
}

void IndicatorItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QMargins margins = m_childLayout->contentsMargins();
    margins.setRight(m_state->icon().isNull() ? 0 : height() + 2);
    m_childLayout->setContentsMargins(margins);
}

// ---------------------------------------------------------------- indicator

Indicator::Indicator(QWidget* parent)
    : QWidget(parent)
    , m_machine(new QStateMachine(this))
    , m_attachedRow(new QHBoxLayout)
    , m_itemRow(new QHBoxLayout)
    , m_mainLayout(new QHBoxLayout(this))
{
    m_attachedRow->setContentsMargins(0, 0, 0, 0);
    m_itemRow->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    // The order of these two calls matches the initial m_location, AttachedRight. Change both
    // together, because setAttachmentLocation() returns early when the location is unchanged.
    m_mainLayout->addLayout(m_itemRow);
    m_mainLayout->addLayout(m_attachedRow);
    connect(m_machine, SIGNAL(started()), this, SIGNAL(started()));
    connect(m_machine, SIGNAL(stopped()), this, SIGNAL(stopped()));
    connect(m_machine, SIGNAL(finished()), this, SLOT(finishIndicating()));
}

Indicator::~Indicator()
{
    // The items listen to the states: stop the machine before either goes.
    m_machine->stop();
}

IndicatorItem* Indicator::addStateItem(QAbstractState* state)
{
    if (!state)
        return nullptr;
    auto* indicatorState = qobject_cast<AbstractIndicatorState*>(state);
    // A plain QState gets no item; its children go under the nearest indicator state above it. The
    // machine is a QState too, so the climb from a top-level state passes through it and ends in
    // null.
    if (!indicatorState)
        return addStateItem(state->parentState());
    if (!state->parentState() && state->machine() != m_machine)
        m_machine->addState(state);
    IndicatorItem* item = m_items.value(indicatorState);
    if (!item) {
        item = new IndicatorItem(this, indicatorState, nullptr);
        m_items.insert(indicatorState, item);
    }
    IndicatorItem* parentItem = addStateItem(state->parentState());
    if (parentItem) {
        item->setParentItem(parentItem);
    } else {
        item->setParent(this);
        // A state added twice reuses its item, so the old place in the row is given up before a
        // new one is taken at the end.
        m_itemRow->removeWidget(item);
        m_itemRow->addWidget(item);
    }
    item->hide();
    return item;
}

// Adding a state again replaces both methods, so leaving the arguments out clears earlier ones: an
// empty signature does not resolve. Ancestors newly picked up on the way get items but no methods.
void Indicator::addState(AbstractIndicatorState* state, const QByteArray& enterMethod, const QByteArray& exitMethod)
{
    IndicatorItem* item = addStateItem(state);
    if (!item)
        return;
    item->setEnterMethod(enterMethod);
    item->setExitMethod(exitMethod);
}

void Indicator::setInitialState(QState* state)
{
    if (!state)
        return;
    if (state->machine() != m_machine)
        m_machine->addState(state);
    m_machine->setInitialState(state);
}

IndicatorItem* Indicator::item(AbstractIndicatorState* state) const
{
    return m_items.value(state);
}

void Indicator::attachWidget(QWidget* widget, AbstractIndicatorState* state)
{
    if (IndicatorItem* found = m_items.value(state); found && widget)
        found->attachWidget(widget);
}

void Indicator::detachWidget(QWidget* widget, AbstractIndicatorState* state)
{
    IndicatorItem* found = m_items.value(state);
    if (!found || !widget || !found->widgets().contains(widget))
        return;
    // A widget detached from an active state gives up that state's use, as
    // leaving the state would; otherwise a later attach would find it counted.
    if (isCurrentState(state))
        releaseAttachedWidget(widget);
    found->detachWidget(widget);
}

void Indicator::assignEnterMethod(AbstractIndicatorState* state, const QByteArray& method)
{
    if (IndicatorItem* found = m_items.value(state))
        found->setEnterMethod(method);
}

void Indicator::assignExitMethod(AbstractIndicatorState* state, const QByteArray& method)
{
    if (IndicatorItem* found = m_items.value(state))
        found->setExitMethod(method);
}

// Only records the choice: a widget already in the row keeps its alignment until it is placed
// again or the default alignment is set.
void Indicator::setAttachedWidgetAlignment(QWidget* widget, Qt::Alignment alignment)
{
    m_alignments.insert(widget, alignment);
}

Qt::Alignment Indicator::attachedWidgetAlignment(QWidget* widget) const
{
    return m_alignments.value(widget, m_defaultAlignment);
}

void Indicator::setDefaultAttachedAlignment(Qt::Alignment alignment)
{
    m_defaultAlignment = alignment;
    for (int i = 0; i < m_attachedRow->count(); ++i) {
        if (QWidget* widget = m_attachedRow->itemAt(i)->widget())
            m_attachedRow->setAlignment(widget, attachedWidgetAlignment(widget));
    }
}

Qt::Alignment Indicator::defaultAttachedAlignment() const
{
    return m_defaultAlignment;
}

// Also replaces the default alignment, so that attached widgets sit against the items: aligned
// left when to their right, aligned right when to their left. A default of the caller's own must
// be set after this call.
void Indicator::setAttachmentLocation(AttachmentLocation location)
{
    if (location == m_location)
        return;
    m_location = location;
    m_mainLayout->removeItem(m_itemRow);
    m_mainLayout->removeItem(m_attachedRow);
    // addLayout() refuses a layout that still has a parent, so both are detached before they are
    // added in the new order.
    m_itemRow->setParent(nullptr);
    m_attachedRow->setParent(nullptr);
    if (location == AttachedRight) {
        m_mainLayout->addLayout(m_itemRow);
        m_mainLayout->addLayout(m_attachedRow);
        setDefaultAttachedAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        m_mainLayout->addLayout(m_attachedRow);
        m_mainLayout->addLayout(m_itemRow);
        setDefaultAttachedAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

Indicator::AttachmentLocation Indicator::attachmentLocation() const
{
    return m_location;
}

void Indicator::postEvent(QEvent* event, QStateMachine::EventPriority priority)
{
    m_machine->postEvent(event, priority);
}

int Indicator::postDelayedEvent(QEvent* event, int msecs)
{
    return m_machine->postDelayedEvent(event, msecs);
}

bool Indicator::cancelDelayedEvent(int id)
{
    return m_machine->cancelDelayedEvent(id);
}

void Indicator::setDeletedOnFinish(bool deleted)
{
    m_deletedOnFinish = deleted;
}

bool Indicator::isDeletedOnFinish() const
{
    return m_deletedOnFinish;
}

bool Indicator::isRunning() const
{
    return m_machine->isRunning();
}

// The configuration holds the ancestors of an active state as well, so with a child active its
// parent is current too.
bool Indicator::isCurrentState(AbstractIndicatorState* state) const
{
    return m_machine->configuration().contains(state);
}

QSet<AbstractIndicatorState*> Indicator::currentStates() const
{
    QSet<AbstractIndicatorState*> states;
    for (QAbstractState* state : m_machine->configuration()) {
        if (auto* indicatorState = qobject_cast<AbstractIndicatorState*>(state))
            states.insert(indicatorState);
    }
    return states;
}

QStateMachine* Indicator::machine() const
{
    return m_machine;
}

// processEvents() also delivers other waiting events, so unrelated slots may run before this
// returns. States and methods should be in place by then, or the first entry passes without them.
void Indicator::start()
{
    m_machine->start();
    updateGeometry();
    // The machine enters its initial states from the event loop: run it once
    // so that they are entered, and their items shown, on return.
    QCoreApplication::processEvents();
}

void Indicator::stop()
{
    m_machine->stop();
    updateGeometry();
}

// addWidget() moves the widget from its item to the indicator. show() is needed because attaching
// and releasing both hide it.
void Indicator::placeAttachedWidget(QWidget* widget)
{
    m_attachedRow->addWidget(widget, 0, attachedWidgetAlignment(widget));
    widget->show();
}

// Slot and hook come before the signals, so they can still change the text that is announced.
// isVisible() is false while an ancestor is hidden, which keeps an indicator off screen silent.
void Indicator::enterItem(IndicatorItem* item)
{
    AbstractIndicatorState* state = item->state();
    item->enterMethod().execute();
    enter(state);
    if (item->isVisible()) {
        emit messageChanged(state->message(), state->messageType(), state->messageDuration());
        emit statusChanged(state->status(), state->statusDuration());
    }
    for (QWidget* widget : item->widgets()) {
        // Counts the active states holding the widget. If a parent and its child state share one,
        // entering them counts 1, then 2, and only the first places it; leaving the child brings
        // it back to 1 and the widget stays.
        const int uses = m_useCounts.value(widget, 0);
        if (uses > 0) {
            m_useCounts[widget] = uses + 1;
        } else {
            m_useCounts[widget] = 1;
            placeAttachedWidget(widget);
        }
    }
}

void Indicator::exitItem(IndicatorItem* item)
{
    item->exitMethod().execute();
    exit(item->state());
    for (QWidget* widget : item->widgets())
        releaseAttachedWidget(widget);
}

void Indicator::releaseAttachedWidget(QWidget* widget)
{
    auto found = m_useCounts.find(widget);
    // A widget attached after its state was entered, for example, may have no count; leaving the
    // state then has nothing to undo.
    if (found == m_useCounts.end())
        return;
    if (found.value() == 1) {
        m_useCounts.erase(found);
        m_attachedRow->removeWidget(widget);
        widget->hide();
    } else {
        --found.value();
    }
}

void Indicator::enter(AbstractIndicatorState*)
{
}

void Indicator::exit(AbstractIndicatorState*)
{
}

void Indicator::finish()
{
}

// Hook, signal, deletion, in this order, so listeners still find a live indicator. deleteLater()
// waits for the event loop because this runs inside a signal of the machine, which the indicator
// owns.
void Indicator::finishIndicating()
{
    finish();
    emit finished();
    if (m_deletedOnFinish)
        deleteLater();
}

} // namespace Corvane
