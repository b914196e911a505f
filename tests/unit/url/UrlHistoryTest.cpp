/*
 * Checks how a list of URLs is read from numbered values in a store, and how their raw bytes
 * become text. MapStore serves byte strings from a map and logs the names it is asked for, so a
 * test can compare both the entries and the reads that led to them. ValueText is also called
 * directly, with byte counts and capacities that disagree.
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
    // Holds the names whose read failed as well, since a name is added before the lookup, and so
    // shows where the reading stopped.
    std::vector<std::string> asked;

    bool ReadValue(const char* name, char* buffer, size_t capacity, size_t* bytesRead) override {
        asked.push_back(name);
        EXPECT_EQ(capacity, kUrlHistoryValueBytes);
        const auto it = values.find(name);
        if (it == values.end() || it->second.size() > capacity)
            return false;
        // std::string::copy adds no terminator, so the reader has to end the text itself.
        it->second.copy(buffer, it->second.size());
        *bytesRead = it->second.size();
        return true;
    }
};

// UTF-16 text's bytes, little-endian, without terminator.
std::string Bytes(const std::u16string& text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// As a REG_SZ value is kept and read through the wide calls.
std::string Z(const std::u16string& s) { return Bytes(s) + std::string(2, '\0'); }

TEST(UrlHistory, ReadsUrl0ToUrl5InOrderAndStopsAtTheFirstGap) {
    const std::u16string longUrl = u"http://example.org/" + std::u16string(300, u'x');
    // Reading stops at the first name that fails, so asked has one name more than expected, except
    // where all six are found and URL6 is not tried. The long URL takes (19 + 300 + 1) * 2 = 640
    // bytes after a value of 4, which shows that one value's size doesn't limit the next.
    const struct {
        const char* what;
        std::map<std::string, std::string> values;
        std::vector<std::u16string> expected;
        std::vector<std::string> asked;
    } cases[] = {
        {"nothing stored", {}, {}, {"URL0"}},
        {"URL0 to URL5",
         {{"URL0", Z(u"a0")},
          {"URL1", Z(u"a1")},
          {"URL2", Z(u"a2")},
          {"URL3", Z(u"a3")},
          {"URL4", Z(u"a4")},
          {"URL5", Z(u"a5")}},
         {u"a0", u"a1", u"a2", u"a3", u"a4", u"a5"},
         {"URL0", "URL1", "URL2", "URL3", "URL4", "URL5"}},
        {"URL0 to URL7: six only",
         {{"URL0", Z(u"a0")},
          {"URL1", Z(u"a1")},
          {"URL2", Z(u"a2")},
          {"URL3", Z(u"a3")},
          {"URL4", Z(u"a4")},
          {"URL5", Z(u"a5")},
          {"URL6", Z(u"a6")},
          {"URL7", Z(u"a7")}},
         {u"a0", u"a1", u"a2", u"a3", u"a4", u"a5"},
         {"URL0", "URL1", "URL2", "URL3", "URL4", "URL5"}},
        {"URL1 and URL2 without URL0", {{"URL1", Z(u"a1")}, {"URL2", Z(u"a2")}}, {}, {"URL0"}},
        {"URL0 and URL2 without URL1",
         {{"URL0", Z(u"a0")}, {"URL2", Z(u"a2")}},
         {u"a0"},
         {"URL0", "URL1"}},
        {"a short URL0 then a long URL1",
         {{"URL0", Z(u"s")}, {"URL1", Z(longUrl)}},
         {u"s", longUrl},
         {"URL0", "URL1", "URL2"}},
        {"a value too large for the buffer ends the list",
         {{"URL0", Z(u"a0")},
          {"URL1", std::string(kUrlHistoryValueBytes + 1, 'y')},
          {"URL2", Z(u"a2")}},
         {u"a0"},
         {"URL0", "URL1"}},
    };
    for (const auto& c : cases) {
        MapStore store;
        store.values = c.values;
        EXPECT_EQ(ReadUrlHistory(store), c.expected) << c.what;
        EXPECT_EQ(store.asked, c.asked) << c.what;
    }
}

TEST(UrlHistory, ValuesAreUtf16TerminatedInsideTheBuffer) {
    const std::string full(kUrlHistoryValueBytes, 'f');  // units U+6666
    // A zero byte alone ends nothing: 00 41 is the unit 0x4100, and it takes a whole unit of zero
    // to end the text. The buffer's last unit is kept for a terminator, so a value that fills the
    // buffer loses one unit.
    const struct {
        const char* what;
        std::string value;
        std::u16string expected;
    } cases[] = {
        {"a string", Z(u"http://a/b"), u"http://a/b"},
        {"letters of any script, and a pair of surrogates",
         Z(u"Z:\\\u0432\u0438\u0434\u0435\u043e \ud14c\uc2a4\ud2b8 \u89c6\u9891 \U0001f3ac.avi"),
         u"Z:\\\u0432\u0438\u0434\u0435\u043e \ud14c\uc2a4\ud2b8 \u89c6\u9891 \U0001f3ac.avi"},
        {"an empty string", Z(u""), u""},
        {"no bytes at all", "", u""},
        {"binary without terminator", Bytes(u"Z:\\clip.avi"), u"Z:\\clip.avi"},
        {"a terminator inside the value", Z(u"ab") + Z(u"cd"), u"ab"},
        {"a NUL high byte is no terminator", std::string("\x00\x41\x00\x00", 4), u"\u4100"},
        {"a DWORD", std::string("\x41\x00\x00\x00", 4), u"A"},
        {"an odd last byte is no unit", Bytes(u"ab") + "c", u"ab"},
        {"a value that fills the whole buffer", full,
         std::u16string(kUrlHistoryValueBytes / 2 - 1, u'\u6666')},
        {"a string whose terminator is the buffer's last unit",
         Z(std::u16string(kUrlHistoryValueBytes / 2 - 1, u'g')),
         std::u16string(kUrlHistoryValueBytes / 2 - 1, u'g')},
    };
    for (const auto& c : cases) {
        MapStore store;
        store.values = {{"URL0", c.value}};
        const std::vector<std::u16string> entries = ReadUrlHistory(store);
        // An empty value still makes an entry, unlike a missing one. The test stops here on a
        // wrong count because entries[0] might not exist.
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0], c.expected) << c.what;
    }
}

TEST(UrlHistory, ValueTextNeverReadsPastTheBytesReadOrTheBuffer) {
    const char buffer[8] = {'a', 0, 'b', 0, 'c', 0, 'd', 0};
    // The arguments are the bytes read and the capacity. The text gets at most the whole units
    // read and at most capacity / 2 - 1 units, so 8 of 8 bytes give 3.
    EXPECT_EQ(ValueText(buffer, 4, 8), u"ab");
    EXPECT_EQ(ValueText(buffer, 5, 8), u"ab");
    EXPECT_EQ(ValueText(buffer, 8, 8), u"abc");
    EXPECT_EQ(ValueText(buffer, 99, 8), u"abc");  // a count beyond the buffer is not believed
    EXPECT_EQ(ValueText(buffer, 8, 7), u"ab");    // an odd capacity's last byte is no unit
    EXPECT_EQ(ValueText(buffer, 8, 1), u"");
    EXPECT_EQ(ValueText(buffer, 4, 0), u"");
    EXPECT_EQ(ValueText(nullptr, 4, 4), u"");
}

}  // namespace
