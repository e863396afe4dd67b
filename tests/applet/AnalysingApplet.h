#pragma once
// An OTDR applet on the installed simulated platform, built as the applet's
// builder builds it: it analyses with the analysis plug-in named in its
// settings, judges with an event qualifier and runs with the post-processing
// off and auto-save off, as a fresh instrument does. GUI thread only.

#include "FakeOtdrApplet.h"

#include "corvane/lib/applet/otdr/OtdrAnalysisPluginLoader.h"
#include "corvane/lib/applet/otdr/OtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletScannerManager.h"
#include "corvane/lib/core/Settings.h"
#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/Fiber.h"
#include "corvane/lib/trace/TraceAnalyzer.h"

#include <QString>

#include <memory>

namespace OtdrTest {

struct AnalysingApplet
{
    // The analyzer outlives the applet that uses it.
    std::unique_ptr<Corvane::TraceAnalyzer> analyzer;
    std::unique_ptr<Corvane::OtdrApplet> applet;

    /// Builds and installs the applet on @p settingsFile for @p fiber at
    /// @p wavelength. Empty when it is Ready on a device, else what failed.
    QString build(const QString& settingsFile, Corvane::OtdrApplet::ScanMode mode, int wavelength,
                  const Corvane::Fiber& fiber)
    {
        clear();
        Corvane::Settings settings(settingsFile);
        settings.setValue(QStringLiteral("analysisPlugin"), QStringLiteral("libotdranalysis.so"));
        applet.reset(new Corvane::OtdrApplet(settings));
        new RecordingUi(applet.get());
        applet->setScannerManager(new Corvane::OtdrAppletScannerManager);
        analyzer.reset(Corvane::OtdrAnalysisPluginLoader::createAnalyzer(settings));
        if (!analyzer)
            return QStringLiteral("the analysis plug-in gave no analyzer");
        applet->setAnalyzer(analyzer.get());
        applet->setEventQualifier(new Corvane::EventQualifier(applet.get()));
        applet->setScanMode(mode);
        applet->setAnalysisEnabled(true);
        applet->setProcessingEnabled(false);
        applet->install();
        if (applet->state() != Corvane::AbstractOtdrApplet::Ready || !applet->device())
            return QStringLiteral("the applet is not ready on a device (state %1)").arg(applet->state());
        applet->setFiber(fiber);
        applet->setWavelength(wavelength);
        applet->setAutoSaveEnabled(false);
        return QString();
    }

    /// A manual scan of @p pulseWidth over @p range at the device's first
    /// resolution for them, lasting @p duration seconds. False when the
    /// device offers no resolution for the pair.
    bool setManualParameters(int pulseWidth, float range, qreal duration)
    {
        applet->setPulseWidth(pulseWidth);
        applet->setRange(range);
        const QList<float> resolutions = applet->resolutions(pulseWidth, range);
        if (resolutions.isEmpty())
            return false;
        applet->setResolution(resolutions.first());
        applet->setDuration(duration);
        return true;
    }

    void clear()
    {
        applet.reset();
        analyzer.reset();
    }
};

} // namespace OtdrTest
