#include "corvane/lib/core/plugin/FactoryPluginLoader.h"

#include "corvane/lib/core/AtomicFile.h"
#include "corvane/lib/core/SettingsFiles.h"
#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/plugin/IFactory.h"
#include "corvane/lib/core/plugin/LoaderChild.h"
#include "corvane/lib/core/plugin/LoaderFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPluginLoader>

#include <exception>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace Corvane {

namespace {

const QString LoadVariable = QStringLiteral("load");
const QString UnloadVariable = QStringLiteral("unload");

// A non-null empty string: a result that exists but is empty.
QString emptyText()
{
    return QString(QLatin1String(""));
}

// How long a killed child is waited for before its pipes are closed.
constexpr int KillTimeout = 5000;

// Most bytes taken from one of the child's channels at a time.
constexpr qint64 ReadChunkBytes = 64 * 1024;

int boundedTimeout(int ms)
{
    return qBound(1, ms, FactoryPluginLoader::CommandTimeout);
}

} // namespace

FactoryPluginLoader::FactoryPluginLoader(QObject* parent, int commandTimeout)
    : QObject(parent)
    , m_library(new QPluginLoader(this))
    , m_process(new Internal::LoaderChild(this))
    , m_commandTimeout(boundedTimeout(commandTimeout))
{
    // A loader command's process leads a process group of its own, so that
    // whatever it starts can be ended with it.
    m_process->setObjectName(QStringLiteral("FactoryPluginLoader::_process"));
    connect(m_process, &Internal::LoaderChild::errorOccurred, this, &FactoryPluginLoader::handleProcessError);
    connect(m_process, &Internal::LoaderChild::readyReadStandardOutput, this,
            &FactoryPluginLoader::readStandardOutput);
    connect(m_process, &Internal::LoaderChild::readyReadStandardError, this,
            &FactoryPluginLoader::readStandardError);
    connect(m_process, &Internal::LoaderChild::finished, this, &FactoryPluginLoader::finishLoading);
    // A child that only takes replies still meets its deadline.
    connect(m_process, &Internal::LoaderChild::bytesWritten, this, [this] { isCommandStopped(); });

    registerCommand(QStringLiteral("use"), "executeUse");
    registerCommand(QStringLiteral("set"), "executeSet");
    registerCommand(QStringLiteral("get"), "executeGet");
    registerCommand(QStringLiteral("has"), "executeHas");
    registerCommand(QStringLiteral("load"), "executeLoad");
    registerCommand(QStringLiteral("unload"), "executeUnload");
    registerCommand(QStringLiteral("abort"), "executeAbort");
    registerCommand(QStringLiteral("fail"), "executeFail");
}

FactoryPluginLoader::~FactoryPluginLoader() = default;

// --- Loader file -----------------------------------------------------------

QString FactoryPluginLoader::path() const
{
    return m_path;
}

void FactoryPluginLoader::setPath(const QString& path)
{
    const QString absolute = makeAbsolute(path);
    if (absolute == m_path)
        return;
    m_path = absolute;
    updateVariables();
}

QString FactoryPluginLoader::variableValue(const QString& name) const
{
    return m_variables.value(name, emptyText());
}

QStringList FactoryPluginLoader::variableNames() const
{
    return m_variables.keys();
}

QString FactoryPluginLoader::fileError() const
{
    return m_fileError;
}

void FactoryPluginLoader::updateVariables()
{
    const Internal::LoaderFileContent content = Internal::readLoaderFile(m_path);
    m_variables = content.variables;
    m_fileError = content.error;
}

QString FactoryPluginLoader::loaderDirectoryPath() const
{
    const QFileInfo file(m_path);
    if (m_path.isEmpty() || !file.exists())
        return QString();
    return QFileInfo(file.absolutePath()).canonicalFilePath();
}

QString FactoryPluginLoader::name() const
{
    return variableValue(QStringLiteral("name"));
}

// Paths named by a loader command are relative to the loader file's
// directory, the command's own working directory.
QString FactoryPluginLoader::resolvePath(const QString& path) const
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    const QString directory = loaderDirectoryPath();
    if (directory.isEmpty())
        return makeAbsolute(path);
    return QDir::cleanPath(directory + QLatin1Char('/') + path);
}

