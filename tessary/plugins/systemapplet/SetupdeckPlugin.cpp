// The system applet plug-in's own entry points. Its root object, the
// SystemAppletPlugin, comes with the systemappletplugin library, linked whole.

#include "corvane/lib/applet/system/CountryListModel.h"

#include <QtGlobal>

namespace {

// The country names of the time zone lists come from one mapper per
// process, read from the zone database's country table when the plug-in
// is loaded, before any list exists.
struct CountryCodeMapperInstaller
{
    CountryCodeMapperInstaller()
    {
        Corvane::CountryListModel::setCountryCodeMapper(new Corvane::CountryCodeMapper);
    }
};

const CountryCodeMapperInstaller installer;

} // namespace

/// The text by which a plug-in loader checks the target's Qt version, debug
/// flag and build key before it accepts the plug-in.
extern "C" Q_DECL_EXPORT const char* qt_plugin_query_verification_data()
{
    return "pattern=QT_PLUGIN_VERIFICATION_DATA\n"
           "version=4.7.3\n"
           "debug=false\n"
           "buildkey=arm linux oe-g++ full-config";
}
