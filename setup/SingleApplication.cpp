#include "setup/SingleApplication.h"
