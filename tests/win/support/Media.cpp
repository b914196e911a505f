/*
 * Builds clip paths from an environment variable; when it is unset or empty, the test fails and
 * the path is empty.
 */
#include "tests/win/support/Media.h"

#include <cstdlib>

#include <gtest/gtest.h>

std::string MediaPathA(const char* name) {
    const char* dir = std::getenv("MARVOLET_MEDIA_DIR");
    if (!dir || !*dir) {
        ADD_FAILURE() << "MARVOLET_MEDIA_DIR is not set";
        return std::string();
    }
    std::string path = std::string("Z:") + dir + "/" + name;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::wstring MediaPathW(const char* name) {
    const std::string narrow = MediaPathA(name);
    // Widens char by char without a code page, which suits ASCII paths.
    return std::wstring(narrow.begin(), narrow.end());
}
