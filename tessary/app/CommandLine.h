#pragma once
// Thread: any (pure functions of their arguments).

#include <QString>
#include <QStringList>

namespace Tessary {

/**
 * The command line of tessaryapp: the program's own options, each taking the
 * next argument as its value, and "--help" ("-h"); the logging library's
 * own ("--verbose", "--v=LEVEL", "--default-log-file=FILE", ...), each one
 * argument, are known too. Qt's own options are
 * Qt's: it takes them off the command line when the application object is
 * made, so they are never checked here.
 */
namespace CommandLine {

enum class Verdict {
    Run,  ///< start, with whatever is not known dropped
    Help, ///< the options are asked for
};

struct Check
{
    Verdict verdict = Verdict::Run;
    /// The arguments the program does not know, in order: each is dropped
    /// and the next one examined, so that scripts that pass more than the
    /// program reads still start it.
    QStringList dropped;
};

/**
 * Reads @p arguments (without the program's name) by the program's grammar:
 * an option's value is never taken for an option, and an option given last
 * without its value is known. "--help" or "-h" anywhere asks for help.
 */
Check check(const QStringList& arguments);

/// The usage line and every option with what it sets, for @p program.
QString usage(const QString& program);

} // namespace CommandLine

} // namespace Tessary
