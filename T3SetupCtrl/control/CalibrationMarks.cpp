#include "T3SetupCtrl/control/CalibrationMarks.h"
