#include "setup/SetupStartup.h"
