/*
 * Gives the two shared mark counts their storage, zero until first set.
 */
#include "T3SetupCtrl/link/T3Types.h"

int MAX_CORNERS_WIDE_AC = 0;
int MAX_CORNERS_WIDE_MC = 0;
