#pragma once
// Thread: GUI thread. The processor's option setters they call are safe
// against a processing run on the scan thread (the options are atomic and
// read once per run).

#include <QByteArray>
#include <QObject>

namespace Corvane {
class FileWatcher;
}

namespace Tessary {

class OtdrProcessor;

/**
 * Retunes one option of a trace processor from a small text file that it
 * watches. Only the file's first line counts: it is read up to its line
 * feed, simplified (white space trimmed at both ends, inner runs made one
 * blank) and lower-cased; a line beginning with "#" leaves the option as
 * it is, any other line (the empty line included) goes to processLine().
 *
 * A file that does not exist when it is added is not watched. A file that
 * an editor replaces (written beside, then renamed over it) stays watched.
 * The processor is not owned and must outlive the configurator.
 */
class OtdrProcessorConfigurator : public QObject
{
    Q_OBJECT

public:
    OtdrProcessorConfigurator(OtdrProcessor* processor, QObject* parent);
    ~OtdrProcessorConfigurator() override;

    /// Watches @p filePath and applies it at once.
    void addFilePath(const QString& filePath);
    void removeFilePath(const QString& filePath);

public slots:
    void refresh(const QString& filePath);

protected:
    OtdrProcessor* processor() const { return m_processor; }
    virtual void processLine(const QByteArray& line) = 0;

private:
    Corvane::FileWatcher* m_watcher;
    OtdrProcessor* m_processor;
};

/// "front" or "back": where the baseline mean is taken.
class MeanLocationConfigurator : public OtdrProcessorConfigurator
{
    Q_OBJECT

public:
    MeanLocationConfigurator(OtdrProcessor* processor, QObject* parent);

protected:
    void processLine(const QByteArray& line) override;
};

/// "real", "abs" or "clip": how samples below the baseline are converted.
class NegativeValueMethodConfigurator : public OtdrProcessorConfigurator
{
    Q_OBJECT

public:
    NegativeValueMethodConfigurator(OtdrProcessor* processor, QObject* parent);

protected:
    void processLine(const QByteArray& line) override;
};

/// "none", "fixed" or "adjusted": where the buffer's start is cut.
class BaselineCutoffConfigurator : public OtdrProcessorConfigurator
{
    Q_OBJECT

public:
    BaselineCutoffConfigurator(OtdrProcessor* processor, QObject* parent);

protected:
    void processLine(const QByteArray& line) override;
};

/// Two numbers, start and end of the launch line; -1 for one that is
/// missing or no number.
class LaunchLineConfigurator : public OtdrProcessorConfigurator
{
    Q_OBJECT

public:
    LaunchLineConfigurator(OtdrProcessor* processor, QObject* parent);

protected slots:
    void processLine(const QByteArray& line) override;
};

} // namespace Tessary
