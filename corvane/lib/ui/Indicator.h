#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSet>
#include <QState>
#include <QStateMachine>
#include <QWidget>

class QHBoxLayout;

namespace Corvane {

class Indicator;
class IndicatorItem;

/**
 * A state of an indicator's machine that carries what the indicator shows
 * and announces while it is active: an icon, a message with its type and
 * display time, a status text with its display time, and a value.
 */
class CORVANE_EXPORT AbstractIndicatorState : public QState
{
    Q_OBJECT
    Q_PROPERTY(QIcon icon READ icon)
    Q_PROPERTY(QString message READ message)
    Q_PROPERTY(int messageType READ messageType)
    Q_PROPERTY(QString status READ status)
    Q_PROPERTY(int value READ value)
    Q_PROPERTY(int messageDuration READ messageDuration)
    Q_PROPERTY(int statusDuration READ statusDuration)
public:
    explicit AbstractIndicatorState(QState* parent = nullptr);
    AbstractIndicatorState(ChildMode childMode, QState* parent = nullptr);
    ~AbstractIndicatorState() override;

public slots:
    virtual QIcon icon() const;
    virtual QString message() const;
    /// 0 information, 1 warning, 2 error.
    virtual int messageType() const;
    virtual QString status() const;
    virtual int value() const;
    virtual int messageDuration() const;
    virtual int statusDuration() const;

signals:
    void valueChanged(int value);
    void iconChanged();
};

/// An indicator state that stores its seven values.
class CORVANE_EXPORT IndicatorState : public AbstractIndicatorState
{
    Q_OBJECT
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon)
    Q_PROPERTY(QString message READ message WRITE setMessage)
    Q_PROPERTY(int messageType READ messageType WRITE setMessageType)
    Q_PROPERTY(QString status READ status WRITE setStatus)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int messageDuration READ messageDuration WRITE setMessageDuration)
    Q_PROPERTY(int statusDuration READ statusDuration WRITE setStatusDuration)
public:
    explicit IndicatorState(QState* parent = nullptr);
    IndicatorState(ChildMode childMode, QState* parent = nullptr);
    ~IndicatorState() override;

    QIcon icon() const override;
    QString message() const override;
    int messageType() const override;
    QString status() const override;
    int value() const override;
    int messageDuration() const override;
    int statusDuration() const override;

    void setIcon(const QIcon& icon);
    void setMessage(const QString& message);
    void setMessage(const QString& message, int type, int duration);
    void setMessageType(int type);
    void setMessageDuration(int duration);
    void setStatus(const QString& status);
    void setStatus(const QString& status, int duration);
    void setStatusDuration(int duration);
    /// Emits valueChanged() on every call.
    void setValue(int value);

private:
    QIcon m_icon;
    QString m_message;
    int m_messageType = 0;
    int m_messageDuration = 0;
    QString m_status;
    int m_statusDuration = 0;
    int m_value = 0;
};

/**
 * A method of the indicator run when an item's state is entered or left.
 * A bare name resolves to the slot without parameters, else to the one
 * taking the state (AbstractIndicatorState*); anything else stays unresolved
 * and does nothing.
 */
class CORVANE_EXPORT IndicatorMethod
{
public:
    IndicatorMethod();
    IndicatorMethod(IndicatorItem* item, const QByteArray& signature);

    void execute() const;
    /// The resolved signature; empty when unresolved.
    QByteArray method() const;
    bool isResolved() const;

private:
    IndicatorItem* m_item = nullptr;
    int m_methodIndex = -1;
    int m_kind = 0;
};

/// The widget of one indicator state: its icon, shown while the state is
/// active, with the widgets attached to the state.
class CORVANE_EXPORT IndicatorItem : public QWidget
{
    Q_OBJECT
public:
    IndicatorItem(Indicator* indicator, AbstractIndicatorState* state, QWidget* parent = nullptr);
    ~IndicatorItem() override;

