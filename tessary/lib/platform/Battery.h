#pragma once
// Thread: GUI thread.

#include "tessary/TessaryExport.h"

#include "corvane/lib/platform/AbstractPowerSource.h"

class QTimer;

namespace Tessary {

class DaemonProxy;

/**
 * The battery as the power daemon reports it on "/powerManager/battery".
 * Every getter reads one property when called; a property that cannot be
 * read gives false, 0, the empty string or the null date. A 1000 ms timer
 * runs while the daemon reports the battery present.
 */
class TESSARY_EXPORT Battery : public Corvane::AbstractBattery
{
    Q_OBJECT
public:
    explicit Battery(QObject* parent = nullptr);
    ~Battery() override;

    bool isPresent() const override;
    QString vendor() const override;
    QString model() const override;
    QString serial() const override;
    QDate manufactureDate() override;

    State state() const override;
    void refreshState() override;
    void refreshStateAsynchronously() override;
    /// No effect: the battery always reports mode 1.
    void setLowPowerStateMode(LowPowerStateMode mode) override;
    LowPowerStateMode lowPowerStateMode() const override;
    qreal fullEnergy() const override;
    qreal remainingEnergy() const override;
    qreal fullDesignEnergy() const override;
    void setRemainingChargeAlarm(float alarm) override;
    qreal remainingChargeAlarm() const override;
    void setRemainingTimeAlarm(int alarm) override;
    int remainingTimeAlarm() const override;
    qreal voltage() const override;
    int timeToEmpty() const override;
    int timeToFull() const override;
    qreal remaingingCharge() const override;
    bool isRechargeable() const override;
    bool isCharging() const override;
    QString errorMessage() const override;

    QString remoteObjectPath() const;

public slots:
    void updateState();
    void handlePresentChanged(bool present);
    void propagateStateChanged(int state);

private:
    qreal realProperty(const char* name) const;
    int intProperty(const char* name) const;

    DaemonProxy* m_proxy = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace Tessary
