#pragma once
// Fakes for the OTDR applet tests: an OTDR device that answers from lists
// and counts the commands it gets, and a UI root that records the applet's
// events and can refuse the about-to changes. GUI thread only.

#include "corvane/lib/applet/AbstractUi.h"
#include "corvane/lib/applet/otdr/OtdrAppletEvents.h"
#include "corvane/lib/device/otdr/IOtdr.h"
#include "corvane/lib/device/otdr/scanner/AbstractOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/AutoOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/ManualOtdrScanner.h"
#include "corvane/lib/device/otdr/scanner/OtdrDiagnostic.h"
#include "corvane/lib/hal/AbstractBus.h"
#include "corvane/lib/trace/Trace.h"

#include "../device/FakeDevice.h"

#include "corvane/lib/core/serializer/SerializerFactoryManager.h"

#include <QEvent>
#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

/**
 * A device with the OTDR interface. Queries answer from the public lists;
 * start() and quit() are counted in `commands` and do what the switches
 * say. The nine progress signals are the device's own, emitted by the test.
 * With an address it sits on a channel of that index.
 */
class FakeOtdr : public FakeDevice, public Corvane::Implements<Corvane::IOtdr>
{
    Q_OBJECT

public:
    // The device's signals carry the short name, as the real device's do.
    using Trace = Corvane::Trace;

    explicit FakeOtdr(const QString& name, QList<Corvane::FiberMode> modes = {Corvane::Singlemode},
                      int address = -1)
        : modeList(modes)
    {
        setObjectName(name);
        Corvane::Interface<Corvane::IOtdr>::bind(this);
        if (address >= 0)
            m_channel.reset(new Corvane::AbstractChannel(address, nullptr));
        checker.setName(QStringLiteral("Connection Check"));
        diagnosticList = {&detector, &checker};
    }

    QList<Corvane::FiberMode> modeList;
    QHash<int, QList<int>> wavelengthLists{{Corvane::Singlemode, {1310, 1550}}, {Corvane::Multimode, {850, 1300}}};
    QList<int> pulseWidthList{10, 30, 100};
    QStringList units{QStringLiteral("km")};
    /// Ranges by unit and pulse width; when empty, every known unit offers
    /// pulse width / 10 and / 5.
    QHash<QString, QHash<int, QList<float>>> rangeLists;
    QStringList commands;
    bool scanning = false;
    bool startResult = true;
    bool acceptScanner = true;
    /// Run inside start(), before it returns (a device reports diagnostics there).
    std::function<void(Corvane::Trace*)> onStart;
    /// Run inside quit(), after it is counted.
    std::function<void()> onQuit;
    Corvane::LiveFiberDetector detector;
    Corvane::ConnectorChecker checker;
    QList<Corvane::OtdrDiagnostic*> diagnosticList;
    /// Made by createManualScanner() and createAutoScanner(); null when unset.
    std::function<Corvane::AbstractOtdrScanner*(bool automatic, QObject* parent)> scannerMaker;

    Corvane::AbstractChannel* channel() const override { return m_channel.get(); }
    bool isBusy(const QString&) const override { return scanning; }

    bool setScanner(Corvane::AbstractOtdrScanner* scanner) override
    {
        commands << QStringLiteral("setScanner %1").arg(scanner ? scanner->objectName() : QStringLiteral("null"));
        if (!acceptScanner || scanning)
            return false;
        m_scanner = scanner;
        return true;
    }
    bool isScanner(Corvane::AbstractOtdrScanner* scanner) const override { return scanner == m_scanner; }
    Corvane::AbstractOtdrScanner* createManualScanner(QObject* parent) const override
    {
        return scannerMaker ? scannerMaker(false, parent) : nullptr;
    }
    Corvane::AbstractOtdrScanner* createAutoScanner(QObject* parent) const override
    {
        return scannerMaker ? scannerMaker(true, parent) : nullptr;
    }
    bool isScanning() const override { return scanning; }
    Corvane::Trace* trace() override { return m_trace; }
    QList<int> wavelengths() const override
    {
        return wavelengthLists.value(Corvane::Singlemode) + wavelengthLists.value(Corvane::Multimode);
    }
    QList<int> wavelengths(Corvane::FiberMode mode) const override { return wavelengthLists.value(mode); }
    QList<int> pulseWidths(Corvane::FiberMode mode) const override
    {
        return modeList.contains(mode) ? pulseWidthList : QList<int>();
    }
    QList<float> ranges(Corvane::FiberMode, int pulseWidth, const QString& unit) const override
    {
        if (!rangeLists.isEmpty())
            return rangeLists.value(unit).value(pulseWidth);
        return units.contains(unit) ? QList<float>{pulseWidth / 10.0f, pulseWidth / 5.0f} : QList<float>();
    }
    QList<float> resolutions(Corvane::FiberMode, int, float range) const override { return {range / 1000.0f}; }
    QList<Corvane::FiberMode> modes() const override { return modeList; }
    QStringList rangeUnits() const override { return units; }
    void setDiagnostics(const QList<Corvane::OtdrDiagnostic*>& list) override { diagnosticList = list; }
    QList<Corvane::OtdrDiagnostic*> diagnostics() const override { return diagnosticList; }
    void setDiagnosticsEnabled(bool enabled) override
    {
        commands << QStringLiteral("setDiagnosticsEnabled %1").arg(enabled);
        m_diagnosticsEnabled = enabled;
    }
    bool isDiagnosticsEnabled() const override { return m_diagnosticsEnabled; }
    bool start(Corvane::Trace* trace) override
    {
        commands << QStringLiteral("start");
        m_trace = trace;
        if (onStart)
            onStart(trace);
        return startResult;
    }
    void quit() override
    {
        commands << QStringLiteral("quit");
        if (onQuit)
            onQuit();
    }

