#pragma once
// Thread: the thread of the device that uses it; the bus serialises transfers.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/hal/bus/spi/SpiBus.h"

#include <QIODevice>

namespace Corvane {

/**
 * An unbuffered, sequential QIODevice over a shared SpiBus that it does not
 * own. QIODevice read() and write() are one-way SPI transfers; closing the
 * socket leaves the bus open.
 */
class CORVANE_EXPORT SpiSocket : public QIODevice
{
    Q_OBJECT

public:
    explicit SpiSocket(SpiBus* bus, QObject* parent = nullptr);
    ~SpiSocket() override;

    SpiBus* bus() const { return m_bus; }

    bool isSequential() const override { return true; }
    /// Opens the bus first when it is not open; false without a bus or when it stays closed.
    bool open(OpenMode mode) override;
    bool atEnd() const override { return false; }
    qint64 bytesToWrite() const override { return 0; }
    bool canReadLine() const override { return false; }

    /// -1 unless the socket has a bus and is open for reading or writing.
    qint64 readAndWrite(const char* tx, char* rx, qint64 length);
    qint64 readAndWrite(const int* tx, int* rx, qint64 count);

    /// The bus's stored configuration; all zero without a bus.
    SpiConfiguration configuration() const;
    void setConfiguration(const SpiConfiguration& configuration);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool usable() const;

    SpiBus* m_bus;
};

} // namespace Corvane
