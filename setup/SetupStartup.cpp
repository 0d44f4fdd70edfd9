#include "setup/SetupStartup.h"

#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "setup/SingleApplication.h"
#include "simulator/SimulatedBackend.h"

#include <QLibraryInfo>
#include <QMessageBox>

namespace {
const char* const kApplicationVersion = "1.0.1.5";
const char* const kMessageBoxTitle = "Orlim3";
const int kStartupWaitMs = 2000;
const int kAlreadyRunningMessage = 1;  // M2
} // namespace

int runSetupProgram(int& argc, char** argv)
{
    // Before anything opens HID: the environment may ask for the simulated module.
    simulator::installBackendFromEnvironment();

    SingleApplication app(argc, argv);
    // Plug-ins come from the folder beside the program, not from Qt's built-in path.
    QCoreApplication::removeLibraryPath(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + "/../PlugIns");
    QCoreApplication::setApplicationVersion(kApplicationVersion);

    // No language is saved yet: the message texts follow the system locale.
    LanguageData languageData;
    languageData.loadLanguageData(-1);

    T2Utils::mSleep(kStartupWaitMs);

    if (!app.lock()) {
        QMessageBox::critical(nullptr, kMessageBoxTitle, languageData.getMessageBoxStr(kAlreadyRunningMessage),
                              QMessageBox::Ok, QMessageBox::NoButton);
        return 1;
    }
    return app.exec();
}
