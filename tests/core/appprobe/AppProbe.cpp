// Starts the product application object with the given command line and
// prints what it made of it, one "key=value" line each, between the lines
// "BEGIN" and "END". The option tests run it as a child process, since a
// process has one application object.

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/plugin/DeviceFactoryManager.h"
#include "corvane/lib/platform/AbstractPlatform.h"
#include "tessary/lib/TessaryApplication.h"

#include <cstdio>

namespace {

// A platform without identity or devices. main() does not install it; it is there to answer for
// its name, its device blacklist and its plug-in directory.
class ProbePlatform : public Corvane::AbstractPlatform
{
public:
    using AbstractPlatform::AbstractPlatform;
    QString modelName() const override { return QString(); }
    QString serialNumber() const override { return QString(); }
    QString manufacturer() const override { return QString(); }

protected:
    bool setup() override { return true; }
    bool teardown() override { return true; }
    int addressOf(const Corvane::AbstractDevice*) const override { return -1; }
};

// An empty value still prints its line, as "key=", so a reader can tell an empty answer from an
// absent key.
void print(const char* key, const QString& value)
{
    std::printf("%s=%s\n", key, qUtf8Printable(value));
}

// Sorts its own copy, so the output does not depend on the order of the list: "b", "a" gives
// "a|b", and an empty list gives an empty string.
QString sortedJoined(QStringList lines)
{
    lines.sort();
    return lines.join(QLatin1Char('|'));
}

} // namespace

int main(int argc, char* argv[])
{
    Tessary::TessaryApplication app(argc, argv);
    using Corvane::CorvaneApplication;

    // Logged and flushed before BEGIN, so console output of this line stays outside the block.
    CLOG(INFO, "core") << "probe line";
    std::fflush(stdout);

    // Declared after app and therefore destroyed before it.
    ProbePlatform platform(app.settings().rootedAt(QStringLiteral("platform")));
    app.setPlatform(&platform);

    const Corvane::Settings settings = app.settings();
    std::printf("BEGIN\n");
    print("applets", app.location(CorvaneApplication::AppletsLocation));
    print("devices", app.location(CorvaneApplication::DevicesLocation));
    print("translations", app.location(CorvaneApplication::TranslationsLocation));
    print("styles", app.location(CorvaneApplication::StylesLocation));
    // A raw number instead of an enumerator, to show what location() answers for it.
    print("location4", app.location(CorvaneApplication::CorvaneLocation(4)));
    print("settingsFile", settings.fileName());
    print("settingsValid", settings.isValid() ? QStringLiteral("true") : QStringLiteral("false"));
    print("devices/path", settings.value(QStringLiteral("devices/path")).toString());
    print("applets/path", settings.value(QStringLiteral("applets/path")).toString());
    print("platform/name", settings.value(QStringLiteral("platform/name")).toString());
    print("platformName", platform.name());
    print("appletBlacklist", sortedJoined(app.appletBlacklist()));
    print("deviceBlacklist", sortedJoined(platform.deviceBlacklist()));
    print("platformDevices", platform.deviceFactoryManager()->directory());
    // Prints a fixed word instead of the pointer, whose value could differ between runs.
    print("loggingRepository", CorvaneApplication::sharedLoggingRepository() ? QStringLiteral("shared") : QString());
    std::printf("END\n");
    std::fflush(stdout);
    return 0;
}