QString FactoryPluginLoader::makeAbsolute(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

QString FactoryPluginLoader::makeTemporaryPath(const QString& path)
{
    const QString base = makeAbsolute(path) + QStringLiteral(".temp");
    if (!QFileInfo::exists(base))
        return base;
    for (int counter = 0;; ++counter) {
        const QString candidate = base + QString::number(counter);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

// The copy is written beside the target and put in its place by a rename:
// until then the old file stays whole where it is, and it is the backup;
// removing it first would lose it to a failed copy or a power cut.
bool FactoryPluginLoader::copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!QFileInfo(from).isFile() || !source.open(QIODevice::ReadOnly)) {
        CLOG(WARNING, "core-plugin") << "FAILED to copy" << qUtf8Printable(from) << "to" << qUtf8Printable(to)
                                     << ": it cannot be read";
        return false;
    }
    AtomicFile target(to);
    bool copied = target.open();
    char buffer[64 * 1024];
    while (copied) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            target.cancel();
            copied = false;
            break;
        }
        copied = target.write(QByteArray::fromRawData(buffer, int(n)));
    }
    if (copied)
        copied = target.commit();
    if (!copied)
        CLOG(WARNING, "core-plugin") << "FAILED to copy" << qUtf8Printable(from) << "to" << qUtf8Printable(to) << ":"
                                     << qUtf8Printable(target.errorString().isEmpty() ? source.errorString()
                                                                                      : target.errorString());
    return copied;
}

// --- Plug-in -----------------------------------------------------------------

bool FactoryPluginLoader::isPluginLoaded() const
{
    if (!m_loaded || !m_library->isLoaded())
        return false;
    return qobject_cast<IFactory*>(m_library->instance()) != nullptr;
}

QObject* FactoryPluginLoader::plugin() const
{
    return isPluginLoaded() ? m_library->instance() : nullptr;
}

void FactoryPluginLoader::loadPlugin(const QString& path)
{
    const QString absolute = resolvePath(path);
    CVLOG(2, "core-plugin") << "pluginPath =" << qUtf8Printable(path);

    if (!QFileInfo::exists(absolute)) {
        setError(FileDoesNotExist, QStringLiteral("missing plugin file ") + absolute);
        return;
    }

    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    if (m_loaded && m_library->fileName() != canonical) {
        // Another library is replaced; its factory is not asked to destroy.
        m_library->unload();
        m_loaded = false;
    }

    copyVariablesToSettings();

    m_library->setFileName(absolute);
    m_library->setLoadHints(QLibrary::PreventUnloadHint);

    // A library linking the logging library may reset the storage in force
    // while it starts; put the process's storage back after loading.
    const el::base::type::StoragePointer storage = el::Helpers::storage();
    m_library->load();
    el::Helpers::setStorage(storage);

    QObject* instance = m_library->instance();
    CVLOG(2, "core-plugin") << "pluginInstance =" << static_cast<void*>(instance);
    if (!instance)
        CLOG(WARNING, "core-plugin") << "FAILED TO CREATE PLUGIN OBJECT" << qUtf8Printable(m_library->errorString());

    IFactory* factory = qobject_cast<IFactory*>(instance);
    CVLOG(2, "core-plugin") << "factory =" << static_cast<void*>(factory);
    if (!factory) {
        if (instance)
            CLOG(WARNING, "core-plugin") << "FAILED TO CAST PLUGIN OBJECT TO IFACTORY:" << qUtf8Printable(absolute);
        CVLOG(2, "core-plugin") << "failed to create factory object";
        if (m_library->isLoaded())
            m_library->unload();
        m_loaded = false;
        setError(PluginLoadingFailed,
                 QStringLiteral(" - ") + m_library->errorString() + QStringLiteral(" - ") + absolute);
        return;
    }

    bool created = false;
    try {
        created = factory->create(m_settings);
    } catch (const std::exception& e) {
        CVLOG(2, "core-plugin") << "exception calling factory's create: " << e.what();
        CLOG(WARNING, "core-plugin") << QStringLiteral("FAILED factory create of %1 threw: %2").arg(absolute, QString::fromLocal8Bit(e.what()));
        created = false;
    } catch (...) {
        CLOG(WARNING, "core-plugin") << "FAILED factory create of" << qUtf8Printable(absolute) << "threw an unknown exception";
        created = false;
    }
    CVLOG(2, "core-plugin") << "factory create" << (created ? "succeeded" : "FAILED");

    if (!created) {
        if (m_library->isLoaded())
            m_library->unload();
        m_loaded = false;
        setError(PluginCreationFailed);
        return;
    }
    m_loaded = true;
}

