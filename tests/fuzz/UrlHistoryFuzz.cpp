// The URL dialog's history: up to eight stored values (URL0 ... URL7) decoded from the input,
// each missing, failing to read, or some bytes of any registry type, served by a store that
// keeps the registry's contract; and ValueText alone over an exact-size buffer.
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
    case 2:
        value.bytes = in.Bytes(size % 256);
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

// What a value must read as: its bytes up to the first NUL, never its last byte when it fills
// the buffer (that byte is the terminator's).
std::string ExpectedText(const FuzzBytes& bytes, size_t capacity) {
    size_t n = bytes.size() < capacity ? bytes.size() : capacity - 1;
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] == 0)
            n = i;
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

bool Run(const uint8_t* data, size_t size) {
    FuzzReader in(data, size);
    // ValueText on its own: a buffer of exactly capacity bytes, any count read.
    const FuzzBytes raw = in.Bytes(in.U8());
    const size_t claimed = in.U16();
    if (!raw.empty()) {
        const FuzzBytes exact = raw;
        const std::string text =
            ValueText(reinterpret_cast<const char*>(exact.data()), claimed, exact.size());
        const FuzzBytes read(
            raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(std::min(claimed, raw.size())));
        FUZZ_CHECK(text == ExpectedText(read, raw.size()));
    }

    FuzzStore store;
    for (StoredValue& value : store.values)
        value = DecodeValue(in);
    const std::vector<std::string> entries = ReadUrlHistory(store);
    size_t expected = 0;
    while (expected < static_cast<size_t>(kUrlHistoryEntries) && store.values[expected].present &&
           store.values[expected].bytes.size() <= kUrlHistoryValueBytes)
        ++expected;
    FUZZ_CHECK(entries.size() == expected);
    FUZZ_CHECK(store.reads ==
               static_cast<int>(expected < kUrlHistoryEntries ? expected + 1 : expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        FUZZ_CHECK(entries[i] == ExpectedText(store.values[i].bytes, kUrlHistoryValueBytes));
        FUZZ_CHECK(entries[i].find('\0') == std::string::npos);
    }
    return !entries.empty();
}

void PutValue(FuzzBytes& input, uint8_t kind, const std::string& text) {
    input.push_back(kind);
    PutLE(input, text.size(), 2);
    input.insert(input.end(), text.begin(), text.end());
}

std::vector<FuzzSeed> Seeds() {
    std::vector<FuzzSeed> seeds;
    FuzzBytes six = {3, 'a', 'b', 'c', 2, 0};
    for (int i = 0; i < 6; ++i)
        PutValue(six, 2, "http://example.org/clip" + std::to_string(i) + ".mpg");
    seeds.push_back(six);
    FuzzBytes gap = {0, 0, 0};
    PutValue(gap, 1, "no terminator");
    PutValue(gap, 2, std::string("two\0parts", 9));
    PutValue(gap, 0, "");
    PutValue(gap, 2, "after the gap");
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
