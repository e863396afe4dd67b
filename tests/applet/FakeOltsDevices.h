/*
 * Both fakes send their on/off and wavelength setters through one shared base, which logs the call
 * and then stores the value for the getters to return. The meter adds power figures that a test
 * sets directly, and a reference table keyed by wavelength from which relative power is worked out
 * at each call. Setters emit no signal; a reading goes out when the test asks for one.
 */
#pragma once
// A fake power meter and a fake light source for the OLTS applet tests:
// plain state the test sets and reads, and every command written to commands.

#include "corvane/lib/device/ILightSource.h"
#include "corvane/lib/device/IPowerMeter.h"

#include "../device/FakeDevice.h"

#include <QMap>

// What both fakes share: on or off at one wavelength, every command noted.
struct FakeTunable
{
    QStringList commands;
    bool enabled = false;
    int current = 0;

    void switchTo(bool on)
    {
        // The bool is formatted as a number, giving "setEnabled 1" or "setEnabled 0". Repeating
        // the present state is logged too, so redundant calls show.
        commands << QStringLiteral("setEnabled %1").arg(on);
        enabled = on;
    }
    void tuneTo(int wavelength)
    {
        // The wavelength is not checked against the offered list.
        commands << QStringLiteral("setWavelength %1").arg(wavelength);
        current = wavelength;
    }
};

class FakePowerMeter : public FakeDevice, public Corvane::Implements<Corvane::IPowerMeter>, public FakeTunable
{
    Q_OBJECT

public:
    // The default list is deliberately not in ascending order, and wavelengths() returns it as
    // given.
    explicit FakePowerMeter(QList<int> offered = {1550, 850, 1310})
        : m_offered(offered)
    {
        Corvane::Interface<Corvane::IPowerMeter>::bind(this);
    }

    QMap<int, qreal> references;
    qreal absolute = -12.5;
    qreal measured = 0.056;

    void setEnabled(bool on) override { switchTo(on); }
    bool isEnabled() const override { return enabled; }
    void setWavelength(int wavelength) override { tuneTo(wavelength); }
    int wavelength() const override { return current; }
    QList<int> wavelengths() const override { return m_offered; }
    qreal absolutePower() const override { return absolute; }
    // With absolute at -12.5 and a reference of -10 this gives -2.5; a wavelength without a
    // reference counts as 0, so the result equals absolute.
    qreal relativePower() const override { return absolute - references.value(current); }
    qreal measuredPower() const override { return measured; }
    void calibrate(int wavelength, qreal slope, qreal intercept) override
    {
        // Only logged: the power figures stay unchanged.
        commands << QStringLiteral("calibrate %1 %2 %3").arg(wavelength).arg(slope).arg(intercept);
    }
    void setReferencePower(qreal power) override
    {
        commands << QStringLiteral("setReferencePower %1").arg(power);
        // Stored under the tuned wavelength, which is key 0 until the first setWavelength().
        references[current] = power;
    }
    qreal referencePower() const override { return references.value(current); }
    void setReferencePower(int wavelength, qreal power) override
    {
        commands << QStringLiteral("setReferencePower %1 %2").arg(wavelength).arg(power);
        references[wavelength] = power;
    }
    qreal referencePower(int wavelength) const override { return references.value(wavelength); }

    // Sends the given values as they are; absolutePower() and relativePower() keep answering from
    // the stored state.
    void emitReading(qreal absolutePower, qreal relativePower) { emit powerReadingChanged(absolutePower, relativePower); }

signals:
    void powerReadingChanged(qreal absolutePower, qreal relativePower);

private:
    QList<int> m_offered;
};

class FakeLightSource : public FakeDevice, public Corvane::Implements<Corvane::ILightSource>, public FakeTunable
{
    Q_OBJECT

public:
    FakeLightSource() { Corvane::Interface<Corvane::ILightSource>::bind(this); }

    void setEnabled(bool on) override { switchTo(on); }
    bool isEnabled() const override { return enabled; }
    void setWavelength(int wavelength) override { tuneTo(wavelength); }
    int wavelength() const override { return current; }
    QList<int> wavelengths() const override { return {1550, 1310}; }
};
