/*
 * Builds the help home page by running a script and saving what it prints. generate() picks the
 * interpreter from the script's type, hands the script the applets as one JSON argument, waits for
 * it and writes its standard output to the page file. Writing is attempted only after a normal
 * exit with code 0 and some output; the other outcomes return before it and differ in what they
 * log.
 */
#include "tessary/app/HelpHomeGenerator.h"

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/Log.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Tessary {

namespace {

QString jsonString(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace

HelpHomeGenerator::HelpHomeGenerator(int startTimeoutMs, int finishTimeoutMs)
    : m_startTimeout(startTimeoutMs)
    , m_finishTimeout(finishTimeoutMs)
{
}

// An empty result means the type is not supported, and generate() stops on it. When neither Python
// is found, "python" is returned and the failure shows up when the process is started.
QString HelpHomeGenerator::interpreterFor(const QString& type)
{
    if (type == QLatin1String("php"))
        return QStringLiteral("php");
    if (type == QLatin1String("sh"))
        return QStringLiteral("sh");
    if (type == QLatin1String("py")) {
        // Systems that ship only Python 3 have no "python".
        if (QStandardPaths::findExecutable(QStringLiteral("python")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            return QStringLiteral("python3");
        return QStringLiteral("python");
    }
    return QString();
}

// Applets ("A", "u") and ("B", "") give {"applets": [{"name":"A","url":"u"}]}; an empty list gives
// {"applets": []}.
QString HelpHomeGenerator::homeJson(const QVector<HelpApplet>& applets)
{
    QStringList objects;
    for (const HelpApplet& applet : applets) {
        if (applet.url.isEmpty())
            continue;
        // Both values go into one arg() call, which replaces the markers in a single pass: a "%2"
        // inside an applet's name stays text.
        objects << QStringLiteral("{\"name\":%1,\"url\":%2}").arg(jsonString(applet.name), jsonString(applet.url));
    }
    return QStringLiteral("{\"applets\": [") + objects.join(QLatin1Char(',')) + QStringLiteral("]}");
}

QStringList HelpHomeGenerator::argumentsFor(const QString& script, const QVector<HelpApplet>& applets)
{
    return {script, homeJson(applets)};
}

// Blocks the calling thread: up to the start timeout, then up to the finish timeout, and after a
// kill up to the finish timeout once more.
HelpHomeGenerator::Outcome HelpHomeGenerator::generate(const QString& script, const QString& type,
                                                       const QString& pageFile,
                                                       const QVector<HelpApplet>& applets,
                                                       const QString& homeText) const
{
    const QString interpreter = interpreterFor(type);
    if (interpreter.isEmpty()) {
        CLOG(WARNING, "tessaryapp") << "help html script is not supported" << qUtf8Printable(homeText);
        return Outcome::NotSupported;
    }

    const QStringList arguments = argumentsFor(script, applets);
    CLOG(DEBUG, "tessaryapp") << arguments.at(1);

    QProcess process;
    // Keeps error output apart, since standard output becomes the page.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setWorkingDirectory(QFileInfo(script).absolutePath());
    process.start(interpreter, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(m_startTimeout)) {
        CLOG(WARNING, "tessaryapp") << "unable to execute help html script" << qUtf8Printable(homeText);
        CLOG(WARNING, "tessaryapp") << "    process.error =" << int(process.error()) << process.errorString();
        return Outcome::FailedToStart;
    }
    if (!process.waitForFinished(m_finishTimeout)) {
        CLOG(WARNING, "tessaryapp") << "help html script timed out" << qUtf8Printable(homeText);
        process.kill();
        // Gives the killed process time to end before the QProcess is destroyed.
        process.waitForFinished(m_finishTimeout);
        return Outcome::TimedOut;
    }

    const QByteArray output = process.readAllStandardOutput();
    // The exit code is meaningful only after a normal exit, so a crash counts as a failure
    // whatever the code is.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        if (output.isEmpty())
            return Outcome::NoOutput;
        // The old page stays whole unless the new one was written completely.
        QString error;
        if (!Corvane::writeFileAtomically(pageFile, output, &error)) {
            CLOG(WARNING, "tessaryapp") << "FAILED to write the help page" << qUtf8Printable(pageFile) << "-" << qUtf8Printable(error);
            return Outcome::NotWritten;
        }
        return Outcome::Generated;
    }

    CLOG(WARNING, "tessaryapp") << "help html script failed" << qUtf8Printable(homeText);
    CLOG(WARNING, "tessaryapp") << "    exit code =" << process.exitCode() << "status =" << int(process.exitStatus());
    CLOG(WARNING, "tessaryapp") << "    script output:";
    // Logged line by line; a final newline leaves an empty last piece, which is skipped.
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray& line : lines) {
        if (!line.isEmpty())
            CLOG(WARNING, "tessaryapp") << QString(QStringLiteral("    ") + QString::fromLocal8Bit(line));
    }
    return Outcome::Failed;
}

} // namespace Tessary
