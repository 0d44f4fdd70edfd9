#include "T3SetupCtrl/link/LanguageData.h"
