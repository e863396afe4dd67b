#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"

#include "corvane/lib/ui/ExplicitTransition.h"
#include "corvane/lib/ui/Indicator.h"

class QProgressBar;

namespace Tessary {

/**
 * A transition of the file copy indicator between two of its states, with
 * the progress bar it updates. It adds itself to the source state, which
 * owns it.
 */
class SYSTEMAPPLET_EXPORT FileCopyIndicatorTransition : public Corvane::ExplicitTransition
{
    Q_OBJECT

public:
    FileCopyIndicatorTransition(Corvane::IndicatorState* source, Corvane::IndicatorState* target,
                                QProgressBar* progressBar);
    ~FileCopyIndicatorTransition() override;

    QProgressBar* progressBar() const { return m_progressBar; }
    Corvane::IndicatorState* sourceIndicatorState() const;
    Corvane::IndicatorState* targetIndicatorState() const;

private:
    QProgressBar* m_progressBar;
};

/// Preparing begins: the bar shows that it is busy.
class SYSTEMAPPLET_EXPORT PreparingStartedTransition : public FileCopyIndicatorTransition
{
    Q_OBJECT

public:
    using FileCopyIndicatorTransition::FileCopyIndicatorTransition;

protected:
    void onTransition(QEvent* event) override;
};

/// Preparing ends with the number of entries to transfer: the bar's maximum.
class SYSTEMAPPLET_EXPORT PreparingCompletedTransition : public FileCopyIndicatorTransition
{
    Q_OBJECT

public:
    using FileCopyIndicatorTransition::FileCopyIndicatorTransition;

    using FileCopyIndicatorTransition::trigger;
    void trigger(int count);
    /// The count of the last trigger.
    int count() const { return m_count; }

protected:
    void onTransition(QEvent* event) override;

private:
    int m_count = 0;
};

/// One more entry started: the bar steps and the status names the entry.
class SYSTEMAPPLET_EXPORT FileStartedTransition : public FileCopyIndicatorTransition
{
    Q_OBJECT

public:
    using FileCopyIndicatorTransition::FileCopyIndicatorTransition;

    using FileCopyIndicatorTransition::trigger;
    void trigger(const QString& path);

protected:
    void onTransition(QEvent* event) override;

private:
    QString m_path;
};

/// The transfer ended well: the closing text counts the announced entries.
class SYSTEMAPPLET_EXPORT FinishedTransition : public FileCopyIndicatorTransition
{
    Q_OBJECT

public:
    using FileCopyIndicatorTransition::FileCopyIndicatorTransition;

protected:
    void onTransition(QEvent* event) override;
};

/**
 * The status-bar indicator of one background copy or move: "Preparing To
 * Transfer Files..." with a busy bar, then a progress bar "%p% (%v of %m)"
 * with "Transfering: " and the entry being transferred, and a closing text
 * shown for 6000 ms: "Successfully Transfered <n> Files", "File Transfer
 * Failed" or "File Transfer Cancelled". Each slot triggers its transition;
 * a trigger whose source state is not active then is dropped. Preparing
 * that fails leaves it showing nothing.
 *
 * The machine takes the transitions later, from the event loop. When the
 * indicator goes before it has taken a closing one that was triggered (it
 * is deleted soon after its operation, and deferred deletions may come
 * first), the closing text is announced as the indicator goes: the user
 * learns how the transfer ended whatever the order of the queued events.
 */
class SYSTEMAPPLET_EXPORT FileCopyIndicator : public Corvane::Indicator
{
    Q_OBJECT

public:
    explicit FileCopyIndicator(QWidget* parent = nullptr);
    ~FileCopyIndicator() override;

    QProgressBar* progressBar() const { return m_progressBar; }
    Corvane::IndicatorState* initialState() const { return m_initialState; }
    Corvane::IndicatorState* preparingState() const { return m_preparingState; }
    Corvane::IndicatorState* preparingFailedState() const { return m_preparingFailedState; }
    Corvane::IndicatorState* copyingState() const { return m_copyingState; }
    Corvane::IndicatorState* finishedState() const { return m_finishedState; }
    Corvane::IndicatorState* failedState() const { return m_failedState; }
    Corvane::IndicatorState* cancelledState() const { return m_cancelledState; }

public slots:
    void onPreparingStarted();
    void onPreparingFailed();
    void onPreparingCompleted(int fileCount);
    void onFileStarted(const QString& filePath);
    void onFinished();
    void onFailed();
    void onCancelled();

private:
    /// Records in m_requestedState where @p transition, triggered now, leads.
    void follow(FileCopyIndicatorTransition* transition);
    bool isClosingState(Corvane::IndicatorState* state) const;

    QProgressBar* m_progressBar;
    Corvane::IndicatorState* m_initialState;
    Corvane::IndicatorState* m_preparingState;
    Corvane::IndicatorState* m_preparingFailedState;
    Corvane::IndicatorState* m_copyingState;
    Corvane::IndicatorState* m_finishedState;
    Corvane::IndicatorState* m_failedState;
    Corvane::IndicatorState* m_cancelledState;
    PreparingStartedTransition* m_preparingStarted;
    FileCopyIndicatorTransition* m_preparingFailed;
    PreparingCompletedTransition* m_preparingCompleted;
    FileStartedTransition* m_fileStarted;
    FinishedTransition* m_finished;
    FileCopyIndicatorTransition* m_failed;
    FileCopyIndicatorTransition* m_cancelled;
    /// The state the machine is in once it has taken every transition
    /// triggered so far.
    Corvane::IndicatorState* m_requestedState;
};

} // namespace Tessary
