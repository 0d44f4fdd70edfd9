/*
 * Runs the shared start-up with this program's version and owner.
 */
#include "setup/SetupStartup.h"
#include "setup/T3SetupDlg.h"

int main(int argc, char** argv)
{
    return runSetupProgram(argc, argv, "1.0.1.5", [] { return std::make_unique<T3SetupDlg>(nullptr, false); });
}
