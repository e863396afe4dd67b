#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/platform/AbstractPowerSource.h"

#include <QList>
#include <QObject>

namespace Corvane {

/**
 * The instrument's power supply as the framework sees it: the power sources,
 * the batteries among them and the primary battery. The sources belong to
 * the manager. Its constructor registers the battery state and source type
 * meta types so that they travel in queued signals.
 */
class CORVANE_EXPORT AbstractPowerManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractPowerManager(QObject* parent = nullptr);
    ~AbstractPowerManager() override;

public slots:
    virtual QList<AbstractPowerSource*> powerSources() const = 0;
    virtual QList<AbstractBattery*> batteries() const = 0;
    /// The first battery; null when there is none.
    virtual AbstractBattery* primaryBattery() const = 0;

signals:
    void powerSourceInserted(Corvane::AbstractPowerSource* source);
    void powerSourceRemoved(Corvane::AbstractPowerSource* source);
    void sleepRequested();
    void shutdownRequested();
};

} // namespace Corvane