void FactoryPluginLoader::unloadPlugin()
{
    if (!isPluginLoaded()) {
        setError(PluginNotLoaded);
        return;
    }
    IFactory* factory = qobject_cast<IFactory*>(m_library->instance());
    if (factory) {
        try {
            factory->destroy();
        } catch (...) {
            CLOG(WARNING, "core-plugin") << "FAILED factory destroy of" << qUtf8Printable(m_library->fileName()) << "threw";
        }
    }
    m_library->unload();
    m_loaded = false;
    m_settings = Settings();
}

// --- Settings ----------------------------------------------------------------

Settings FactoryPluginLoader::settings(SettingsScope scope) const
{
    return scope == SystemSettings ? m_systemSettings : m_settings;
}

void FactoryPluginLoader::setSettings(const Settings& settings)
{
    m_settings = settings;
}

Settings FactoryPluginLoader::systemSettings() const
{
    return m_systemSettings;
}

void FactoryPluginLoader::setSystemSettings(const Settings& settings)
{
    m_systemSettings = settings;
}

bool FactoryPluginLoader::areSettingsLoaded() const
{
    return m_settings.isValid();
}

void FactoryPluginLoader::loadSettings(const QString& path)
{
    const QString absolute = resolvePath(path);
    Settings settings(absolute);
    // A file refused as a whole (logged by the handle) gives a valid handle
    // that never writes the file: the plug-in runs on it as on a first run,
    // its factory filling in the shipped defaults.
    if (!settings.isValid()) {
        setError(SettingsCreationFailed,
                 QStringLiteral("failed to construct the settings object (path = %1)").arg(absolute));
        return;
    }
    m_settings.sync();
    m_settings = settings;
}

void FactoryPluginLoader::copyVariablesToSettings()
{
    const QString pathKey = QStringLiteral("path");
    const QString directory = loaderDirectoryPath();
    // Copied at every load: on read-only storage (a tree moved or mounted
    // elsewhere) they are held for the run, not saved.
    if (m_settings.value(pathKey).toString() != directory)
        m_settings.setStartupValue(pathKey, directory);
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it) {
        if (it.key() == LoadVariable || it.key() == UnloadVariable)
            continue;
        if (!m_settings.contains(it.key()) || m_settings.value(it.key()).toString() != it.value())
            m_settings.setStartupValue(it.key(), it.value());
    }
}

// --- Errors and result -----------------------------------------------------

FactoryPluginLoader::ErrorCode FactoryPluginLoader::errorCode() const
{
    return m_errorCode;
}

QString FactoryPluginLoader::errorMessage() const
{
    return m_errorMessage;
}

QString FactoryPluginLoader::errorString() const
{
    return errorString(m_errorCode);
}

QString FactoryPluginLoader::errorString(int code)
{
    switch (code) {
    case NoError: return QStringLiteral("No Error");
    case UnknownCommand: return QStringLiteral("Unknown Command");
    case WrongNumberOfArguments: return QStringLiteral("Wrong Number Of Arguments");
    case PluginCreationFailed: return QStringLiteral("Plugin Creatation Failed");
    case PluginLoadingFailed: return QStringLiteral("Plugin Loading Failed");
    case PluginUnloadingFailed: return QStringLiteral("Plugin Unloading Failed");
    case PluginNotLoaded: return QStringLiteral("Plugin Not Loaded");
    case FileDoesNotExist: return QStringLiteral("File Does Not Exist");
    case SettingsNotLoaded: return QStringLiteral("Settings Not Loaded");
    case SettingsCreationFailed: return QStringLiteral("Settings Creation Failed");
    case SettingsFileDoesNotExist: return QStringLiteral("Settings File Does Not Exist");
    }
    return QStringLiteral("Unknown Error");
}

void FactoryPluginLoader::setError(ErrorCode code, const QString& message)
{
    m_errorCode = code;
    if (!message.isNull())
        m_errorMessage = message;
}

void FactoryPluginLoader::setErrorMessage(const QString& message)
{
    m_errorMessage = message;
}

