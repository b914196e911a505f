#include "app/Auxiliary.h"

#include <cstdarg>
#include <cstdio>

void DebugMsg(const char* format, ...) {
    char text[1024];
    va_list args;  // NOLINT(cppcoreguidelines-init-variables): va_start initializes it
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The runtime's vsnprintf may leave a cut text unterminated.
    text[sizeof text - 1] = '\0';
    OutputDebugStringA(text);
}
