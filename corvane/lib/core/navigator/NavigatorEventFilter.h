#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QObject>

namespace Corvane {

class Navigator;
class NavigatorGraph;

/**
 * Installed by its navigator on the root and on every watched widget: hands
 * arrow keys and wheel turns to the widget's node as the node's policy
 * nibbles say, forwards focus changes to the node, and updates the
 * navigator when the layout may have changed (coalesced while events are
 * pending). A child of its navigator.
 */
class CORVANE_EXPORT NavigatorEventFilter : public QObject
{
    Q_OBJECT

public:
    explicit NavigatorEventFilter(Navigator* navigator);
    ~NavigatorEventFilter() override;

    Navigator* navigator() const;
    NavigatorGraph* graph() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace Corvane
