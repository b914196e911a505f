// The host fuzzers' common part: what a target is, the checks that stop a run, a reader that
// turns input bytes into the values a target needs, and the seeded mutation loop that runs a
// target for a bounded time (the test run) or as long as asked (by hand).
//
// A target runs the product's own code over one input and checks what it gives; any broken
// rule aborts with a message, and AddressSanitizer reports any byte read or written outside
// the exact-size buffers a target hands over. The same targets also build for libFuzzer
// (FuzzMain.cpp, README).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using FuzzBytes = std::vector<uint8_t>;

// An input that mutations start from, with what the product must make of it: most seeds are
// well-formed and must be accepted; a few sit just past an edge of the rules (a block one
// byte short, a frame too small) and must be refused.
struct FuzzSeed {
    // Implicit, so that a bare input stands for a seed that must be accepted.
    FuzzSeed(FuzzBytes input, bool mustAccept = true)
        : bytes(std::move(input)), accepted(mustAccept) {}
    FuzzBytes bytes;
    bool accepted;
};

inline FuzzSeed Refused(FuzzBytes input) { return FuzzSeed(std::move(input), false); }

// Of the mutated inputs of a run, at least this share must be accepted, so that the checks
// on accepted inputs are exercised: a parser that refuses (nearly) everything fails the run.
constexpr double kMinAcceptedShare = 0.01;

struct FuzzTarget {
    const char* name;
    // Runs one input and checks what the product promises of an accepted one; true when the
    // product accepted it.
    bool (*run)(const uint8_t* data, size_t size);
    std::vector<FuzzSeed> (*seeds)();
    // Offsets where mutations write 32-bit edge values (the fields the checks look at).
    std::vector<size_t> fields;
    // Texts that mutations insert or write over (separators, keywords, long numbers).
    std::vector<std::string> tokens;
    // The random seed of a run that names none.
    uint32_t defaultSeed;
};

// Aborts the run with where and what when a rule the product promises is broken.
[[noreturn]] void FuzzFault(const char* file, int line, const char* rule);
#define FUZZ_CHECK(rule)                          \
    do {                                          \
        if (!(rule))                              \
            FuzzFault(__FILE__, __LINE__, #rule); \
    } while (false)

// Reads values from the front of an input; past its end every value is 0 and every byte
// run empty, so any input decodes to something.
class FuzzReader {
public:
    FuzzReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    bool Bool() { return (U8() & 1) != 0; }
    // Up to n bytes, fewer at the end of the input.
    FuzzBytes Bytes(size_t n);
    // The bytes up to the next separator byte (consumed), or to the end.
    std::string Text(uint8_t separator = 0);
    FuzzBytes Rest() { return Bytes(Remaining()); }
    size_t Remaining() const { return m_size - m_at; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Input bytes written little-endian, for seeds.
void PutLE(FuzzBytes& bytes, uint64_t value, int size);

struct FuzzRunResult {
    unsigned long inputs = 0;
    unsigned long accepted = 0;
    unsigned long mutated = 0;  // of the inputs, those made by mutation
    unsigned long mutatedAccepted = 0;
};

// Runs the target's seeds, each of which must get its verdict, then mutated seeds until
// seconds have passed, of which at least kMinAcceptedShare must be accepted, and prints
// "<target>: N inputs (M accepted) in S s from seed X, no fault".
FuzzRunResult RunFuzzLoop(const FuzzTarget& target, double seconds, uint32_t seed);
