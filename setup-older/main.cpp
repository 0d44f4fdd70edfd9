/*
 * Hands runSetupProgram the version text and a factory for the dialog.
 */
#include "setup-older/T3SetupDlg.h"
#include "setup/SetupStartup.h"

int main(int argc, char** argv)
{
    return runSetupProgram(argc, argv, "1.0.0.11", [] { return std::make_unique<T3SetupDlg>(nullptr, false); });
}
