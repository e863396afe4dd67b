#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/navigator/Navigator.h"

#include <QPointer>
#include <QString>

class QFocusEvent;
class QKeyEvent;
class QWheelEvent;
#include <QWidget>

namespace Corvane {

/**
 * One navigated widget in a navigator's graph: its four neighbours (a side
 * without neighbour links to the node itself), its policy word and the
 * focus code of a move under way.
 *
 * Widget-specific nodes derive from it and call the base handlers for what
 * they leave alone. Nodes are created, linked and deleted by their graph.
 *
 * A focus code handed to the focus handlers holds the move's reason in bits
 * 0-3, the move's code in bits 4-7 (gaining: 1 right, 2 left, 3 down, 4 up;
 * losing: 5 left, 6 right, 7 up, 8 down), 0x100 on the node gaining focus
 * and 0x200 on the node losing it; 0 when the change did not come from a
 * move of this navigator.
 */
class CORVANE_EXPORT NavigationNode
{
public:
    enum FocusReason {
        NoFocusReason = 0,
        NavigationFocusReason = 1, ///< every key and wheel move of the nodes
        AlternateFocusReason = 2
    };

    explicit NavigationNode(QWidget* widget);

    /// True when the event is consumed.
    virtual bool keyPressEvent(QKeyEvent* event);
    virtual bool wheelEvent(QWheelEvent* event, Navigator::WheelDirection wheelDirection);
    /// True keeps the focus event from the widget; the base returns false.
    virtual bool focusInEvent(QFocusEvent* event, int focusCode);
    virtual bool focusOutEvent(QFocusEvent* event, int focusCode);

    bool moveFocusLeft(FocusReason reason);
    bool moveFocusRight(FocusReason reason);
    bool moveFocusUp(FocusReason reason);
    bool moveFocusDown(FocusReason reason);
    bool moveFocus(Navigator::Direction direction, FocusReason reason);

    bool handleFocusIn(QFocusEvent* event);
    bool handleFocusOut(QFocusEvent* event);

    /// The widget; null once it has been destroyed.
    QWidget* widget() const { return m_widget; }
    Navigator* navigator() const { return m_navigator; }
    void setNavigator(Navigator* navigator) { m_navigator = navigator; }

    NavigationNode* left() const { return m_left; }
    NavigationNode* right() const { return m_right; }
    NavigationNode* up() const { return m_up; }
    NavigationNode* down() const { return m_down; }
    NavigationNode* neighbor(Navigator::Direction direction) const;
    void setLeft(NavigationNode* node) { m_left = node; }
    void setRight(NavigationNode* node) { m_right = node; }
    void setUp(NavigationNode* node) { m_up = node; }
    void setDown(NavigationNode* node) { m_down = node; }
    void setNeighbor(Navigator::Direction direction, NavigationNode* node);

    NavigationPolicy policy() const { return m_policy; }
    void setPolicy(NavigationPolicy policy) { m_policy = policy; }
    /// Nibble @p index (0-7) of the policy word.
    uint nibble(int index) const { return (m_policy >> (4 * index)) & 0xF; }
    int focusCode() const { return m_focusCode; }

    QString toString() const;

    /// The key nibble of an arrow key (Left 0, Right 1, Up 2, Down 3); -1
    /// for any other key.
    static int keyNibble(int key);
    /// The turn of a wheel event: its vertical angle delta, or the
    /// horizontal one when there is no vertical part.
    static int wheelDelta(const QWheelEvent* event);

    virtual ~NavigationNode();

protected:
    QPointer<QWidget> m_widget;
    Navigator* m_navigator = nullptr;
    NavigationNode* m_left = nullptr;
    NavigationNode* m_right = nullptr;
    NavigationNode* m_up = nullptr;
    NavigationNode* m_down = nullptr;
    NavigationPolicy m_policy = 0;
    int m_focusCode = 0;

private:
    Q_DISABLE_COPY(NavigationNode)

    bool handleStep(uint nibble, Navigator::Direction direction);
};

} // namespace Corvane
