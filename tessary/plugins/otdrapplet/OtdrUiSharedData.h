#pragma once
// Thread: GUI thread only.

#include "tessary/lib/ui/widget/otdr/TraceEventIconProvider.h"

#include "corvane/lib/applet/system/FileDialogInitializer.h"
#include "corvane/lib/ui/widget/traceview/StyleSheetableTraceViewStyle.h"

#include <QExplicitlySharedDataPointer>
#include <QPointer>
#include <QSharedData>

namespace Tessary {

/**
 * What the screens of one OTDR applet share, held by every OTDR screen
 * through an explicitly shared handle (OtdrScreen::sharedData()): whether to
 * ask before modified traces are discarded, the start values of the file
 * dialogs, the event icon provider factory and the trace view style.
 *
 * A record starts with the confirmation on, an empty initializer and a
 * parentless factory and style of its own. When the last handle goes, the
 * factory and the style go with it unless they have a QObject parent by then.
 */
class OtdrUiSharedData : public QSharedData
{
public:
    OtdrUiSharedData();
    ~OtdrUiSharedData();

    bool isClosingConfirmed() const { return m_confirmClosingTraces; }
    void setClosingConfirmed(bool confirm) { m_confirmClosingTraces = confirm; }

    Corvane::FileDialogInitializer* fileDialogInitializer() { return &m_fileDialogInitializer; }
    const Corvane::FileDialogInitializer* fileDialogInitializer() const { return &m_fileDialogInitializer; }

    /// Null once the factory is gone.
    TraceEventIconProviderFactory* iconProviderFactory() const { return m_iconProviderFactory.data(); }
    /// Takes @p factory; the one before is deleted later when it has no parent.
    void setIconProviderFactory(TraceEventIconProviderFactory* factory);

    /// Null once the style is gone.
    Corvane::StyleSheetableTraceViewStyle* traceViewStyle() const { return m_traceViewStyle.data(); }

private:
    OtdrUiSharedData(const OtdrUiSharedData&) = delete;
    OtdrUiSharedData& operator=(const OtdrUiSharedData&) = delete;

    bool m_confirmClosingTraces = true;
    Corvane::FileDialogInitializer m_fileDialogInitializer;
    QPointer<TraceEventIconProviderFactory> m_iconProviderFactory;
    QPointer<Corvane::StyleSheetableTraceViewStyle> m_traceViewStyle;
};

using OtdrUiSharedDataPointer = QExplicitlySharedDataPointer<OtdrUiSharedData>;

} // namespace Tessary
