#include "T3SetupCtrl/link/HidapiBackend.h"
