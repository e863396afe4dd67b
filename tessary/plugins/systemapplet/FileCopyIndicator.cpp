/*
 * Shows the progress of a file transfer as a state machine, one IndicatorState for each phase,
 * joined by transitions that carry the data. A slot notes the coming state in m_requestedState
 * through follow() and triggers its transition. When the machine takes one, its onTransition() may
 * update the shared progress bar and the text of the target state. The expected order is preparing
 * started, preparing completed with the count, files started, then one ending. The destructor
 * reads m_requestedState to announce an ending not yet taken.
 */
#include "tessary/plugins/systemapplet/FileCopyIndicator.h"

#include "corvane/lib/core/FileNameCodec.h"

#include <QIcon>
#include <QProgressBar>
#include <QStyle>

namespace Tessary {

namespace {

// How long the closing texts stay in the status bar, also after the
// indicator itself is gone.
constexpr int closingTextMsecs = 6000;

QString finishedText(int count)
{
    return QStringLiteral("Successfully Transfered %1 Files").arg(count);
}

} // namespace

// --- Transitions ------------------------------------------------------------

FileCopyIndicatorTransition::FileCopyIndicatorTransition(Corvane::IndicatorState* source,
                                                         Corvane::IndicatorState* target, QProgressBar* progressBar)
    : Corvane::ExplicitTransition(nullptr), m_progressBar(progressBar)
{
    setTargetState(target);
    if (source)
        source->addTransition(this);
}

FileCopyIndicatorTransition::~FileCopyIndicatorTransition() = default;

Corvane::IndicatorState* FileCopyIndicatorTransition::sourceIndicatorState() const
{
    return qobject_cast<Corvane::IndicatorState*>(sourceState());
}

Corvane::IndicatorState* FileCopyIndicatorTransition::targetIndicatorState() const
{
    return qobject_cast<Corvane::IndicatorState*>(targetState());
}

void PreparingStartedTransition::onTransition(QEvent* /*event*/)
{
    if (!progressBar())
        return;
    // A new QProgressBar holds -1. FileStartedTransition adds 1 to the value, so it has to start
    // from 0 for the first entry to count as 1. QProgressBar draws the range 0 to 0 as busy.
    progressBar()->setValue(0);
    progressBar()->setRange(0, 0);
}

void PreparingCompletedTransition::trigger(int count)
{
    // Stored before the trigger, as onTransition() reads it when the machine gets there, and the
    // destructor of the indicator may need it even earlier.
    m_count = count;
    trigger();
}

void PreparingCompletedTransition::onTransition(QEvent* /*event*/)
{
    QProgressBar* bar = progressBar();
    if (!bar)
        return;
    // The value 0 set when preparing started lies inside the new range and is kept. A count of 0
    // leaves the range at 0 to 0, so the bar stays busy.
    bar->setRange(0, m_count);
    // Wide enough for its longest text, the last step's: a narrower bar
    // cuts it ("75% (3 of").
    QString longest = bar->format();
    // With the format "%p% (%v of %m)" and a count of 12 the text measured is "100% (12 of 12)".
    longest.replace(QLatin1String("%p"), QStringLiteral("100"))
        .replace(QLatin1String("%v"), QString::number(m_count))
        .replace(QLatin1String("%m"), QString::number(m_count));
    // The frame and a little air on either side of the text.
    const int margins = 2 * (bar->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, bar) + 4);
    bar->setMinimumWidth(bar->fontMetrics().horizontalAdvance(longest) + margins);
}

void FileStartedTransition::trigger(const QString& path)
{
    m_path = path;
    trigger();
}

void FileStartedTransition::onTransition(QEvent* /*event*/)
{
    // With a maximum of 3 the entries show as 1, 2 and 3; QProgressBar ignores a value above its
    // maximum, so a fourth start leaves it at 3.
    if (progressBar())
        progressBar()->setValue(progressBar()->value() + 1);
    // Qt calls onTransition() after the source state is left and before the target is entered, so
    // the text is in place when m_copyingState is entered again.
    if (Corvane::IndicatorState* copying = targetIndicatorState())
        copying->setStatus(QStringLiteral("Transfering: ") + Corvane::displayedFileName(m_path));
}

void FinishedTransition::onTransition(QEvent* /*event*/)
{
    // The count announced, whatever number of entries was started.
    const int count = progressBar() ? progressBar()->maximum() : 0;
    if (Corvane::IndicatorState* finished = targetIndicatorState())
        finished->setStatus(finishedText(count), closingTextMsecs);
}

// --- Indicator ----------------------------------------------------------------

