#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/otdrapplet/OtdrGroupScreen.h"
#include "tessary/plugins/otdrapplet/OtdrUiSharedData.h"

namespace Tessary {

/**
 * An OTDR screen with the data the applet's screens share. Each screen is
 * made with a record of its own; at setup a screen whose parent is an OTDR
 * screen adopts the parent's record, so that once installed every screen of
 * the applet uses the root screen's. A subclass's setup() calls this one
 * first.
 */
class OtdrScreen : public OtdrGroupScreen
{
    Q_OBJECT

public:
    OtdrScreen(const QString& name, Corvane::OtdrApplet* applet, const Corvane::Settings& settings, int roles,
               Corvane::StandardOtdrAppletModel* model);
    OtdrScreen(const QString& name, Corvane::AbstractScreen* parent, int roles);
    ~OtdrScreen() override;

    Corvane::OtdrApplet* applet() const override;
    Corvane::StandardOtdrAppletModel* model() const override;

    OtdrUiSharedData* sharedData() const { return m_sharedData.data(); }

    /**
     * Decides the fate of every trace of the applet's file manager before
     * they are discarded; removes none. With auto-save on, each modified
     * trace is saved (to its file, else under its generated name; one whose
     * file is a test's record, see isTestRecord(), under its generated name
     * too) and a failure asks for another path, Discard or Cancel. With
     * auto-save off and the closing confirmation on, each modified trace is
     * asked about.
     * False when the user cancelled: the caller keeps every trace.
     */
    bool prepareToCloseTraces();

protected:
    void setup() override;
    /// A modified trace with samples: one whose closing may lose a
    /// measurement, and the only kind of trace worth writing back.
    static bool holdsChanges(Corvane::TraceFileManager* files, Corvane::Trace* trace);
    /// True for a trace open under a file the screen keeps as the record of
    /// a test (not the user's own file): auto-save never writes an edit into
    /// it. None here.
    virtual bool isTestRecord(Corvane::Trace* trace) const;

private:
    bool autoSaveTraces(Corvane::TraceFileManager* files);
    bool confirmClosingTraces(Corvane::TraceFileManager* files);

    OtdrUiSharedDataPointer m_sharedData;
};

} // namespace Tessary