void FactoryPluginLoader::resetError()
{
    m_errorCode = NoError;
    m_errorMessage = emptyText();
}

QString FactoryPluginLoader::result() const
{
    return m_result;
}

void FactoryPluginLoader::setResult(const QVariant& value)
{
    if (value.userType() == QMetaType::Bool)
        m_result = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    else if (!value.isValid())
        m_result = emptyText();
    else
        m_result = value.toString();
    if (m_result.isNull())
        m_result = emptyText();
}

bool FactoryPluginLoader::isResultAvailable() const
{
    return !m_result.isNull();
}

void FactoryPluginLoader::resetResult()
{
    m_result = QString();
}

// --- Loader commands ---------------------------------------------------------

bool FactoryPluginLoader::load()
{
    CVLOG(1, "core-plugin") << "path =" << qUtf8Printable(m_path);
    runCommand(LoadVariable);
    return isPluginLoaded();
}

bool FactoryPluginLoader::unload()
{
    runCommand(UnloadVariable);
    return !m_loaded;
}

bool FactoryPluginLoader::isCommandRunning() const
{
    return m_commandRunning;
}

int FactoryPluginLoader::commandTimeout() const
{
    return m_commandTimeout;
}

void FactoryPluginLoader::setCommandTimeout(int ms)
{
    m_commandTimeout = boundedTimeout(ms);
}

bool FactoryPluginLoader::runCommand(const QString& variable)
{
    const bool loading = variable == LoadVariable;
    const QString commandLine = variableValue(variable);
    if (m_path.isEmpty() || commandLine.isEmpty() || m_commandRunning
        || m_process->state() != QProcess::NotRunning)
        return false;

    const QString directory = loaderDirectoryPath();
    if (directory.isEmpty()) {
        CLOG(WARNING, "core-plugin") << "FAILED to run the" << qUtf8Printable(variable) << "command of" << qUtf8Printable(name())
                                     << ": the loader file is gone:" << qUtf8Printable(m_path);
        return false;
    }
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty()) {
        CLOG(WARNING, "core-plugin") << "FAILED to run the" << qUtf8Printable(variable) << "command of" << qUtf8Printable(name())
                                     << ": no program in" << commandLine;
        return false;
    }
    QString program = arguments.takeFirst();
    if (program.contains(QLatin1Char('/')) && QDir::isRelativePath(program))
        program = QDir::cleanPath(directory + QLatin1Char('/') + program);

    CVLOG(1, "core-plugin") << (loading ? "loading" : "unloading") << qUtf8Printable(name());

    m_commandRunning = true;
    m_stop = Stop::None;
    m_processGroup = 0;
    m_outputBuffer.clear();
    m_discardingLine = false;
    m_process->setWorkingDirectory(directory);
    m_process->setProgram(program);
    m_process->setArguments(arguments);

    // The deadline is also checked wherever the child's traffic is handled,
    // so a command that keeps writing is stopped at it all the same.
    m_deadline = QDeadlineTimer(m_commandTimeout);
    if (m_process->start()) {
        // The child made itself the leader of its group before its exec.
        m_processGroup = m_process->processId();
        while (m_process->state() != QProcess::NotRunning && !isCommandStopped())
            m_process->waitForFinished(int(qMax<qint64>(1, m_deadline.remainingTime())));
    }

    if (m_stop == Stop::None) {
        // The child has ended in time: what it wrote last is served in full.
        m_deadline = QDeadlineTimer(QDeadlineTimer::Forever);
        readStandardOutput();
        readStandardError();
        serveBufferedOutput(true);
    }
    // Whatever the command left running in its group ends with it.
    endProcessGroup();
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(KillTimeout);
    }

    if (m_stop == Stop::TimedOut) {
        CLOG(WARNING, "core-plugin") << "FAILED" << qUtf8Printable(variable) << "command of" << qUtf8Printable(name())
                                     << "did not finish within" << m_commandTimeout << "ms; it is killed";
        handleProcessError(QProcess::Timedout);
    } else if (m_stop == Stop::RepliesNotTaken) {
        CLOG(WARNING, "core-plugin") << "FAILED" << qUtf8Printable(variable) << "command of" << qUtf8Printable(name())
                                     << "does not take its replies (more than" << MaxPendingReplyBytes
                                     << "bytes wait); it is killed";
        handleProcessError(QProcess::WriteError);
    }
    m_process->close();
    m_outputBuffer.clear();
    m_processGroup = 0;
    m_commandRunning = false;

    CVLOG(1, "core-plugin") << "finished" << qUtf8Printable(name()) << " isPluginLoaded =" << isPluginLoaded();
    return true;
}