    Corvane::AbstractOtdrScanner* currentScanner() const { return m_scanner; }

    /// Makes the scanner maker give the device library's manual and automatic
    /// scanners, named after the device and " manual" or " auto".
    void useRealScanners()
    {
        scannerMaker = [this](bool automatic, QObject* parent) -> Corvane::AbstractOtdrScanner* {
            Corvane::AbstractOtdrScanner* scanner = automatic
                ? static_cast<Corvane::AbstractOtdrScanner*>(new Corvane::AutoOtdrScanner(parent))
                : new Corvane::ManualOtdrScanner(parent);
            scanner->setObjectName(objectName() + (automatic ? QStringLiteral(" auto") : QStringLiteral(" manual")));
            return scanner;
        };
    }

signals:
    void diagnosticsStarted();
    void diagnosticsFinished(bool passed, QString message);
    void preparingStarted(Trace* trace);
    void preparingFinished(Trace* trace);
    void scanningStarted(Trace* trace);
    void scanningFinished(Trace* trace);
    void updateAvailable(Trace* trace, int current, int total);
    void errorOccured(int error, QString message);
    void aborted(Trace* trace);

private:
    std::unique_ptr<Corvane::AbstractChannel> m_channel;
    QPointer<Corvane::AbstractOtdrScanner> m_scanner;
    QPointer<Corvane::Trace> m_trace;
    bool m_diagnosticsEnabled = true;
};

/**
 * A UI root that is installed and shown and records what the applet sends:
 * "1007 new,old", "1017 name", "1018 name", "1019 mode", "1020 mode" (a null
 * device is "null"), the other events by number, and every posted message.
 * refuseDevice and refuseFiberMode clear the accept flag of 1017 and 1019;
 * onEvent runs inside the delivery.
 */
class RecordingUi : public Corvane::AbstractUi
{
    Q_OBJECT

public:
    explicit RecordingUi(Corvane::AbstractApplet* applet, QStringList* log = nullptr)
        : AbstractUi(applet)
        , log(log ? log : &events)
    {
    }

    QStringList events;
    QStringList* log;
    QStringList messages;
    QList<QPointer<Corvane::Trace>> traces;
    bool refuseDevice = false;
    bool refuseFiberMode = false;
    std::function<void(QEvent*)> onEvent;

    /// The 1007 entries only.
    QStringList states() const { return events.filter(QStringLiteral("1007 ")); }

    void install() override {}
    void uninstall() override {}
    bool isInstalled() const override { return true; }
    bool isVisible() const override { return true; }
    bool isEnabled() const override { return true; }
    void setVisible(bool) override {}
    void setEnabled(bool) override {}
    void update() override {}
    void postMessage(const QString& text, int, bool) override { messages << text; }
    void postWarning(const QString& text, int, bool) override { messages << text; }
    void postError(const QString& text, int, bool) override { messages << text; }
    void postEvent(QEvent* event) override { delete event; }

    bool sendEvent(QEvent* event) override
    {
        using namespace Corvane;
        const auto name = [](AbstractDevice* d) { return d ? d->objectName() : QStringLiteral("null"); };
        QString entry = QString::number(int(event->type()));
        if (auto* e = dynamic_cast<OtdrStateChangeEvent*>(event)) {
            entry += QStringLiteral(" %1,%2").arg(e->newState()).arg(e->oldState());
            traces << e->trace();
        } else if (auto* e = dynamic_cast<DeviceAboutToChangeEvent*>(event)) {
            entry += QLatin1Char(' ') + name(e->device());
            if (refuseDevice)
                e->setAllowed(false);
        } else if (auto* e = dynamic_cast<DeviceChangeEvent*>(event)) {
            entry += QLatin1Char(' ') + name(e->device());
        } else if (auto* e = dynamic_cast<FiberModeAboutToChangeEvent*>(event)) {
            entry += QStringLiteral(" %1").arg(int(e->mode()));
            if (refuseFiberMode)
                e->setAllowed(false);
        } else if (auto* e = dynamic_cast<FiberModeChangeEvent*>(event)) {
            entry += QStringLiteral(" %1").arg(int(e->mode()));
        }
        log->append(entry);
        if (onEvent)
            onEvent(event);
        return true;
    }
};

/// Qt's debug channel as the applet writes its event dump there; install()
/// records every debug message in lines() until the capture goes.
class DebugCapture
{
public:
    DebugCapture() { lines().clear(); s_previous = qInstallMessageHandler(record); }
    ~DebugCapture() { qInstallMessageHandler(s_previous); }
    static QStringList& lines()
    {
        static QStringList recorded;
        return recorded;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtDebugMsg)
            lines() << text;
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

#ifdef SOR_PLUGIN_DIR
/// The serializer registry of the test, with the ".sor" plug-in of the built tree.
inline Corvane::SerializerFactoryManager* sorRegistry()
{
    static Corvane::SerializerFactoryManager registry;
    static const bool loaded = (registry.addPluginDirectory(QStringLiteral(SOR_PLUGIN_DIR)), true);
    Q_UNUSED(loaded);
    return &registry;
}
#endif
