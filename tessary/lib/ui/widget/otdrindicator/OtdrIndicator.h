#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/ui/Indicator.h"

#include <QAbstractTransition>
#include <QHash>

class QProgressBar;

namespace Tessary {

/**
 * A transition of the OTDR indicator's machine: taken on an OTDR state
 * change event (1007) whose new state is the number it was made for.
 */
class TESSARY_EXPORT OtdrChangeTransition : public QAbstractTransition
{
    Q_OBJECT
public:
    OtdrChangeTransition(QAbstractState* target, int state);
    int state() const { return m_state; }

protected:
    bool eventTest(QEvent* event) override;
    void onTransition(QEvent* event) override;

private:
    int m_state;
};

/**
 * The OTDR applet's item in the status bar: one indicator state per applet
 * state number, each reachable from every other (itself included) by an
 * OtdrChangeTransition, and a progress bar shown while scanning.
 */
class TESSARY_EXPORT OtdrIndicator : public Corvane::Indicator
{
    Q_OBJECT
public:
    explicit OtdrIndicator(QWidget* parent = nullptr);
    ~OtdrIndicator() override;

    /// The indicator state of an applet state number, or null.
    Corvane::IndicatorState* state(int number) const;
    /// Stores @p state under @p number (replacing an earlier entry); null for a null state.
    Corvane::IndicatorState* addState(int number, Corvane::IndicatorState* state);
    /// A known number keeps its state and only takes the icon and status.
    Corvane::IndicatorState* addState(int number, const QIcon& icon, const QString& status, int duration);
    Corvane::IndicatorState* addState(int number, const QString& status, int duration);
    Corvane::IndicatorState* addState(int number, const QIcon& icon);
    Corvane::IndicatorState* addState(int number);
    QProgressBar* progressBar() const { return m_progressBar; }

    /// The states of the applet's states 0 to 9 with their icons and texts;
    /// the progress bar shows while scanning.
    virtual void setupDefault();

public slots:
    /// @p percentComplete is a fraction: 1.0 is complete.
    void setScanningProgress(qreal percentComplete);
    void setBusy(bool busy);

protected slots:
    void onOtdrStateChanged(int state, int oldState, const QString& message);

private:
    void rebuildTransitions();

    QHash<int, Corvane::IndicatorState*> m_states;
    QProgressBar* m_progressBar;
    // The last report received, to tell a stale one (see onOtdrStateChanged).
    bool m_reported = false;
    int m_reportedState = 0;
    int m_reportedOldState = 0;
};

} // namespace Tessary