// Ends the running command at its deadline; true once it has been stopped.
bool FactoryPluginLoader::isCommandStopped()
{
    if (m_stop == Stop::None && m_commandRunning && m_deadline.hasExpired())
        stopCommand(Stop::TimedOut);
    return m_stop != Stop::None;
}

void FactoryPluginLoader::stopCommand(Stop reason)
{
    if (m_stop != Stop::None)
        return;
    m_stop = reason;
    endProcessGroup();
    if (m_process->state() != QProcess::NotRunning)
        m_process->kill();
}

void FactoryPluginLoader::endProcessGroup()
{
    // A group whose members are all gone answers ESRCH; nothing to do then.
    if (m_processGroup > 0)
        ::kill(-pid_t(m_processGroup), SIGKILL);
}

bool FactoryPluginLoader::isCommand(const QString& line) const
{
    return line.startsWith(QLatin1Char('@'));
}

void FactoryPluginLoader::registerCommand(const QString& name, const char* slotName)
{
    m_commands.insert(name, QByteArray(slotName));
}

void FactoryPluginLoader::execute(const QString& command, const QStringList& args)
{
    CVLOG(2, "core-plugin") << "command =" << qUtf8Printable(command) << " arguments =" << qUtf8Printable(args.join(QStringLiteral(", ")));
    if (m_errorCode == NoError) {
        const auto it = m_commands.constFind(command);
        if (it == m_commands.constEnd()) {
            setError(UnknownCommand, command);
        } else if (!QMetaObject::invokeMethod(this, it->constData(), Qt::DirectConnection,
                                              Q_ARG(QStringList, args))) {
            CLOG(ERROR, "core-plugin") << "FAILED to invoke the slot" << it->constData() << "of command" << qUtf8Printable(command);
            setError(UnknownCommand, command);
        }
    }
    if (m_errorCode != NoError) {
        writeToScript(QStringLiteral("@%1 %2:  %3")
                          .arg(QString::number(int(m_errorCode)), errorString(), m_errorMessage));
    } else {
        writeToScript(m_result);
    }
}

QPair<QString, QStringList> FactoryPluginLoader::parseCommand(const QString& line)
{
    const QString text = line.trimmed().mid(1);
    const int blank = text.indexOf(QLatin1Char(' '));
    const QString name = blank < 0 ? text : text.left(blank);
    const QString rest = blank < 0 ? QString() : text.mid(blank).trimmed();
    return qMakePair(name, parseArguments(rest));
}

QStringList FactoryPluginLoader::parseSingleArgument(const QString& text)
{
    if (text.isEmpty())
        return QStringList();
    const QChar quote = QLatin1Char('\'');
    if (text.size() >= 2 && text.startsWith(quote) && text.endsWith(quote))
        return QStringList(text.mid(1, text.size() - 2));
    return QStringList(text);
}

// Each argument is the text up to the next comma (a leading single quote
// protects commas up to its closing quote); the rest, trimmed, is parsed the
// same way. An empty argument ends the list. Walked by index rather than
// recursively, so a long line of commas costs neither stack nor copies.
QStringList FactoryPluginLoader::parseArguments(const QString& text)
{
    QStringList result;
    const QChar quote = QLatin1Char('\'');
    int pos = 0;
    bool first = true;
    for (;;) {
        if (!first) {
            while (pos < text.size() && text.at(pos).isSpace())
                ++pos;
        }
        first = false;
        int from = pos;
        if (pos < text.size() && text.at(pos) == quote) {
            const int close = text.indexOf(quote, pos + 1);
            if (close >= 0)
                from = close + 1;
        }
        const int comma = text.indexOf(QLatin1Char(','), from);
        const int end = comma < 0 ? text.size() : comma;
        result += parseSingleArgument(text.mid(pos, end - pos).trimmed());
        if (comma <= pos)
            break;
        pos = comma + 1;
    }
    return result;
}

