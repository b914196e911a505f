// Paths of the generated test clips as Windows programs see them.
#pragma once

#include <string>

// MARVOLET_MEDIA_DIR/name as a Wine drive path (Z:\...), narrow and wide.
std::string MediaPathA(const char* name);
std::wstring MediaPathW(const char* name);
