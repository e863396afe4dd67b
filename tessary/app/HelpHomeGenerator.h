#pragma once
// Thread: GUI thread (waits for the generator script, bounded).

#include <QString>
#include <QVector>

namespace Tessary {

/// One installed applet as the help home page lists it.
struct HelpApplet
{
    QString name;
    QString url;
};

/**
 * Generates the help home page by running a script: the interpreter is
 * chosen by the script's suffix ("php" runs php, "py" runs python or, where
 * only that exists, python3, "sh" runs sh), the script gets its own path and
 * a JSON text of the applets as its two arguments, and what it writes to
 * standard output replaces the page file atomically. Failures are logged as
 * warnings on "tessaryapp" and returned; none of them throws or blocks for
 * longer than the two time-outs.
 */
class HelpHomeGenerator
{
public:
    /// The time the script is given to start, and again to finish.
    static constexpr int defaultTimeout = 30000;

    enum class Outcome {
        Generated,     ///< exit code 0; the page holds the output
        NoOutput,      ///< exit code 0 without output; the page is unchanged
        NotWritten,    ///< exit code 0, but the page file could not be written
        NotSupported,  ///< no interpreter for the script's suffix
        FailedToStart, ///< the interpreter did not start
        TimedOut,      ///< the script did not finish in time (it is killed)
        Failed         ///< non-zero exit code or a crash
    };

    explicit HelpHomeGenerator(int startTimeoutMs = defaultTimeout, int finishTimeoutMs = defaultTimeout);

    /// The program run for a script of suffix @p type; empty when none.
    static QString interpreterFor(const QString& type);

    /**
     * The applets as one JSON object, {"applets": [{"name":..,"url":..},..]},
     * names and URLs escaped as JSON strings. Applets without a help URL are
     * left out.
     */
    static QString homeJson(const QVector<HelpApplet>& applets);

    /**
     * Runs @p script (whose suffix is @p type) with the applets and writes
     * its output to @p pageFile. @p homeText names the home in log lines.
     */
    Outcome generate(const QString& script, const QString& type, const QString& pageFile,
                     const QVector<HelpApplet>& applets, const QString& homeText) const;

    /// The arguments a script is started with: its path and the JSON text.
    static QStringList argumentsFor(const QString& script, const QVector<HelpApplet>& applets);

private:
    int m_startTimeout;
    int m_finishTimeout;
};

} // namespace Tessary
