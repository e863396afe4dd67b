#pragma once
// Thread: GUI thread. Each channel's interrupt monitor and the jog-wheel
// reader run in threads of their own.

#include "tessary/TessaryExport.h"

#include "corvane/lib/platform/AbstractPlatform.h"

#include <QStringList>

#include <memory>

namespace Corvane {
class I2cBus;
class SpiBus;
} // namespace Corvane

namespace Tessary {

class Bus;
class DisplayManager;
class PowerManager;
class SleepParticipants;
class WheelController;

/**
 * The instrument's platform. Owns the SPI bus, the I2C bus and the jog-wheel
 * controller from construction on; setup() takes their device paths from the
 * options "--i2c", "--spi" and "--wheel" of the running program or else from
 * the settings "bus/i2c/device", "bus/spi/device" and "input/wheel/device",
 * and builds the bus with its two module channels (channel 0: GPIO 170 and
 * the SPI socket; channel 1: GPIO 143), the module control bus, the power
 * manager and the display manager. A device goes to the channel named by the
 * last character of its setting "path" ("0" or "1").
 *
 * A bus node that cannot be opened does not fail setup(): the bus logs it
 * and devices find out when they open their socket. teardown() closes
 * nothing. The main program never deletes the platform.
 */
class TESSARY_EXPORT Platform : public Corvane::AbstractPlatform
{
    Q_OBJECT

public:
    /// GPIO lines of the channels' data-ready interrupts.
    static constexpr int Channel0Gpio = 170;
    static constexpr int Channel1Gpio = 143;

    explicit Platform(const Corvane::Settings& settings, QObject* parent = nullptr);
    /// Deletes the bus it made before the SPI and I2C buses the bus refers to.
    ~Platform() override;

    QString modelName() const override;
    QString serialNumber() const override;
    QString manufacturer() const override;

    /**
     * Applies "--i2c", "--spi" and "--wheel": each takes the next argument
     * as its value, whatever it looks like (the empty text when none is
     * left); everything else is skipped.
     */
    void applyArguments(const QStringList& arguments);

    Corvane::SpiBus* spiBus() const { return m_spiBus.get(); }
    Corvane::I2cBus* i2cBus() const { return m_i2cBus.get(); }
    WheelController* wheelController() const { return m_wheelController; }

    void installBus(Bus* bus);
    void installPower(PowerManager* manager);
    void installDisplay(DisplayManager* manager);

protected:
    /// Always true; see the class comment.
    bool setup() override;
    bool teardown() override;
    /// 0 or 1 from the last character of the device's setting "path"; -1 otherwise.
    int addressOf(const Corvane::AbstractDevice* device) const override;

private slots:
    void printDebugMessage(const QString& message);

private:
    std::unique_ptr<Corvane::SpiBus> m_spiBus;
    std::unique_ptr<Corvane::I2cBus> m_i2cBus;
    WheelController* m_wheelController;
    std::unique_ptr<SleepParticipants> m_sleepParticipants;
    Bus* m_ownBus = nullptr;
    PowerManager* m_powerManager = nullptr;
};

} // namespace Tessary
