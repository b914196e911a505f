/*
 * Reads numbered values from a store into a list of strings; one heap buffer serves each read in
 * turn, so ValueText copies a value out before the next overwrites it.
 */
#include "url/UrlHistory.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

std::string ValueText(const char* buffer, size_t bytesRead, size_t capacity) {
    if (!buffer || capacity == 0)
        return {};
    // A value that fills the buffer loses its last byte: with capacity 8, 8 bytes read give a
    // limit of 7, while 5 give 5.
    size_t limit = bytesRead < capacity ? bytesRead : capacity - 1;
    const void* nul = std::memchr(buffer, '\0', limit);
    if (nul)
        limit = static_cast<size_t>(static_cast<const char*>(nul) - buffer);
    return std::string(buffer, limit);
}

std::vector<std::string> ReadUrlHistory(UrlHistoryStore& store) {
    std::vector<std::string> entries;
    // On the heap: 32 KiB is a lot for the stack of a dialog procedure.
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kUrlHistoryValueBytes]);
    // Without memory the history comes back empty, just as when URL0 cannot be read.
    if (!buffer)
        return entries;
    for (int i = 0; i < kUrlHistoryEntries; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "URL%d", i);
        size_t bytesRead = 0;
        if (!store.ReadValue(name, buffer.get(), kUrlHistoryValueBytes, &bytesRead))
            break;
        entries.push_back(ValueText(buffer.get(), bytesRead, kUrlHistoryValueBytes));
    }
    return entries;
}
