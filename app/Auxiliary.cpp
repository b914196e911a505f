#include "app/Auxiliary.h"
