// Writes the OTDR applet's shipped default settings at build time:
//   otdrapplet-defaults PLUGIN-FOLDER APPLET-FILE UI-FILE
// The applet file is what generateSettings writes into the applet settings
// (help pages in PLUGIN-FOLDER/help, auto-saved traces in the instrument's
// internal storage); the UI file holds the OTDR screens' keys of the shared
// "ui.settings". Both files are written anew. PLUGIN-FOLDER is the folder's
// place in the installed tree, not where the build put it.

#include "tessary/plugins/otdrapplet/OtdrAppletFactory.h"

#include <QFile>
#include <QTextStream>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        QTextStream(stderr) << "usage: otdrapplet-defaults PLUGIN-FOLDER APPLET-FILE UI-FILE\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString appletFile = QString::fromLocal8Bit(argv[2]);
    const QString uiFile = QString::fromLocal8Bit(argv[3]);
    for (const QString& file : {appletFile, uiFile}) {
        if (QFile::exists(file) && !QFile::remove(file)) {
            QTextStream(stderr) << "cannot replace " << file << '\n';
            return 1;
        }
    }
    Corvane::Settings applet(appletFile);
    Corvane::Settings ui(uiFile);
    if (!applet.isValid() || !ui.isValid()) {
        QTextStream(stderr) << "cannot write the default settings\n";
        return 1;
    }
    Tessary::OtdrAppletFactory::writeDefaultSettings(applet, ui, folder, QStringLiteral("/media/mmc/data"));
    applet.sync();
    ui.sync();
    return applet.status() == QSettings::NoError && ui.status() == QSettings::NoError ? 0 : 1;
}
