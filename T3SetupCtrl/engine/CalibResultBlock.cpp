#include "T3SetupCtrl/engine/CalibResultBlock.h"
