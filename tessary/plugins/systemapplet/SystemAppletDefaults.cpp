// Writes the system applet's shipped default settings at build time:
//   systemapplet-defaults APPLET-FILE UI-FILE [OTHER-UI-FILE...]
// The applet file is what generateSettings writes into the applet settings.
// The UI file is the whole shared "ui.settings" a new instrument starts
// with: the keys of the other applets' shipped UI files, then the system
// screens' own. Both files are written anew.

#include "tessary/plugins/systemapplet/SystemAppletPlugin.h"

#include "corvane/lib/core/FileSystemPlace.h"

#include <QFile>
#include <QSettings>
#include <QTextStream>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        QTextStream(stderr) << "usage: systemapplet-defaults APPLET-FILE UI-FILE [OTHER-UI-FILE...]\n";
        return 2;
    }
    const QString appletFile = QString::fromLocal8Bit(argv[1]);
    const QString uiFile = QString::fromLocal8Bit(argv[2]);
    for (const QString& file : {appletFile, uiFile}) {
        if (QFile::exists(file) && !QFile::remove(file)) {
            QTextStream(stderr) << "cannot replace " << file << '\n';
            return 1;
        }
    }
    Corvane::FileSystemPlace::registerMetaType();
    Corvane::Settings applet(appletFile);
    Corvane::Settings ui(uiFile);
    if (!applet.isValid() || !ui.isValid()) {
        QTextStream(stderr) << "cannot write the default settings\n";
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const QString other = QString::fromLocal8Bit(argv[i]);
        if (!QFile::exists(other)) {
            QTextStream(stderr) << "no such file: " << other << '\n';
            return 1;
        }
        const Corvane::Settings shipped(other);
        for (const QString& key : shipped.keys())
            ui.setValue(key, shipped.value(key));
    }
    Tessary::SystemAppletPlugin::writeDefaultSettings(applet, ui);
    applet.sync();
    ui.sync();
    return applet.status() == QSettings::NoError && ui.status() == QSettings::NoError ? 0 : 1;
}
