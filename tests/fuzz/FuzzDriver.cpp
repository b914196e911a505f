/*
 * Runs one fuzz target in two stages: its seeds unchanged, whose verdicts must match, then mutated
 * copies of them until the time is up. A broken rule ends the process through FuzzFault, so a
 * result is returned only when no rule failed. Mutator takes its choices from one generator and
 * the seeds come in turn, so the same seed number in the same build repeats the same inputs; the
 * clock only decides how many. FuzzReader is the other half, cutting raw bytes into values and
 * never failing on short input.
 */
#include "tests/fuzz/FuzzDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>

void FuzzFault(const char* file, int line, const char* rule) {
    std::fprintf(stderr, "%s:%d: fuzz fault: %s\n", file, line, rule);
    std::fflush(stderr);
    std::abort();
}

// Past the end this yields 0 and stays put, so the wider reads built on it see a short input as if
// padded with zeros: 01 02 03 read by U32 gives 0x00030201.
uint8_t FuzzReader::U8() { return m_at < m_size ? m_data[m_at++] : 0; }

uint16_t FuzzReader::U16() {
    // The low half is read in its own statement because the operands of | have no fixed order of
    // evaluation.
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | (U8() << 8));
}

uint32_t FuzzReader::U32() {
    const uint32_t low = U16();
    return low | (static_cast<uint32_t>(U16()) << 16);
}

uint64_t FuzzReader::U64() {
    const uint64_t low = U32();
    return low | (static_cast<uint64_t>(U32()) << 32);
}

FuzzBytes FuzzReader::Bytes(size_t n) {
    // The result may be shorter than asked for, or empty.
    n = std::min(n, Remaining());
    FuzzBytes bytes(m_data + m_at, m_data + m_at + n);
    m_at += n;
    return bytes;
}

