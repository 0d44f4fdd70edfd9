#include "T3SetupCtrl/link/ModuleProtocol.h"
