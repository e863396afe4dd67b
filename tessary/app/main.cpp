// The main program: starts, configures logging and exits cleanly. The
// start-up steps are added here as their subsystems arrive.

#include "corvane/lib/core/Log.h"
#include "corvane/lib/core/SystemPath.h"
#include "tessary/lib/TessaryGlobal.h"

#include <QApplication>
#include <QStringList>

namespace {

QString logConfiguration(const QStringList& arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--log-conf"));
    if (at >= 0 && at + 1 < arguments.size())
        return arguments.at(at + 1);
    return Corvane::systemPath(QStringLiteral("/etc/tessary/logging.conf"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(Tessary::applicationName());

    Corvane::Log::configure(logConfiguration(app.arguments()));
    CLOG(INFO, "tessaryapp") << "Starting Application";
    CLOG(INFO, "tessaryapp") << "Application finished";
    return 0;
}
