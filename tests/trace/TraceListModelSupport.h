/*
 * Builds synthetic traces and events and puts test-controlled answers behind the interfaces that a
 * model queries. The fake file manager changes its tables before it emits a signal, so a slot that
 * asks back sees the new state. The fake icon provider encodes the event type as a colour, which
 * the free colourOf() reads back from a decoration value. Captured log lines sit in one static
 * list, so a test calls installLogCapture() to empty it before it checks logged().
 */
#pragma once
// Fixtures shared by the trace list model tests: traces, fakes of the file
// manager, the event qualifier and the icon provider, and a log capture.

#include "corvane/lib/trace/EventQualifier.h"
#include "corvane/lib/trace/TraceFileManager.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/trace/Trace.h"
#include "corvane/lib/trace/TraceEvent.h"
#include "corvane/lib/trace/TraceEventIconProvider.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <limits>

namespace TestSupport {

/// Backscatter falling by 0.33 dB/km from 30 dB, one sample every metre.
inline Corvane::Trace::Data fibreSamples(int n)
{
    Corvane::Trace::Data data;
    data.resize(n);
    // With one sample per metre, sample 1000 lies at 1 km and holds 30 - 0.33 = 29.67 dB.
    for (int i = 0; i < n; ++i)
        data[i] = 30.0f - 0.33f * 0.001f * float(i);
    return data;
}

// The resolution of 0.001 km matches the spacing fibreSamples() assumes. With no sample count the
// trace gets no data at all. No parent is set, so the caller has to see to its deletion.
inline Corvane::Trace* makeTrace(int samples = 0)
{
    auto* trace = new Corvane::Trace;
    trace->setResolution(0.001f);
    if (samples > 0)
        trace->setData(fibreSamples(samples));
    return trace;
}

// Sets no loss; a test that runs the event through FakeQualifier has to set one itself.
inline Corvane::TraceEvent* makeEvent(float location, Corvane::TraceEvent::Placement placement,
                                      Corvane::TraceEvent::Type type = Corvane::TraceEvent::Nonreflective)
{
    auto* event = new Corvane::TraceEvent;
    event->setLocation(location);
    event->setPlacement(placement);
    event->setType(type);
    event->setCreationMethod(Corvane::TraceEvent::Manual);
    return event;
}

/// Answers from a table filled by the test.
class FakeFileManager : public Corvane::TraceFileManager
{
public:
    bool isModified(Corvane::Trace* trace) const override
    {
        // A trace without a stored path counts as modified, since it was never saved. After save()
        // it is unmodified until markModified() names it.
        return !paths.contains(trace) || modifiedTraces.contains(trace);
    }
    QString filePathOf(Corvane::Trace* trace) const override { return paths.value(trace); }

    void save(Corvane::Trace* trace, const QString& path)
    {
        paths.insert(trace, path);
        modifiedTraces.remove(trace);
        emit saved(trace, path);
    }
    void markModified(Corvane::Trace* trace)
    {
        modifiedTraces.insert(trace);
        emit modified(trace);
    }

    QHash<Corvane::Trace*, QString> paths;
    QSet<Corvane::Trace*> modifiedTraces;
};

/// Fails every event whose loss is not below the limit.
class FakeQualifier : public Corvane::EventQualifier
{
public:
    explicit FakeQualifier(float maximumLoss) : limit(maximumLoss) {}
    bool isCompliant(Corvane::TraceEvent* event) const override
    {
        // A missing event passes. A NaN loss fails, because a comparison with NaN is false.
        return !event || event->loss() < limit;
    }
    float limit;
};

/// One colour per event type; records every request.
class FakeIconProvider : public Corvane::AbstractTraceEventIconProvider
{
public:
    struct Request {
        Corvane::TraceEvent::Type type;
        Corvane::TraceEvent::Placement placement;
        Corvane::TraceEvent::Cause cause;
        Corvane::TraceEvent::Anomalies anomalies;
        bool flag;
    };

    // Types other than these three share black, so a test cannot tell them apart by colour.
    static QColor colourOf(Corvane::TraceEvent::Type type)
    {
        switch (type) {
        case Corvane::TraceEvent::Reflective:
            return Qt::red;
        case Corvane::TraceEvent::Nonreflective:
            return Qt::green;
        case Corvane::TraceEvent::Macrobend:
            return Qt::blue;
        default:
            return Qt::black;
        }
    }

    QIcon createIcon(Corvane::TraceEvent::Type type, Corvane::TraceEvent::Placement placement,
                     Corvane::TraceEvent::Cause cause, Corvane::TraceEvent::Anomalies anomalies,
                     bool flag) const override
    {
        requests.append({type, placement, cause, anomalies, flag});
        QPixmap pixmap(8, 8);
        pixmap.fill(colourOf(type));
        return QIcon(pixmap);
    }

    // Signals that icons are out of date but keeps the recorded requests, so a test can count the
    // ones that follow.
    void changeIcons() { emit invalidated(); }

    // Mutable because createIcon() is const but has to record its arguments.
    mutable QList<Request> requests;
};

// The fake icons are filled with one colour, so the pixel in the middle stands for the whole. A
// value without an icon gives an invalid colour, which differs from the black of the default case.
inline QColor colourOf(const QVariant& decoration)
{
    const QIcon icon = decoration.value<QIcon>();
    if (icon.isNull())
        return QColor();
    return icon.pixmap(8, 8).toImage().pixelColor(4, 4);
}

/// Collects the lines logged on one logger.
class LogCapture : public el::LogDispatchCallback
{
public:
    // Static, because the logging library creates the callback object itself and tests hold no
    // pointer to it. The list is built on first use.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

protected:
    void handle(const el::LogDispatchData* data) override
    {
        lines().append(QString::fromStdString(data->logMessage()->message()));
    }
};

inline void installLogCapture()
{
    // The static initialiser registers the callback once per process, while the clear below runs
    // on each call. Earlier lines therefore do not leak into the next test.
    static const bool installed = [] {
        el::Helpers::installLogDispatchCallback<LogCapture>("TraceListModelTestCapture");
        return true;
    }();
    Q_UNUSED(installed);
    LogCapture::lines().clear();
}

// Matches a part of a line, so a test need not know the full text of the message.
inline bool logged(const QString& fragment)
{
    for (const QString& line : LogCapture::lines()) {
        if (line.contains(fragment))
            return true;
    }
    return false;
}

} // namespace TestSupport
