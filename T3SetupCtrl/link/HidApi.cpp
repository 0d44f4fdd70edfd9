#include "T3SetupCtrl/link/HidApi.h"