bool FactoryPluginLoader::verifyArgumentCount(const QStringList& args, int count)
{
    if (args.size() == count)
        return true;
    setError(WrongNumberOfArguments, QStringLiteral("expected %1 arguments, received %2 arguments")
                                         .arg(count)
                                         .arg(args.size()));
    return false;
}

bool FactoryPluginLoader::verifySettingsLoaded(const QStringList& args, int index)
{
    const QString text = args.value(index);
    bool ok = false;
    const int scope = text.toInt(&ok, 10);
    if (ok && scope == PluginSettings) {
        if (m_settings.isValid())
            return true;
        setError(SettingsNotLoaded, QStringLiteral("plugin settings have not been set"));
        return false;
    }
    if (ok && scope == SystemSettings) {
        if (m_systemSettings.isValid())
            return true;
        setError(SettingsNotLoaded, QStringLiteral("system settings have not been set"));
        return false;
    }
    setError(SettingsNotLoaded,
             QStringLiteral("invalid scope code: %1 (must be %2 for plugin settings or %3 for system settings)")
                 .arg(text, QString::number(PluginSettings), QString::number(SystemSettings)));
    return false;
}

void FactoryPluginLoader::writeToScript(const QString& text)
{
    if (m_process->state() != QProcess::Running || m_stop != Stop::None)
        return;
    m_process->write(text.toUtf8() + '\n');
    if (m_process->bytesToWrite() > MaxPendingReplyBytes) {
        stopCommand(Stop::RepliesNotTaken);
        return;
    }
    // While a command runs, its wait hands the replies over as the child
    // takes them: waiting here would keep reading the child's output into
    // memory without serving it, for as long as the child writes.
    if (!m_commandRunning)
        m_process->waitForBytesWritten(m_commandTimeout);
}

QString FactoryPluginLoader::readFromScript()
{
    if (m_process->state() == QProcess::NotRunning)
        return emptyText();
    return QString::fromLatin1(m_process->readLine(MaxProtocolLineBytes).trimmed());
}

void FactoryPluginLoader::fail()
{
    cleanupFailure();
}

void FactoryPluginLoader::sendMessage(const QString&)
{
}

void FactoryPluginLoader::cleanupFailure()
{
}

// --- Command slots ---------------------------------------------------------

void FactoryPluginLoader::executeUse(const QStringList& args)
{
    if (!verifyArgumentCount(args, 1))
        return;
    const QString file = resolvePath(args.at(0));
    // A link to a missing file is there: the settings refuse it, and the
    // plug-in runs on its defaults without anything made through the link.
    // So is a missing file on storage that cannot hold it (a first run on
    // read-only storage): the settings refuse it and the plug-in runs on its
    // shipped defaults.
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink() && settingsRefusalReason(Settings(file)).isEmpty()) {
        setError(SettingsFileDoesNotExist, QStringLiteral("could not find settings file %1").arg(args.at(0)));
        return;
    }
    loadSettings(file);
}

void FactoryPluginLoader::executeHas(const QStringList& args)
{
    if (!verifyArgumentCount(args, 2) || !verifySettingsLoaded(args, 1))
        return;
    const Settings scoped = settings(SettingsScope(args.at(1).toInt()));
    setResult(scoped.contains(args.at(0)) && scoped.value(args.at(0)).canConvert<QString>());
}

void FactoryPluginLoader::executeGet(const QStringList& args)
{
    if (!verifyArgumentCount(args, 2) || !verifySettingsLoaded(args, 1))
        return;
    setResult(settings(SettingsScope(args.at(1).toInt())).value(args.at(0)));
}

void FactoryPluginLoader::executeSet(const QStringList& args)
{
    if (!verifyArgumentCount(args, 3) || !verifySettingsLoaded(args, 2))
        return;
    Settings scoped = settings(SettingsScope(args.at(2).toInt()));
    scoped.setValue(args.at(0), args.at(1));
}

void FactoryPluginLoader::executeLoad(const QStringList& args)
{
    if (!verifyArgumentCount(args, 1))
        return;
    loadPlugin(args.at(0));
}

void FactoryPluginLoader::executeUnload(const QStringList& args)
{
    if (!verifyArgumentCount(args, 0))
        return;
    unloadPlugin();
}

void FactoryPluginLoader::executeAbort(const QStringList&)
{
}