// The separator is consumed but not returned. The end of the input also ends the text, so an empty
// result can mean two separators in a row or nothing left.
std::string FuzzReader::Text(uint8_t separator) {
    std::string text;
    while (m_at < m_size) {
        const uint8_t c = m_data[m_at++];
        if (c == separator)
            break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// Appends the low size bytes, lowest first: 0x1234 with size 2 gives 34 12. The size must not
// exceed 8, since a shift by 64 bits is undefined.
void PutLE(FuzzBytes& bytes, uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

namespace {

// Values on the edges of size and offset arithmetic: small counts, header sizes, powers of
// two and the limits of 16, 31 and 32 bits.
const uint32_t kEdges[] = {
    0,          1,          2,          3,          4,          8,          12,        14,
    16,         18,         22,         24,         32,         40,         48,        52,
    54,         64,         88,         108,        124,        255,        256,       257,
    0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x4000,     0x4001,     0x1000000, 0x10000000,
    0x20000000, 0x40000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFE, 0xFFFFFFFF};

// Keeps a reference to the target, which must outlive it.
class Mutator {
public:
    Mutator(const FuzzTarget& target, uint32_t seed) : m_target(target), m_random(seed) {}

    void Mutate(FuzzBytes& input) {
        // One to four steps on the same input, each seeing the length that the one before left.
        const size_t steps = 1 + Below(4);
        for (size_t i = 0; i < steps; ++i)
            Step(input);
    }

private:
    size_t Below(size_t n) {
        // For n of 0, n - 1 would wrap to the largest size_t. The 0 returned then is no valid
        // index, so callers that index check for emptiness first.
        return n ? std::uniform_int_distribution<size_t>(0, n - 1)(m_random) : 0;
    }

    static void Put(FuzzBytes& input, size_t at, uint32_t value, size_t width) {
        // Writes the low byte first and stops at the end without growing the input. Place relies
        // on this, as a named field may lie past the end of a shortened input.
        for (size_t i = 0; i < width && at + i < input.size(); ++i)
            input[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }

    // A field offset of the target's, or any offset when it names none.
    size_t Place(const FuzzBytes& input) {
        const std::vector<size_t>& fields = m_target.fields;
        if (!fields.empty() && Below(4) != 0)
            return fields[Below(fields.size())];
        return Below(input.size());
    }

    uint32_t Edge(const FuzzBytes& input) {
        if (Below(4) == 0) {
            const auto size = static_cast<uint32_t>(input.size());
            // These wrap on short inputs: with 50 bytes, size - 54 is 0xFFFFFFFC.
            const uint32_t near[] = {size, size - 1, size + 1, size - 54, size - 88, size / 2};
            return near[Below(std::size(near))];
        }
        const uint32_t edge = kEdges[Below(std::size(kEdges))];
        // One time in eight the edge moves by -1, 0 or +1, so 0 can become 0xFFFFFFFF.
        return Below(8) == 0 ? edge + static_cast<uint32_t>(Below(3)) - 1 : edge;
    }

    void Step(FuzzBytes& input) {
        const std::vector<std::string>& tokens = m_target.tokens;
        // Nine equal draws: field writes own two of them, and 7 and 8 both reach the token case,
        // which does nothing for a target without tokens.
        switch (Below(9)) {
        case 0:
        case 1: {
            static const size_t kWidths[] = {1, 2, 4};
            Put(input, Place(input), Edge(input), kWidths[Below(std::size(kWidths))]);
            break;
        }
        case 2:
            if (!input.empty())
                input[Below(input.size())] ^= static_cast<uint8_t>(1u << Below(8));
            break;
        case 3:
            if (!input.empty())
                input[Below(input.size())] = static_cast<uint8_t>(Below(256));
            break;
        case 4:
            // The new length is 0 to the current one, so this may empty the input or leave it as
            // it is.
            input.resize(Below(input.size() + 1));
            break;
        case 5:
            // Adds 1 to 64 bytes, or up to 4096 one time in eight, all of one value.
            input.resize(input.size() + 1 + Below(Below(8) == 0 ? 4096 : 64),
                         static_cast<uint8_t>(Below(256)));
            break;
        case 6: {  // a run of bytes moved elsewhere: reorders fields and values
            if (input.size() < 2)
                break;
            const size_t from = Below(input.size());
            // Stays inside the input: with 10 bytes and from at 7, n is 1 to 3.
            const size_t n = 1 + Below(std::min<size_t>(input.size() - from, 32));
            // Copied out first, because a vector cannot insert a range of its own elements. The
            // original bytes stay, so the input grows by n.
            const FuzzBytes run(input.begin() + static_cast<std::ptrdiff_t>(from),
                                input.begin() + static_cast<std::ptrdiff_t>(from + n));
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(Below(input.size() + 1)),
                         run.begin(), run.end());
            break;
        }
        default: {  // a token inserted, or written over what was there
            if (tokens.empty())
                break;
            const std::string& token = tokens[Below(tokens.size())];
            const size_t at = Below(input.size() + 1);
            // Inserting shifts the later bytes along; overwriting keeps the length and cuts the
            // token at the end.
            if (Below(2) == 0) {
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), token.begin(),
                             token.end());
            } else {
                for (size_t i = 0; i < token.size() && at + i < input.size(); ++i)
                    input[at + i] = static_cast<uint8_t>(token[i]);
            }
            break;
        }
        }
    }

    const FuzzTarget& m_target;
    std::mt19937 m_random;
};

}  // namespace

FuzzRunResult RunFuzzLoop(const FuzzTarget& target, double seconds, uint32_t seed) {
    FuzzRunResult result;
    const std::vector<FuzzSeed> seeds = target.seeds();
    bool verdictsRight = true;
    for (size_t i = 0; i < seeds.size(); ++i) {
        // An exact copy, so one byte past the end is a heap overflow.
        const FuzzBytes copy = seeds[i].bytes;
        ++result.inputs;
        const bool accepted = target.run(copy.data(), copy.size());
        result.accepted += accepted;
        if (accepted != seeds[i].accepted) {
            std::fprintf(
                stderr, "%s: seed %zu was %s\n", target.name, i,
                accepted ? "accepted, but it must be refused" : "refused, but it must be accepted");
            verdictsRight = false;
        }
    }
    // Checked after the whole pass, so one run names every seed with a wrong verdict.
    if (!verdictsRight)
        FuzzFault(__FILE__, __LINE__, "every seed gets its verdict");
    Mutator mutator(target, seed);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    FuzzBytes input;
    // The clock is read once per batch of 64, so a run can pass its end by one batch. The test for
    // empty seeds guards the modulo below.
    while (std::chrono::steady_clock::now() < end && !seeds.empty()) {
        for (int batch = 0; batch < 64; ++batch) {
            // Starts from a fresh seed each time, so mutations do not pile up. The count carries
            // on from the first pass: after 7 seeds, 7 % 7 picks seed 0 again.
            input = seeds[result.inputs % seeds.size()].bytes;
            mutator.Mutate(input);
            const FuzzBytes exact = input;  // allocated at its size, unlike a grown vector
            ++result.inputs;
            ++result.mutated;
            const bool accepted = target.run(exact.data(), exact.size());
            result.accepted += accepted;
            result.mutatedAccepted += accepted;
        }
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // When no mutated input ran, this compares 0 with 0 and passes.
    if (result.mutatedAccepted < result.mutated * kMinAcceptedShare) {
        std::fprintf(stderr, "%s: %lu of %lu mutated inputs accepted\n", target.name,
                     result.mutatedAccepted, result.mutated);
        FuzzFault(__FILE__, __LINE__, "at least kMinAcceptedShare of the mutated inputs accepted");
    }
    std::printf("%s: %lu inputs (%lu accepted) in %.1f s from seed %u, no fault\n", target.name,
                result.inputs, result.accepted, took, static_cast<unsigned>(seed));
    std::fflush(stdout);
    return result;
}
