#pragma once
// Helpers of the plug-in tests: loader files, the recording loader script and
// a capture of the lines logged on "core-plugin". Thread: GUI thread.

#include "corvane/lib/core/Log.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace LoaderFixture {

/// Writes @p bytes to @p path (directories made); false on failure.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/**
 * The loader script. Its first argument is a file of steps, one a line:
 * a count, a tab and a text. It prints the text (printf %b, so "\n" is a line
 * feed; one write) and then reads that many reply lines from its standard
 * input, appending each to the file named by its second argument. It also
 * records its working directory in "pwd.txt".
 */
inline QByteArray recorderScript()
{
    return "pwd > pwd.txt\n"
           "while IFS='\t' read -r n text <&3; do\n"
           "  printf '%b' \"$text\"\n"
           "  i=0\n"
           "  while [ \"$i\" -lt \"$n\" ]; do\n"
           "    IFS= read -r reply || exit 1\n"
           "    printf '%s\\n' \"$reply\" >> \"$2\"\n"
           "    i=$((i+1))\n"
           "  done\n"
           "done 3< \"$1\"\n";
}

/// A step of the recorder script: print @p text, then read @p replies lines.
inline QByteArray step(int replies, const QByteArray& text)
{
    return QByteArray::number(replies) + '\t' + text + '\n';
}

/// The recorded replies, one per line.
inline QStringList replies(const QString& path)
{
    const QByteArray bytes = readFile(path);
    if (bytes.isEmpty())
        return QStringList();
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

/// Lines logged on "core-plugin" since the last clear().
class LogCapture : public el::LogDispatchCallback
{
public:
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }
    static void install() { el::Helpers::installLogDispatchCallback<LogCapture>("LoaderFixtureCapture"); }
    static void clear() { lines().clear(); }
    static bool contains(const QString& text)
    {
        for (const QString& line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

protected:
    void handle(const el::LogDispatchData* data) override
    {
        if (data->logMessage()->logger()->id() == "core-plugin")
            lines().append(QString::fromStdString(data->logMessage()->message()));
    }
};

} // namespace LoaderFixture
