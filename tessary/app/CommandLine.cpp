/*
 * Sorts the command line into known options, logging options and leftovers, and builds the usage
 * text. One table serves both jobs: check() looks names up in it to know which argument to step
 * over, and usage() prints it, so an option added there is accepted and documented together.
 * check() neither interprets nor stores values; it reports a verdict and the arguments to drop.
 */
#include "tessary/app/CommandLine.h"

namespace Tessary {
namespace CommandLine {

namespace {

// One option that takes a value. An entry in the table makes check() skip the argument after it,
// so a switch without a value does not belong there; the value field is only the placeholder that
// usage() prints.
struct Option
{
    const char* name;
    const char* value;
    const char* meaning;
};

// Those of the application object, of the platform and of the start screen.
const Option options[] = {
    {"--devices", "DIR", "folder of device plug-in loader files (default /usr/lib/tessary/devices)"},
    {"--applets", "DIR", "folder of applet plug-in loader files (default /usr/lib/tessary/applets)"},
    {"--settings", "FILE", "the system settings file (default /etc/tessary/tessaryapp.settings)"},
    {"--translations", "DIR", "folder of translations"},
    {"--styles", "DIR", "folder of style sheets (default /usr/share/tessary/styles)"},
    {"--applet-blacklist", "FILE", "applet plug-ins never to load (default /etc/tessary/applet.blacklist)"},
    {"--device-blacklist", "FILE", "device plug-ins never to load (default /etc/tessary/device.blacklist)"},
    {"--log-conf", "FILE", "the logging configuration (default /etc/tessary/logging.conf)"},
    {"--platform", "NAME", "the platform's name in the system settings"},
    {"--spi", "PATH", "the module's SPI node (sim:otdr0 for the simulated one)"},
    {"--i2c", "PATH", "the I2C adapter (sim:i2c0 for the simulated one)"},
    {"--wheel", "PATH", "the jog wheel's serial port"},
    {"--start-at", "PATH", "the screen shown first"},
};

// Compares the whole argument, so "--devices=/tmp" is not known and is dropped.
bool takesValue(const QString& argument)
{
    for (const Option& option : options) {
        if (argument == QLatin1String(option.name))
            return true;
    }
    return false;
}

// The logging library reads the same command line for its own options, each
// one argument: a switch, or a name and its value joined by "=".
const char* const loggingSwitches[] = {"-v", "--verbose", "-V", "--VERBOSE"};
// These count only with "=": "--v=2" is a logging option, while "--v" alone is dropped.
const char* const loggingSettings[] = {"--v", "--V", "-vmodule", "-VMODULE", "--default-log-file", "--logging-flags"};

bool isLoggingOption(const QString& argument)
{
    for (const char* name : loggingSwitches) {
        if (argument == QLatin1String(name))
            return true;
    }
    // The first "=" ends the name, so "-vmodule=net=3" is looked up as "-vmodule". Without "=" the
    // index is -1, and with a leading one it is 0; neither leaves a name.
    const int equals = argument.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return false;
    const QStringRef name = argument.leftRef(equals);
    for (const char* setting : loggingSettings) {
        if (name == QLatin1String(setting))
            return true;
    }
    return false;
}

} // namespace

Check check(const QStringList& arguments)
{
    Check result;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return {Verdict::Help, QStringList()};
        if (isLoggingOption(argument))
            continue;
        // For "--devices --help extra" the value "--help" is stepped over and "extra" is dropped,
        // so the verdict is Run. After an option in last place the index passes the end and the
        // loop stops.
        if (takesValue(argument))
            ++i;
        else
            result.dropped.append(argument);
    }
    return result;
}

QString usage(const QString& program)
{
    QString text = QStringLiteral("Usage: %1 [OPTION VALUE]...\n"
                                  "The instrument software; Qt's own options (such as -platform NAME) are taken too.\n\n"
                                  "Options (a later one wins):\n")
                       .arg(program);
    for (const Option& option : options) {
        const QString head = QStringLiteral("  %1 %2").arg(QLatin1String(option.name), QLatin1String(option.value));
        // Pads to 26 columns: "  --devices DIR" has 15 and gets 11 blanks. The longest heads,
        // those of the blacklists, have 25, so the meanings line up.
        text += head.leftJustified(26) + QLatin1Char(' ') + QLatin1String(option.meaning) + QLatin1Char('\n');
    }
    text += QStringLiteral("  -h, --help").leftJustified(26) + QStringLiteral(" print these options and end\n\n"
                                                                 "The logging library's own options, one argument each:\n"
                                                                 "  -v, --verbose, --v=LEVEL, -vmodule=MODULE=LEVEL,...,\n"
                                                                 "  --default-log-file=FILE, --logging-flags=FLAGS\n\n"
                                                                 "Other arguments are dropped with a warning in the log.\n"
                                                                 "As the last argument, --applet-blacklist, "
                                                                 "--device-blacklist and --log-conf switch their "
                                                                 "file off.\n"
                                                                 "Paths starting with / are resolved below "
                                                                 "TESSARY_ROOT when it is set.\n");
    return text;
}

} // namespace CommandLine
} // namespace Tessary
