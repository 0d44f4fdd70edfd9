#include "T3SetupCtrl/link/CamDevCtrl.h"
