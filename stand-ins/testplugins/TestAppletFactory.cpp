// An applet factory for the loader tests. It builds no applet; it counts
// create and destroy calls and keeps the settings it was created with, which
// the tests read through the root object's properties. The plug-in setting
// "behaviour" makes create fail ("fail") or throw ("throw"), or handle the
// pending events of the process ("events"), as a product that shows a window
// or starts a reader does.

#include "corvane/lib/core/plugin/IAppletFactory.h"

#include <QCoreApplication>
#include <QObject>

#include <stdexcept>

class TestAppletFactory : public QObject, public Corvane::IAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IAPPLETFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IAppletFactory)
    Q_PROPERTY(int createCount MEMBER m_createCount)
    Q_PROPERTY(int destroyCount MEMBER m_destroyCount)
    Q_PROPERTY(QString settingsFile READ settingsFile)

public:
    bool create(const Corvane::Settings& settings) override
    {
        ++m_createCount;
        m_settings = settings;
        const QString behaviour = settings.value(QStringLiteral("behaviour")).toString();
        if (behaviour == QLatin1String("throw"))
            throw std::runtime_error("test factory asked to throw");
        if (behaviour == QLatin1String("events"))
            QCoreApplication::processEvents();
        return behaviour != QLatin1String("fail");
    }
    void destroy() override { ++m_destroyCount; }
    Corvane::Settings settings() const override { return m_settings; }
    Corvane::AbstractApplet* applet() const override { return nullptr; }

    QString settingsFile() const { return m_settings.fileName(); }

private:
    int m_createCount = 0;
    int m_destroyCount = 0;
    Corvane::Settings m_settings;
};

#include "TestAppletFactory.moc"
