// The URL dialog's history: up to eight stored values (URL0 ... URL7) decoded from the input,
// each missing, failing to read, or some bytes of any registry type, served by a store that
// keeps the registry's contract; and ValueText alone over an exact-size buffer. The bytes are
// read as UTF-16 units, as the registry's wide calls give them.
#include <cstring>
#include <string>

#include "tests/fuzz/FuzzTargets.h"
#include "url/UrlHistory.h"

namespace {

constexpr int kStoredValues = 8;

struct StoredValue {
    bool present = false;
    FuzzBytes bytes;  // as the registry keeps them; a string type ends them with a NUL
};

// Each value: a kind byte (missing, bytes as given, bytes and a NUL, or a long fill), a size,
// then its bytes from the input.
StoredValue DecodeValue(FuzzReader& in) {
    StoredValue value;
    const uint8_t kind = in.U8();
    const size_t size = in.U16() % (kUrlHistoryValueBytes + 64);
    switch (kind % 4) {
    case 0:
        return value;
    case 1:
        value.bytes = in.Bytes(size % 256);
        break;
    case 2:  // a string's terminator is a whole unit
        value.bytes = in.Bytes(size % 256);
        value.bytes.push_back(0);
        value.bytes.push_back(0);
        break;
    default:  // longer than any input: around the buffer's size
        value.bytes.assign(size, static_cast<uint8_t>(in.U8()));
        break;
    }
    value.present = true;
    return value;
}

class FuzzStore : public UrlHistoryStore {
public:
    StoredValue values[kStoredValues];
    int reads = 0;

    bool ReadValue(const char* name, char* buffer, size_t capacity, size_t* bytesRead) override {
        FUZZ_CHECK(capacity == kUrlHistoryValueBytes);
        FUZZ_CHECK(std::string(name) == "URL" + std::to_string(reads));
        const StoredValue& value = values[reads++];
        // Missing, or larger than the buffer (the registry's ERROR_MORE_DATA).
        if (!value.present || value.bytes.size() > capacity)
            return false;
        if (!value.bytes.empty())
            std::memcpy(buffer, value.bytes.data(), value.bytes.size());
        *bytesRead = value.bytes.size();
        return true;
    }
};

// What a value must read as: its whole little-endian units up to the first NUL unit, never
// the buffer's last unit when it fills the buffer (that unit is the terminator's).
std::u16string ExpectedText(const FuzzBytes& bytes, size_t capacity) {
    const size_t units = capacity / 2;
    if (units == 0)
        return {};
    const size_t n = bytes.size() / 2 < units ? bytes.size() / 2 : units - 1;
    std::u16string text;
    for (size_t i = 0; i < n; ++i) {
        const auto unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    // ValueText on its own: a buffer of exactly capacity bytes, any count read.
    const FuzzBytes raw = in.Bytes(in.U8());
    const size_t claimed = in.U16();
    if (!raw.empty()) {
        const FuzzBytes exact = raw;
        const std::u16string text =
            ValueText(reinterpret_cast<const char*>(exact.data()), claimed, exact.size());
        const FuzzBytes read(
            raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(std::min(claimed, raw.size())));
        FUZZ_CHECK(text == ExpectedText(read, raw.size()));
    }

    FuzzStore store;
    for (StoredValue& value : store.values)
        value = DecodeValue(in);
    const std::vector<std::u16string> entries = ReadUrlHistory(store);
    size_t expected = 0;
    while (expected < static_cast<size_t>(kUrlHistoryEntries) && store.values[expected].present &&
           store.values[expected].bytes.size() <= kUrlHistoryValueBytes)
        ++expected;
    FUZZ_CHECK(entries.size() == expected);
    FUZZ_CHECK(store.reads ==
               static_cast<int>(expected < kUrlHistoryEntries ? expected + 1 : expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(entries[i] == ExpectedText(store.values[i].bytes, kUrlHistoryValueBytes));
        FUZZ_CHECK(entries[i].find(u'\0') == std::u16string::npos);
    }
    return !entries.empty();
}

// A value of text's units, UTF-16 little-endian as the registry keeps a string.
void PutValue(FuzzBytes& input, uint8_t kind, const std::u16string& text) {
    input.push_back(kind);
    PutLE(input, text.size() * 2, 2);
    for (const char16_t unit : text) {
        input.push_back(static_cast<uint8_t>(unit & 0xFF));
        input.push_back(static_cast<uint8_t>(unit >> 8));
    }
}

std::vector<FuzzSeed> Seeds() {
    std::vector<FuzzSeed> seeds;
    FuzzBytes six = {3, 'a', 'b', 'c', 2, 0};
    for (int i = 0; i < 6; ++i)
        PutValue(six, 2,
                 u"http://example.org/\u89c6\u9891" +
                     std::u16string(1, static_cast<char16_t>(u'0' + i)) + u" \U0001f3ac.mpg");
    seeds.push_back(six);
    FuzzBytes gap = {0, 0, 0};
    PutValue(gap, 1, u"no terminator");
    PutValue(gap, 2, std::u16string(u"two\0parts", 9));
    PutValue(gap, 0, u"");
    PutValue(gap, 2, u"after the gap");
    seeds.push_back(gap);
    FuzzBytes full = {0, 0, 0};
    full.push_back(3);  // exactly the buffer, no terminator
    PutLE(full, kUrlHistoryValueBytes, 2);
    full.push_back('x');
    full.push_back(3);  // one byte more than the buffer
    PutLE(full, kUrlHistoryValueBytes + 1, 2);
    full.push_back('y');
    seeds.push_back(full);
    return seeds;
}

}  // namespace

const FuzzTarget& UrlHistoryTarget() {
    static const FuzzTarget target{"url_history", Run, Seeds, {}, {std::string(1, '\0')}, 20240612};
    return target;
}
