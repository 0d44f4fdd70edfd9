// SetupLauncher: opens the module that is plugged in, starts the setup program that matches it and
// ends at once; with no module it shows the no-module picture for five seconds and ends.

#include "T3SetupCtrl/link/HidApi.h"
#include "T3SetupCtrl/link/ModuleProtocol.h"
#include "launcher/MessageForm.h"
#include "launcher/SetupProgramCommand.h"
#include "simulator/SimulatedBackend.h"

#include <QApplication>
#include <QDebug>
#include <QProcess>

#include <cstdint>

using ModuleProtocol::kOlderProductId;
using ModuleProtocol::kVendorId;
constexpr unsigned short kNewerProductId = ModuleProtocol::kProductId;

// The module's command interface once opened, else null; left open to the end of the process.
t3hid::hid_device* m_hDev = nullptr;
// Vendor and product id of the opened module; 0 while none was opened.
uint16_t m_nReadVID = 0;
uint16_t m_nReadPID = 0;
// Starts the setup program; left to the end of the process.
QProcess* m_targetProcess = nullptr;

// Opens the first module found into m_hDev and logs the result. The older module is tried first,
// so with both plugged in the older program starts. When neither opens, the ids keep their values.
void t3deviceOpen()
{
    if (m_hDev != nullptr) {
        t3hid::hid_close(m_hDev);
        m_hDev = nullptr;
    }
    m_hDev = t3hid::hid_open(kVendorId, kOlderProductId, nullptr);
    if (m_hDev != nullptr) {
        m_nReadVID = kVendorId;
        m_nReadPID = kOlderProductId;
    } else {
        m_hDev = t3hid::hid_open(kVendorId, kNewerProductId, nullptr);
        if (m_hDev != nullptr) {
            m_nReadVID = kVendorId;
            m_nReadPID = kNewerProductId;
        }
    }
    qDebug().noquote() << QString::asprintf("[0x%04X, 0x%04X] Device[%p] open ", m_nReadVID, m_nReadPID,
                                            static_cast<void*>(m_hDev))
                              + (m_hDev != nullptr ? "SUCCESS!!" : "FAIL!!");
}

// The setup program that matches the opened module.
SetupProgramChoice openedModuleChoice()
{
    if (m_hDev == nullptr)
        return SetupProgramChoice::None;
    if (m_nReadPID == kOlderProductId)
        return SetupProgramChoice::Older;
    if (m_nReadPID == kNewerProductId)
        return SetupProgramChoice::Newer;
    return SetupProgramChoice::None;
}

int main(int argc, char** argv)
{
    simulator::installBackendFromEnvironment();

    QApplication app(argc, argv);
    // Built before the module is looked for: the five seconds of the picture count from here.
    MessageForm form(nullptr);

    t3hid::hid_init();
    m_hDev = nullptr;
    t3deviceOpen();
    const SetupProgramChoice choice = openedModuleChoice();

    m_targetProcess = new QProcess;
    m_targetProcess->setWorkingDirectory(QCoreApplication::applicationDirPath());

    if (choice != SetupProgramChoice::None) {
        const SetupProgramCommand command = setupProgramCommand(choice, QCoreApplication::applicationDirPath());
        qDebug().noquote() << command.text();
        m_targetProcess->setProgram(command.program);
        m_targetProcess->setArguments(command.arguments);
        // Detached: the setup program outlives the launcher, which does not wait for it. Its
        // standard streams go to the null device, as for a program opened from the desktop: the
        // launcher's own may be a pipe that closes when it ends.
        m_targetProcess->setStandardInputFile(QProcess::nullDevice());
        m_targetProcess->setStandardOutputFile(QProcess::nullDevice());
        m_targetProcess->setStandardErrorFile(QProcess::nullDevice());
        if (!m_targetProcess->startDetached())
            qDebug().noquote() << "cannot start" << command.program;
        return 0;
    }

    form.show();
    return app.exec();
}