void FactoryPluginLoader::executeFail(const QStringList& args)
{
    if (!verifyArgumentCount(args, 1))
        return;
    // Why the command gives up is said where people look: the log, and the
    // screen through the registry's message signal.
    CLOG(WARNING, "core-plugin") << "FAILED loader command of" << qUtf8Printable(name()) << ":"
                                 << qUtf8Printable(args.at(0));
    emit messageReceived(QStringLiteral("Plug-in %1: %2").arg(name(), args.at(0)));
    sendMessage(args.at(0));
}

// --- Reading the child -------------------------------------------------------

void FactoryPluginLoader::readStandardOutput()
{
    // Writing a reply waits on the child, and Qt may announce new output from
    // inside that wait; the loop below picks those bytes up afterwards.
    if (m_serving)
        return;
    m_serving = true;
    while (m_process->bytesAvailable() > 0) {
        const QByteArray chunk = m_process->read(ReadChunkBytes);
        // What a stopped command still wrote is dropped unserved.
        if (isCommandStopped())
            continue;
        m_outputBuffer += chunk;
        serveBufferedOutput(false);
    }
    m_serving = false;
}

void FactoryPluginLoader::serveBufferedOutput(bool finished)
{
    int start = 0;
    for (;;) {
        const int lineFeed = m_outputBuffer.indexOf('\n', start);
        if (lineFeed < 0)
            break;
        if (isCommandStopped()) {
            start = m_outputBuffer.size();
            break;
        }
        const QByteArray line = m_outputBuffer.mid(start, lineFeed - start);
        start = lineFeed + 1;
        if (m_discardingLine) {
            m_discardingLine = false;
            continue;
        }
        if (line.size() > MaxProtocolLineBytes) {
            CLOG(WARNING, "core-plugin") << "FAILED protocol line of" << qUtf8Printable(name()) << "is longer than"
                                         << MaxProtocolLineBytes << "bytes; it is discarded";
            continue;
        }
        serveLine(line);
    }
    m_outputBuffer.remove(0, start);

    if (m_discardingLine) {
        m_outputBuffer.clear();
    } else if (m_outputBuffer.size() > MaxProtocolLineBytes) {
        CLOG(WARNING, "core-plugin") << "FAILED protocol line of" << qUtf8Printable(name()) << "is longer than"
                                     << MaxProtocolLineBytes << "bytes; it is discarded";
        m_outputBuffer.clear();
        m_discardingLine = true;
    }
    if (finished) {
        // The child has ended: what it wrote without a line feed is its last line.
        if (!m_outputBuffer.isEmpty() && !m_discardingLine && !isCommandStopped())
            serveLine(m_outputBuffer);
        m_outputBuffer.clear();
        m_discardingLine = false;
    }
}

void FactoryPluginLoader::serveLine(const QByteArray& bytes)
{
    QByteArray raw = bytes;
    const int nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    const QString line = QString::fromUtf8(raw).trimmed();
    if (isCommand(line)) {
        resetError();
        resetResult();
        const QPair<QString, QStringList> command = parseCommand(line);
        execute(command.first, command.second);
    } else {
        sendMessage(line);
        CLOG(DEBUG, "core-plugin") << qUtf8Printable(line);
    }
}

void FactoryPluginLoader::readStandardError()
{
    const QByteArray bytes = m_process->readAllStandardError().trimmed();
    if (bytes.isEmpty() || isCommandStopped())
        return;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        CLOG(DEBUG, "core-plugin") << qUtf8Printable(line);
}

void FactoryPluginLoader::handleProcessError(QProcess::ProcessError error)
{
    static const char* const texts[] = {"failed to start", "crashed", "timed out",
                                        "read error",      "write error", "unknown error"};
    const int index = (int(error) >= 0 && int(error) <= 5) ? int(error) : 5;
    // The kill of a stopped command is reported by runCommand() with its
    // cause, not as a crash.
    if (m_stop != Stop::None && error == QProcess::Crashed)
        return;
    const QString message = QStringLiteral("loading process:  ") + QLatin1String(texts[index]);
    if (m_stop == Stop::None && error != QProcess::Timedout)
        CLOG(WARNING, "core-plugin") << "FAILED loader command of" << qUtf8Printable(name()) << ":" << qUtf8Printable(message);
    sendMessage(message);
    fail();
}

void FactoryPluginLoader::finishLoading(int, QProcess::ExitStatus)
{
}

} // namespace Corvane
