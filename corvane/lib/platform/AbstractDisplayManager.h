#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QImage>
#include <QObject>

namespace Corvane {

/**
 * The instrument's screen: brightness (a fraction, 0 to 1), size in pixels,
 * physical size and pixel format. Getters may block on the platform's
 * display daemon.
 */
class CORVANE_EXPORT AbstractDisplayManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDisplayManager(QObject* parent = nullptr);
    ~AbstractDisplayManager() override;

    virtual void setBrightness(float value) = 0;
    virtual float brightness() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual QImage::Format pixelFormat() const = 0;
    virtual float physicalWidth() const = 0;
    virtual float physicalHeight() const = 0;
    virtual float diagonalSize() const = 0;
};

} // namespace Corvane