    void attachWidget(QWidget* widget);
    void detachWidget(QWidget* widget);
    QList<QWidget*> widgets() const;
    void setParentItem(IndicatorItem* item);
    AbstractIndicatorState* state() const;
    Indicator* indicator() const;
    void setEnterMethod(const QByteArray& signature);
    IndicatorMethod enterMethod() const;
    void setExitMethod(const QByteArray& signature);
    IndicatorMethod exitMethod() const;

    QSize sizeHint() const override;

protected slots:
    void enter();
    void exit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Indicator* m_indicator;
    AbstractIndicatorState* m_state;
    QList<QWidget*> m_widgets;
    QHBoxLayout* m_childLayout;
    IndicatorMethod m_enterMethod;
    IndicatorMethod m_exitMethod;
};

/**
 * A small widget of the status bar's tray showing the state of some part of
 * the system. It runs a state machine of its own; each indicator state has
 * an item (its icon) shown while the state is active, and widgets attached
 * to states are shown while one of those states is active. Entering a state
 * announces its message and status text, while the indicator is on screen.
 */
class CORVANE_EXPORT Indicator : public QWidget
{
    Q_OBJECT
public:
    enum AttachmentLocation { AttachedLeft = 0, AttachedRight = 1 };
    Q_ENUM(AttachmentLocation)

    explicit Indicator(QWidget* parent = nullptr);
    ~Indicator() override;

    void addState(AbstractIndicatorState* state, const QByteArray& enterMethod = QByteArray(),
                  const QByteArray& exitMethod = QByteArray());
    void setInitialState(QState* state);
    void attachWidget(QWidget* widget, AbstractIndicatorState* state);
    void detachWidget(QWidget* widget, AbstractIndicatorState* state);
    void assignEnterMethod(AbstractIndicatorState* state, const QByteArray& method);
    void assignExitMethod(AbstractIndicatorState* state, const QByteArray& method);
    void setAttachedWidgetAlignment(QWidget* widget, Qt::Alignment alignment);
    Qt::Alignment attachedWidgetAlignment(QWidget* widget) const;
    void setDefaultAttachedAlignment(Qt::Alignment alignment);
    Qt::Alignment defaultAttachedAlignment() const;
    void setAttachmentLocation(AttachmentLocation location);
    AttachmentLocation attachmentLocation() const;

    void postEvent(QEvent* event, QStateMachine::EventPriority priority = QStateMachine::NormalPriority);
    int postDelayedEvent(QEvent* event, int msecs);
    bool cancelDelayedEvent(int id);

    void setDeletedOnFinish(bool deleted);
    bool isDeletedOnFinish() const;
    bool isRunning() const;
    bool isCurrentState(AbstractIndicatorState* state) const;
    QSet<AbstractIndicatorState*> currentStates() const;
    QStateMachine* machine() const;
    /// The item of @p state; null when the state was never added.
    IndicatorItem* item(AbstractIndicatorState* state) const;

    void enterItem(IndicatorItem* item);
    void exitItem(IndicatorItem* item);

public slots:
    virtual void start();
    void stop();

signals:
    void messageChanged(const QString& message, int type, int duration);
    void statusChanged(const QString& status, int duration);
    void started();
    void stopped();
    void finished();

protected slots:
    virtual void enter(Corvane::AbstractIndicatorState* state);
    virtual void exit(Corvane::AbstractIndicatorState* state);
    virtual void finish();

private slots:
    void finishIndicating();

private:
    IndicatorItem* addStateItem(QAbstractState* state);
    void placeAttachedWidget(QWidget* widget);
    /// Gives up one use of an attached widget; the last use takes it out of the row.
    void releaseAttachedWidget(QWidget* widget);

    QStateMachine* m_machine;
    QHash<AbstractIndicatorState*, IndicatorItem*> m_items;
    QHash<QWidget*, int> m_useCounts;
    QHash<QWidget*, Qt::Alignment> m_alignments;
    QHBoxLayout* m_attachedRow;
    QHBoxLayout* m_itemRow;
    QHBoxLayout* m_mainLayout;
    bool m_deletedOnFinish = false;
    AttachmentLocation m_location = AttachedRight;
    Qt::Alignment m_defaultAlignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace Corvane
