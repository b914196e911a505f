// The URL history that the graph editor keeps (values URL0 to URL5 of one key), read over any
// key-value store: the rules of which entries count and how a stored value becomes one line
// of text, free of any platform header.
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
    // Reads the value called name into buffer (capacity bytes). True with *bytesRead set
    // (at most capacity) when it could be read; false when it is missing, larger than the
    // buffer or unreadable.
    virtual bool ReadValue(const char* name, char* buffer, size_t capacity, size_t* bytesRead) = 0;
};

// The entries in order, URL0 first, stopping at the first value that cannot be read.
std::vector<std::string> ReadUrlHistory(UrlHistoryStore& store);

// The text of a value as read: up to its first NUL, and never past the bytes read nor the
// last byte of the buffer, which holds the terminator when the value fills it. A value
// without terminator, or of a type other than a string, is cut this way too.
std::string ValueText(const char* buffer, size_t bytesRead, size_t capacity);
