// The OTDR applet plug-in's own entry points. Its root object, the
// OtdrAppletFactory, comes with the otdrapplet library, linked whole.

#include <QtGlobal>

/// The text by which a plug-in loader checks the target's Qt version, debug
/// flag and build key before it accepts the plug-in.
extern "C" Q_DECL_EXPORT const char* qt_plugin_query_verification_data()
{
    return "pattern=QT_PLUGIN_VERIFICATION_DATA\n"
           "version=4.7.3\n"
           "debug=false\n"
           "buildkey=arm linux oe-g++ full-config";
}
