#pragma once
// Thread: GUI thread (events are sent and posted there).

#include "corvane/CorvaneExport.h"

#include <QEvent>

namespace Corvane {

/**
 * Base of every custom event of the system. Made with the accept flag
 * cleared, so a receiver must accept it explicitly. The numbers 1001 to 5199
 * belong to the system and are reserved by registerTypes() at start-up.
 */
class CORVANE_EXPORT CorvaneEvent : public QEvent
{
public:
    enum : int {
        FirstType = 1001,
        LastType = 5199,

        BatteryChange = 1001,
        PowerChange = 1002,
        OtdrStateChange = 1007,
        AppletAboutToOpen = 1009,
        AppletOpen = 1010,
        AppletAboutToClose = 1011,
        AppletClose = 1012,
        AppletAboutToSave = 1013,
        AppletSave = 1014,
        AppletAboutToRestore = 1015,
        AppletRestore = 1016,
        DeviceAboutToChange = 1017,
        DeviceChanged = 1018,
        FiberModeAboutToChange = 1019,
        FiberModeChanged = 1020,
        ExplicitTransition = 1021,
        MeasurementModeChange = 1022,
    };

    explicit CorvaneEvent(int type);
    ~CorvaneEvent() override;

    /// Reserves every number from 1001 to 5199 with QEvent::registerEventType,
    /// in ascending order.
    static void registerTypes();
    /// Whether the event's number lies from 1001 to 5199.
    static bool canCast(const QEvent* event);
    /// The event itself when canCast() holds and it is a CorvaneEvent; null
    /// for any other event, also a plain QEvent that carries one of the
    /// numbers.
    static CorvaneEvent* cast(QEvent* event);
};

} // namespace Corvane