FileCopyIndicator::FileCopyIndicator(QWidget* parent)
    : Corvane::Indicator(parent)
    , m_progressBar(new QProgressBar(this))
    , m_initialState(new Corvane::IndicatorState)
    , m_preparingState(new Corvane::IndicatorState)
    , m_preparingFailedState(new Corvane::IndicatorState)
    , m_copyingState(new Corvane::IndicatorState)
    , m_finishedState(new Corvane::IndicatorState)
    , m_failedState(new Corvane::IndicatorState)
    , m_cancelledState(new Corvane::IndicatorState)
    , m_preparingStarted(new PreparingStartedTransition(m_initialState, m_preparingState, m_progressBar))
    , m_preparingFailed(new FileCopyIndicatorTransition(m_preparingState, m_preparingFailedState, m_progressBar))
    , m_preparingCompleted(new PreparingCompletedTransition(m_preparingState, m_copyingState, m_progressBar))
    , m_fileStarted(new FileStartedTransition(m_copyingState, m_copyingState, m_progressBar))
    , m_finished(new FinishedTransition(m_copyingState, m_finishedState, m_progressBar))
    , m_failed(new FileCopyIndicatorTransition(m_copyingState, m_failedState, m_progressBar))
    , m_cancelled(new FileCopyIndicatorTransition(m_copyingState, m_cancelledState, m_progressBar))
    , m_requestedState(m_initialState)
{
    m_initialState->setObjectName(QStringLiteral("_initialState"));
    m_preparingState->setObjectName(QStringLiteral("_preparingState"));
    m_preparingFailedState->setObjectName(QStringLiteral("_preparingFailedState"));
    m_copyingState->setObjectName(QStringLiteral("_copyingState"));
    m_finishedState->setObjectName(QStringLiteral("_finishedState"));
    m_failedState->setObjectName(QStringLiteral("_failedState"));
    m_cancelledState->setObjectName(QStringLiteral("_cancelledState"));

    for (Corvane::IndicatorState* state : {m_initialState, m_preparingState, m_preparingFailedState, m_copyingState,
                                           m_finishedState, m_failedState, m_cancelledState})
        addState(state, QByteArray(), QByteArray());

    m_progressBar->setFormat(QStringLiteral("%p% (%v of %m)"));
    attachWidget(m_progressBar, m_preparingState);
    attachWidget(m_progressBar, m_copyingState);

    const QIcon copying = QIcon::fromTheme(QStringLiteral("edit-copy"), QIcon());
    m_preparingState->setStatus(QStringLiteral("Preparing To Transfer Files..."));
    m_preparingState->setIcon(copying);
    m_copyingState->setIcon(copying);
    // FinishedTransition replaces this text with the one that has the count, just before the state
    // is entered.
    m_finishedState->setStatus(QStringLiteral("Successfully Transfered Files"), closingTextMsecs);
    m_failedState->setStatus(QStringLiteral("File Transfer Failed"), closingTextMsecs);
    m_cancelledState->setStatus(QStringLiteral("File Transfer Cancelled"), closingTextMsecs);
    setInitialState(m_initialState);
}

FileCopyIndicator::~FileCopyIndicator()
{
    // A closing transition triggered but not yet taken: its text is what
    // entering the state would have announced. Off screen (taken out of its
    // bar) the indicator announces nothing, as it would not in a state.
    if (!isClosingState(m_requestedState) || isCurrentState(m_requestedState) || !isVisible())
        return;
    // The transition has not run, so m_finishedState still has its text without a number, and the
    // bar may not have its maximum yet. The count therefore comes from the trigger of
    // m_preparingCompleted, which stored it at once.
    const QString status = m_requestedState == m_finishedState ? finishedText(m_preparingCompleted->count())
                                                                : m_requestedState->status();
    // QObject drops its connections in its own destructor, which runs after this one, so receivers
    // are still connected here.
    emit statusChanged(status, m_requestedState->statusDuration());
}

// m_preparingFailedState is an end as well, but it is given no text, so there is nothing to
// announce for it.
bool FileCopyIndicator::isClosingState(Corvane::IndicatorState* state) const
{
    return state == m_finishedState || state == m_failedState || state == m_cancelledState;
}

// The machine takes the triggers in order and drops one whose source state
// is not active then; the record follows the same rule as they are made.
void FileCopyIndicator::follow(FileCopyIndicatorTransition* transition)
{
    // If onCancelled() and then onFinished() arrive while copying, the first moves the record to
    // m_cancelledState. The second starts from m_copyingState, which no longer matches, so the
    // record stays and the text announced is that of the cancellation.
    if (transition->sourceState() == m_requestedState)
        m_requestedState = transition->targetIndicatorState();
}

void FileCopyIndicator::onPreparingStarted()
{
    follow(m_preparingStarted);
    m_preparingStarted->trigger();
}

void FileCopyIndicator::onPreparingFailed()
{
    follow(m_preparingFailed);
    m_preparingFailed->trigger();
}

void FileCopyIndicator::onPreparingCompleted(int fileCount)
{
    follow(m_preparingCompleted);
    m_preparingCompleted->trigger(fileCount);
}

void FileCopyIndicator::onFileStarted(const QString& filePath)
{
    follow(m_fileStarted);
    m_fileStarted->trigger(filePath);
}

void FileCopyIndicator::onFinished()
{
    follow(m_finished);
    m_finished->trigger();
}

// Leads out of m_copyingState only; a failure while still preparing goes through
// onPreparingFailed().
void FileCopyIndicator::onFailed()
{
    follow(m_failed);
    m_failed->trigger();
}

void FileCopyIndicator::onCancelled()
{
    follow(m_cancelled);
    m_cancelled->trigger();
}

} // namespace Tessary
