#include "tessary/plugins/otdrdevice/OtdrProcessorConfigurator.h"
#include "corvane/lib/core/FileWatcher.h"

#include "corvane/lib/core/ConfigurationFile.h"
#include "corvane/lib/core/Log.h"
#include "tessary/lib/device/otdr/OtdrProcessor.h"

#include <QFile>
#include <QList>

namespace Tessary {

namespace {

// Longest first line taken from a debug file; the words and numbers it may
// hold are far shorter.
constexpr qint64 MaxLineBytes = 4096;

void warnInvalid(const QByteArray& line, const char* accepted)
{
    const QByteArray message = "invalid option: " + line + "  (must be " + accepted + ')';
    CLOG(WARNING, "device-otdr") << message.constData();
}

float numberOrMinusOne(const QList<QByteArray>& parts, int index)
{
    if (index >= parts.size())
        return -1.0f;
    bool ok = false;
    const float value = parts.at(index).toFloat(&ok);
    return ok ? value : -1.0f;
}

} // namespace

OtdrProcessorConfigurator::OtdrProcessorConfigurator(OtdrProcessor* processor, QObject* parent)
    : QObject(parent)
    , m_watcher(new Corvane::FileWatcher(this))
    , m_processor(processor)
{
    connect(m_watcher, SIGNAL(fileChanged(QString)), this, SLOT(refresh(QString)));
}

OtdrProcessorConfigurator::~OtdrProcessorConfigurator() = default;

void OtdrProcessorConfigurator::addFilePath(const QString& filePath)
{
    CLOG(DEBUG, "device-otdr") << "adding configuration file" << qUtf8Printable(filePath);
    if (QFile::exists(filePath))
        m_watcher->addPath(filePath);
    refresh(filePath);
}

void OtdrProcessorConfigurator::removeFilePath(const QString& filePath)
{
    if (m_watcher->files().contains(filePath))
        m_watcher->removePath(filePath);
}

void OtdrProcessorConfigurator::refresh(const QString& filePath)
{
    // An editor that writes a new file and renames it over the old one ends
    // the watch on the old file: the new one is watched again.
    if (QFile::exists(filePath) && !m_watcher->files().contains(filePath))
        m_watcher->addPath(filePath);

    QByteArray bytes;
    if (!Corvane::readConfigurationFile(filePath, &bytes) || bytes.isEmpty())
        return;
    const int end = bytes.indexOf('\n');
    const QByteArray line = (end < 0 ? bytes : bytes.left(end + 1)).left(int(MaxLineBytes)).simplified().toLower();
    if (line.startsWith('#'))
        return;
    processLine(line);
}

MeanLocationConfigurator::MeanLocationConfigurator(OtdrProcessor* processor, QObject* parent)
    : OtdrProcessorConfigurator(processor, parent)
{
}

void MeanLocationConfigurator::processLine(const QByteArray& line)
{
    if (line == "front")
        processor()->setMeanLocation(OtdrProcessor::FrontMean);
    else if (line == "back")
        processor()->setMeanLocation(OtdrProcessor::BackMean);
    else
        warnInvalid(line, "front or back");
}

NegativeValueMethodConfigurator::NegativeValueMethodConfigurator(OtdrProcessor* processor, QObject* parent)
    : OtdrProcessorConfigurator(processor, parent)
{
}

void NegativeValueMethodConfigurator::processLine(const QByteArray& line)
{
    if (line == "real")
        processor()->setNegativeValueMethod(OtdrProcessor::FullDisplayMethod);
    else if (line == "abs")
        processor()->setNegativeValueMethod(OtdrProcessor::AbsValueMethod);
    else if (line == "clip")
        processor()->setNegativeValueMethod(OtdrProcessor::ClippingMethod);
    else
        warnInvalid(line, "real, abs or clip");
}

BaselineCutoffConfigurator::BaselineCutoffConfigurator(OtdrProcessor* processor, QObject* parent)
    : OtdrProcessorConfigurator(processor, parent)
{
}

void BaselineCutoffConfigurator::processLine(const QByteArray& line)
{
    if (line == "none")
        processor()->setBaselineCutoffMethod(OtdrProcessor::NoCutoff);
    else if (line == "fixed")
        processor()->setBaselineCutoffMethod(OtdrProcessor::FixedCutoff);
    else if (line == "adjusted")
        processor()->setBaselineCutoffMethod(OtdrProcessor::AdjustedCutoff);
    else
        warnInvalid(line, "none, fixed or adjusted");
}

LaunchLineConfigurator::LaunchLineConfigurator(OtdrProcessor* processor, QObject* parent)
    : OtdrProcessorConfigurator(processor, parent)
{
}

void LaunchLineConfigurator::processLine(const QByteArray& line)
{
    const QList<QByteArray> parts = line.split(' ');
    processor()->setLaunchStartLocation(numberOrMinusOne(parts, 0));
    processor()->setLaunchEndLocation(numberOrMinusOne(parts, 1));
}

} // namespace Tessary
