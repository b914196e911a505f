// The URL history that the graph editor keeps (values URL0 to URL5 of one key), read over any
// key-value store: the rules of which entries count and how a stored value becomes one line
// of text, free of any platform header. Values are read as UTF-16, as the registry's wide
// calls give them: a string that the editor stored through the ANSI calls reads as the same
// text, and one stored by a Unicode writer keeps characters that no code page has.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The value names read, in order: "URL0" ... "URL5".
constexpr int kUrlHistoryEntries = 6;
// Each value is read into a buffer of this many bytes.
constexpr size_t kUrlHistoryValueBytes = 32768;

class UrlHistoryStore {
public:
    virtual ~UrlHistoryStore() = default;
    // Reads the value called name into buffer (capacity bytes), a string's characters as
    // UTF-16. True with *bytesRead set (at most capacity) when it could be read; false when
    // it is missing, larger than the buffer or unreadable.
    virtual bool ReadValue(const char* name, char* buffer, size_t capacity, size_t* bytesRead) = 0;
};

// The entries in order, URL0 first, stopping at the first value that cannot be read.
std::vector<std::u16string> ReadUrlHistory(UrlHistoryStore& store);

// The text of a value as read, its bytes taken as UTF-16 code units (little-endian pairs): up
// to its first NUL unit, and never past the bytes read (an odd last byte is no unit) nor the
// last unit of the buffer, which holds the terminator when the value fills it. A value
// without terminator, or of a type other than a string, is cut this way too.
std::u16string ValueText(const char* buffer, size_t bytesRead, size_t capacity);
