// An applet plug-in for the applet installation tests, built several times
// so that each copy is a plug-in of its own (one root object per library).
// The factory builds one applet on its first create and hands out the same
// applet on every later create until destroy deletes it, as the product's
// applet factories do. The applet talks to its UI root through a signal
// that it connects itself; the plug-in setting "behaviour" = "throw" makes
// the applet's setup throw. Built with TESTAPPLET_SYSTEM the applet is a
// system applet (the one the application shuts down after all others). The
// plug-in setting "record" names a file to which the applet appends
// "shutdown <name>" or "kill <name>" when it is stopped.
//
// The tests reach the objects through properties and invokable methods:
// factory: createCount, destroyCount; applet: setupCount, ping();
// UI root: pings (pings that reached it), installed.

#include "corvane/lib/applet/AbstractApplet.h"
#include "corvane/lib/applet/AbstractUi.h"
#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/core/plugin/IAppletFactory.h"

#include <QEvent>
#include <QFile>
#include <QObject>
#include <QPointer>

#include <stdexcept>

namespace {

class TestUi : public Corvane::AbstractUi
{
    Q_OBJECT
    Q_PROPERTY(int pings MEMBER m_pings)
    Q_PROPERTY(bool installed READ isInstalled)

public:
    explicit TestUi(Corvane::AbstractApplet* applet) : AbstractUi(applet) {}

    void install() override { m_installed = true; }
    void uninstall() override { m_installed = false; }
    bool isInstalled() const override { return m_installed; }
    bool isVisible() const override { return true; }
    bool isEnabled() const override { return true; }
    void setVisible(bool) override {}
    void setEnabled(bool) override {}
    void update() override {}
    void postMessage(const QString&, int, bool) override {}
    void postWarning(const QString&, int, bool) override {}
    void postError(const QString&, int, bool) override {}
    bool sendEvent(QEvent*) override { return false; }
    void postEvent(QEvent* event) override { delete event; }

public slots:
    void onPinged() { ++m_pings; }

private:
    int m_pings = 0;
    bool m_installed = false;
};

#ifdef TESTAPPLET_SYSTEM
using TestAppletBase = Corvane::CorvaneSystemApplet;
#else
using TestAppletBase = Corvane::AbstractApplet;
#endif

class TestApplet : public TestAppletBase
{
    Q_OBJECT
    Q_PROPERTY(int setupCount MEMBER m_setupCount)

public:
    explicit TestApplet(const Corvane::Settings& settings) : TestAppletBase(settings)
    {
        auto* root = new TestUi(this);
        connect(this, &TestApplet::pinged, root, &TestUi::onPinged);
    }

    Q_INVOKABLE void ping() { emit pinged(); }

    void shutdown() override
    {
        record("shutdown");
        TestAppletBase::shutdown();
    }
    void kill() override
    {
        record("kill");
        TestAppletBase::kill();
    }

signals:
    void pinged();

protected:
    void setup() override
    {
        ++m_setupCount;
        if (settings().value(QStringLiteral("behaviour")).toString() == QLatin1String("throw"))
            throw std::runtime_error("test applet asked to throw in its setup");
    }
    void teardown() override {}

private:
    void record(const QByteArray& step) const
    {
        const QString fileName = settings().value(QStringLiteral("record")).toString();
        if (fileName.isEmpty())
            return;
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(step + ' ' + name().toUtf8() + '\n');
    }

    int m_setupCount = 0;
};

} // namespace

class TestAppletPluginFactory : public QObject, public Corvane::IAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IAPPLETFACTORY_IID)
    Q_INTERFACES(Corvane::IFactory Corvane::IAppletFactory)
    Q_PROPERTY(int createCount MEMBER m_createCount)
    Q_PROPERTY(int destroyCount MEMBER m_destroyCount)

public:
    ~TestAppletPluginFactory() override { delete m_applet; }

    bool create(const Corvane::Settings& settings) override
    {
        ++m_createCount;
        m_settings = settings;
        if (!m_applet)
            m_applet = new TestApplet(settings);
        return true;
    }
    void destroy() override
    {
        ++m_destroyCount;
        delete m_applet;
    }
    Corvane::Settings settings() const override { return m_settings; }
    Corvane::AbstractApplet* applet() const override { return m_applet; }

private:
    int m_createCount = 0;
    int m_destroyCount = 0;
    Corvane::Settings m_settings;
    QPointer<TestApplet> m_applet;
};

#include "TestApplet.moc"
