#include "app/ClockMath.h"
