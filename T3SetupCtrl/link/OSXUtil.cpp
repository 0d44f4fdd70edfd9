#include "T3SetupCtrl/link/OSXUtil.h"
