#pragma once
// Thread: GUI thread. Loader commands are waited for synchronously on it.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/Settings.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

class QPluginLoader;

namespace Corvane {

namespace Internal {
class LoaderChild;
}

/**
 * The host side of one plug-in loader file.
 *
 * A loader file ("name = value" lines) names a plug-in and its load and
 * unload commands. load() and unload() run those commands as child processes
 * (an argument list, no shell, working directory = the loader file's
 * directory) and serve the "@" commands the child writes on its standard
 * output, answering each with one UTF-8 reply line on its standard input:
 * "use" chooses the plug-in settings file, "get", "set" and "has" work on the
 * plug-in or system settings, "load" loads the plug-in library and asks its
 * factory (IFactory) to create its product, "unload" destroys the product.
 *
 * Unloading is logical: the library is loaded with
 * QLibrary::PreventUnloadHint, so objects it made may outlive the unload.
 * Deleting a loader neither runs its unload command nor destroys the product.
 *
 * Only the registries (FactoryManager) create loaders.
 */
class CORVANE_EXPORT FactoryPluginLoader : public QObject
{
    Q_OBJECT

public:
    enum ErrorCode {
        NoError = 0,
        UnknownCommand = 1,
        WrongNumberOfArguments = 2,
        PluginCreationFailed = 3,
        PluginLoadingFailed = 4,
        PluginUnloadingFailed = 5,
        PluginNotLoaded = 6,
        FileDoesNotExist = 7,
        SettingsNotLoaded = 8,
        SettingsCreationFailed = 9,
        SettingsFileDoesNotExist = 10,
    };
    Q_ENUM(ErrorCode)

    enum SettingsScope {
        PluginSettings = 0,
        SystemSettings = 1,
    };
    Q_ENUM(SettingsScope)

    /// Longest wait for one loader command (the system's value; a loader may
    /// be given a shorter one).
    static constexpr int CommandTimeout = 30000;
    /// Most reply bytes that may wait for a loader command to take them; a
    /// command that lets more pile up is killed.
    static constexpr int MaxPendingReplyBytes = 1024 * 1024;
    /// Longest protocol line a loader command may write (line feed excluded);
    /// a longer line is discarded.
    static constexpr int MaxProtocolLineBytes = 64 * 1024;

    /// @p commandTimeout bounds each loader command, in ms (clamped to
    /// 1 .. CommandTimeout).
    explicit FactoryPluginLoader(QObject* parent = nullptr, int commandTimeout = CommandTimeout);
    ~FactoryPluginLoader() override;

    // Loader file
    QString path() const;
    void setPath(const QString& path);
    QString variableValue(const QString& name) const;
    QStringList variableNames() const;
    /// Why the loader file could not be read whole (no regular file,
    /// unreadable, a line or the file too long); empty when it was.
    QString fileError() const;
    void updateVariables();
    QString loaderDirectoryPath() const;

    // Plug-in
    bool isPluginLoaded() const;
    QObject* plugin() const;
    void loadPlugin(const QString& path);
    void unloadPlugin();

    // Settings
    Settings settings(SettingsScope scope) const;
    void setSettings(const Settings& settings);
    Settings systemSettings() const;
    void setSystemSettings(const Settings& settings);
    bool areSettingsLoaded() const;
    void loadSettings(const QString& path);
    void copyVariablesToSettings();

    // Errors and result of the command being served
    ErrorCode errorCode() const;
    QString errorMessage() const;
    QString errorString() const;
    static QString errorString(int code);
    void setError(ErrorCode code, const QString& message = QString());
    void setErrorMessage(const QString& message);
    void resetError();

    QString result() const;
    virtual void setResult(const QVariant& value);
    bool isResultAvailable() const;
    void resetResult();

    // Loader commands and the protocol
    /// Each command runs in a process group of its own; the whole group is
    /// killed when the command ends, is killed at its deadline or lets more
    /// than MaxPendingReplyBytes of replies wait. The deadline holds whatever
    /// the command writes.
    bool load();
    bool unload();
    int commandTimeout() const;
    void setCommandTimeout(int ms);
    /// A load or unload command is being run and served (its caller's
    /// stack still uses this loader).
    bool isCommandRunning() const;
    bool isCommand(const QString& line) const;
    void registerCommand(const QString& name, const char* slotName);
    void execute(const QString& command, const QStringList& args);
    virtual QPair<QString, QStringList> parseCommand(const QString& line);
    virtual QStringList parseSingleArgument(const QString& text);
    virtual QStringList parseArguments(const QString& text);
    bool verifyArgumentCount(const QStringList& args, int count);
    bool verifySettingsLoaded(const QStringList& args, int index);
    void writeToScript(const QString& text);
    QString readFromScript();
    void fail();

    static QString makeAbsolute(const QString& path);
    static QString makeTemporaryPath(const QString& path);
    /// Replaces @p to by a copy of @p from, whole or not at all: the old file
    /// stays in place until the complete copy is renamed over it. False
    /// (logged, @p to as it was) when @p from cannot be read or the copy
    /// cannot be written.
    bool copyFile(const QString& from, const QString& to);

signals:
    void messageReceived(const QString& message);
    void debugMessageReceived(const QString& message);

public slots:
    virtual void handleProcessError(QProcess::ProcessError error);
    void readStandardOutput();
    void readStandardError();
    void finishLoading(int exitCode, QProcess::ExitStatus exitStatus);

    virtual void executeUse(const QStringList& args);
    virtual void executeHas(const QStringList& args);
    virtual void executeGet(const QStringList& args);
    virtual void executeSet(const QStringList& args);
    virtual void executeLoad(const QStringList& args);
    virtual void executeUnload(const QStringList& args);
    virtual void executeAbort(const QStringList& args);
    virtual void executeFail(const QStringList& args);

protected:
    virtual void sendMessage(const QString& message);
    virtual void cleanupFailure();

private:
    enum class Stop { None, TimedOut, RepliesNotTaken };

    bool runCommand(const QString& variable);
    bool isCommandStopped();
    void stopCommand(Stop reason);
    void endProcessGroup();
    void serveLine(const QByteArray& line);
    void serveBufferedOutput(bool finished);
    QString resolvePath(const QString& path) const;
    QString name() const;

    QPluginLoader* m_library = nullptr;
    QString m_path;
    ErrorCode m_errorCode = NoError;
    QString m_errorMessage;
    QString m_result;
    Settings m_settings;
    Settings m_systemSettings;
    Internal::LoaderChild* m_process = nullptr;
    QMap<QString, QByteArray> m_commands;
    QMap<QString, QString> m_variables;
    QString m_fileError;

    // Logical load state: the library itself stays mapped (PreventUnloadHint).
    bool m_loaded = false;
    // Bytes of the child's standard output not yet ended by a line feed.
    QByteArray m_outputBuffer;
    bool m_discardingLine = false;
    bool m_serving = false;
    bool m_commandRunning = false;
    // End of the running command's wait.
    QDeadlineTimer m_deadline;
    int m_commandTimeout = CommandTimeout;
    // Why the running command was killed before it ended by itself.
    Stop m_stop = Stop::None;
    // The running command's process group (its leader's id); 0 when none.
    qint64 m_processGroup = 0;
};

} // namespace Corvane
