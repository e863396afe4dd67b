#pragma once
// Thread: GUI thread of the test program.

#include "corvane/lib/platform/AbstractPlatform.h"
#include "tessary/lib/platform/DisplayManager.h"

/// A platform with nothing but the display of the simulated daemon.
class DisplayPlatform : public Corvane::AbstractPlatform
{
public:
    DisplayPlatform() : AbstractPlatform(Corvane::Settings()) {}
    QString modelName() const override { return QString(); }
    QString serialNumber() const override { return QString(); }
    QString manufacturer() const override { return QString(); }

protected:
    bool setup() override
    {
        setDisplay(new Tessary::DisplayManager(this));
        return true;
    }
    bool teardown() override { return true; }
    int addressOf(const Corvane::AbstractDevice*) const override { return -1; }
};
