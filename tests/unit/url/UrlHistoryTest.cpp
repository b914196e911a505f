/*
 * Checks how numbered URL entries are read from a value store into a list, and how raw value bytes
 * become text. MapStore stands in for the registry: it serves values from a map and logs each name
 * requested, so the tests can verify where reading stops as well as what it returns. ValueText is
 * also tested directly on byte counts and capacities that the store cannot produce.
 */
#include "url/UrlHistory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A store of raw values by name; a missing name fails to read, as does a value larger than
// the reader's buffer (the registry's ERROR_MORE_DATA).
class MapStore : public UrlHistoryStore {
public:
    std::map<std::string, std::string> values;
    // Names in the order requested, failed reads included, which is how the tests see where the
    // reader gave up.
    std::vector<std::string> asked;

    bool ReadValue(const char* name, char* buffer, size_t capacity, size_t* bytesRead) override {
        asked.push_back(name);
        // Each read must offer the full buffer; a smaller capacity would make long values fail and
        // cut the list short.
        EXPECT_EQ(capacity, kUrlHistoryValueBytes);
        const auto it = values.find(name);
        if (it == values.end() || it->second.size() > capacity)
            return false;
        // std::string::copy adds no terminator, and the buffer past the value is left alone, so
        // ending the text is up to the reader.
        it->second.copy(buffer, it->second.size());
        *bytesRead = it->second.size();
        return true;
    }
};

std::string Z(const std::string& s) { return s + '\0'; }  // as a REG_SZ value is stored

// The first failed read ends the list and is the last name asked for. After six successes no
// seventh name is tried, so a full list has no failed read at its end.
TEST(UrlHistory, ReadsUrl0ToUrl5InOrderAndStopsAtTheFirstGap) {
    const std::string longUrl = "http://example.org/" + std::string(300, 'x');
    const struct {
        const char* what;
        std::map<std::string, std::string> values;
        std::vector<std::string> expected;
        std::vector<std::string> asked;
    } cases[] = {
        {"nothing stored", {}, {}, {"URL0"}},
        {"URL0 to URL5",
         {{"URL0", Z("a0")},
          {"URL1", Z("a1")},
          {"URL2", Z("a2")},
          {"URL3", Z("a3")},
          {"URL4", Z("a4")},
          {"URL5", Z("a5")}},
         {"a0", "a1", "a2", "a3", "a4", "a5"},
         {"URL0", "URL1", "URL2", "URL3", "URL4", "URL5"}},
        {"URL0 to URL7: six only",
         {{"URL0", Z("a0")},
          {"URL1", Z("a1")},
          {"URL2", Z("a2")},
          {"URL3", Z("a3")},
          {"URL4", Z("a4")},
          {"URL5", Z("a5")},
          {"URL6", Z("a6")},
          {"URL7", Z("a7")}},
         {"a0", "a1", "a2", "a3", "a4", "a5"},
         {"URL0", "URL1", "URL2", "URL3", "URL4", "URL5"}},
        {"URL1 and URL2 without URL0", {{"URL1", Z("a1")}, {"URL2", Z("a2")}}, {}, {"URL0"}},
        {"URL0 and URL2 without URL1",
         {{"URL0", Z("a0")}, {"URL2", Z("a2")}},
         {"a0"},
         {"URL0", "URL1"}},
        {"a short URL0 then a long URL1",
         {{"URL0", Z("s")}, {"URL1", Z(longUrl)}},
         {"s", longUrl},
         {"URL0", "URL1", "URL2"}},
        {"a value too large for the buffer ends the list",
         {{"URL0", Z("a0")},
          {"URL1", std::string(kUrlHistoryValueBytes + 1, 'y')},
          {"URL2", Z("a2")}},
         {"a0"},
         {"URL0", "URL1"}},
    };
    for (const auto& c : cases) {
        MapStore store;
        store.values = c.values;
        EXPECT_EQ(ReadUrlHistory(store), c.expected) << c.what;
        EXPECT_EQ(store.asked, c.asked) << c.what;
    }
}

// One byte of the buffer is reserved for the terminator: a value that fills it loses its last
// character, while one that ends with its own terminator there is kept whole. Text stops at the
// first zero byte, so the DWORD 0x41 reads as "A". An empty value still counts as an entry.
TEST(UrlHistory, ValuesAreTerminatedInsideTheBuffer) {
    const std::string full(kUrlHistoryValueBytes, 'f');
    const struct {
        const char* what;
        std::string value;
        std::string expected;
    } cases[] = {
        {"a string", Z("http://a/b"), "http://a/b"},
        {"an empty string", Z(""), ""},
        {"no bytes at all", "", ""},
        {"binary without terminator", "Z:\\clip.avi", "Z:\\clip.avi"},
        {"a terminator inside the value", std::string("ab\0cd", 5), "ab"},
        {"a DWORD", std::string("\x41\x00\x00\x00", 4), "A"},
        {"a value that fills the whole buffer", full, full.substr(0, full.size() - 1)},
        {"a string whose terminator is the buffer's last byte",
         Z(std::string(kUrlHistoryValueBytes - 1, 'g')),
         std::string(kUrlHistoryValueBytes - 1, 'g')},
    };
    for (const auto& c : cases) {
        MapStore store;
        store.values = {{"URL0", c.value}};
        const std::vector<std::string> entries = ReadUrlHistory(store);
        // The assertion stops the test before entries[0] could index an empty list.
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0], c.expected) << c.what;
    }
}

// The text holds at most capacity - 1 characters, so 4 or 9 bytes read into a buffer of 4 both
// give "abc". Capacity 0 has to be handled apart, since subtracting 1 from an unsigned 0 would
// wrap to a huge length.
TEST(UrlHistory, ValueTextNeverReadsPastTheBytesReadOrTheBuffer) {
    const char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(ValueText(buffer, 2, 4), "ab");
    EXPECT_EQ(ValueText(buffer, 4, 4), "abc");
    EXPECT_EQ(ValueText(buffer, 9, 4), "abc");  // a count beyond the buffer is not believed
    EXPECT_EQ(ValueText(buffer, 4, 0), "");
    EXPECT_EQ(ValueText(nullptr, 4, 4), "");
}

}  // namespace
