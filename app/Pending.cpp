#include "app/PlayerApp.h"
