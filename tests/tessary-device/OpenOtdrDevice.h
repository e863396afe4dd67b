#pragma once
// Thread: the test's main thread.

#include "tessary/lib/device/otdr/OtdrDevice.h"

/// The OTDR device with its set-up open to tests that run it without a platform.
class OpenOtdrDevice : public Tessary::OtdrDevice
{
    Q_OBJECT

public:
    using OtdrDevice::OtdrDevice;
    using OtdrDevice::setup;
};
