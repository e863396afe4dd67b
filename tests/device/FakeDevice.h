#pragma once
// Small devices for the device tests: every perform step can be made to
// fail and is counted.

#include "corvane/lib/device/AbstractDevice.h"

#include <QHash>

class FakeDevice : public Corvane::AbstractDevice
{
    Q_OBJECT

public:
    explicit FakeDevice(const Corvane::Settings& settings = Corvane::Settings(), QObject* parent = nullptr)
        : AbstractDevice(settings, parent)
    {
    }

    bool isBusy(const QString&) const override { return false; }
    bool canSleep() const override { return sleepAllowed; }

    bool sleepAllowed = true;
    QHash<QString, bool> fails;     // step name -> make it fail
    QHash<QString, int> calls;      // step name -> times run
    QStringList log;                // every step and host call, in order

    void emitMeasured(int value) { emit measured(value); }

signals:
    void measured(int value);

protected:
    bool step(const QString& name)
    {
        ++calls[name];
        log.append(name);
        return !fails.value(name);
    }
    bool performReset() override { return step(QStringLiteral("reset")); }
    bool performSleep() override { return step(QStringLiteral("sleep")); }
    bool performWakeup() override { return step(QStringLiteral("wakeup")); }
    bool performShutdown() override { return step(QStringLiteral("shutdown")); }
    bool performKill() override { return step(QStringLiteral("kill")); }
    bool setup() override
    {
        log.append(QStringLiteral("setup"));
        return !fails.value(QStringLiteral("setup")) && AbstractDevice::setup();
    }
    bool teardown() override
    {
        log.append(QStringLiteral("teardown"));
        return !fails.value(QStringLiteral("teardown")) && AbstractDevice::teardown();
    }
};
