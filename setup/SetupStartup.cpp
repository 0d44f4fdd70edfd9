#include "setup/SetupStartup.h"

#include "T3SetupCtrl/engine/FreedMemory.h"
#include "T3SetupCtrl/link/LanguageData.h"
#include "T3SetupCtrl/link/T2Utils.h"
#include "setup/SingleApplication.h"
#include "simulator/SimulatedBackend.h"

#include <QLibraryInfo>
#include <QMessageBox>

namespace {
const char* const kMessageBoxTitle = "Orlim3";
const int kStartupWaitMs = 2000;
const int kAlreadyRunningMessage = 1;  // M2
}  // namespace

int runSetupProgram(int& argc, char** argv, const char* version, const SetupOwnerFactory& makeOwner)
{
    // Before any thread allocates: the engine's images then leave the heap when freed.
    mapLargeBlocksAlone();
    // Before anything opens HID: the environment may ask for the simulated module.
    simulator::installBackendFromEnvironment();

    SingleApplication app(argc, argv);
    // Plug-ins come from the folder beside the program, not from Qt's built-in path.
    QCoreApplication::removeLibraryPath(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() + "/../PlugIns");
    QCoreApplication::setApplicationVersion(version);

    // Loads the stored language, so that the message below is shown in it.
    const std::unique_ptr<T3SetupDlgBase> owner = makeOwner();

    T2Utils::mSleep(kStartupWaitMs);

    if (!app.lock()) {
        QMessageBox::critical(nullptr, kMessageBoxTitle,
                              owner->getLanguageData()->getMessageBoxStr(kAlreadyRunningMessage), QMessageBox::Ok,
                              QMessageBox::NoButton);
        return 1;
    }
    owner->hide();
    owner->initialStart();
    return app.exec();
}
