/*
 * Reads the stored URLs one after another through a single reused buffer and turns each value's
 * raw bytes into text.
 */
#include "url/UrlHistory.h"

#include <cstdio>
#include <memory>
#include <new>

std::u16string ValueText(const char* buffer, size_t bytesRead, size_t capacity) {
    const size_t units = capacity / 2;
    if (!buffer || units == 0)
        return {};
    // With a capacity of 8 bytes (4 units), 5 bytes read give a limit of 2, and 8 bytes read give
    // 3.
    const size_t limit = bytesRead / 2 < units ? bytesRead / 2 : units - 1;
    std::u16string text;
    for (size_t i = 0; i < limit; ++i) {
        const auto low = static_cast<unsigned char>(buffer[2 * i]);
        const auto high = static_cast<unsigned char>(buffer[2 * i + 1]);
        const auto unit = static_cast<char16_t>(low | (high << 8));
        if (unit == u'\0')
            break;
        text += unit;
    }
    return text;
}

std::vector<std::u16string> ReadUrlHistory(UrlHistoryStore& store) {
    std::vector<std::u16string> entries;
    // On the heap: 32 KiB is a lot for the stack of a dialog procedure.
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kUrlHistoryValueBytes]);
    if (!buffer)
        return entries;
    for (int i = 0; i < kUrlHistoryEntries; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "URL%d", i);
        size_t bytesRead = 0;
        // A gap ends the list: with URL0 and URL2 stored but no URL1, only URL0 is returned.
        if (!store.ReadValue(name, buffer.get(), kUrlHistoryValueBytes, &bytesRead))
            break;
        entries.push_back(ValueText(buffer.get(), bytesRead, kUrlHistoryValueBytes));
    }
    return entries;
}
