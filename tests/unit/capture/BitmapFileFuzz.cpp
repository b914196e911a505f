// Fuzzes the check that the capture browser runs over picture1.bmp before the platform sees
// any of it. Each input is checked; when it passes, every byte of the layout it gives is
// read, so AddressSanitizer reports any part that lies outside the input.
//
// Built two ways from this one file:
//   - by default, with its own seeded mutation loop over well-formed seeds, bounded in time,
//     for the test run: bitmap_file_fuzz [--seconds N] [--seed S]
//   - with -DMARVOLET_LIBFUZZER under clang's -fsanitize=fuzzer, as a libFuzzer target (the
//     README gives the command).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/BitmapFileCheck.h"

namespace {

volatile unsigned g_sink;

// Whether the input passed the check.
bool CheckOne(const unsigned char* data, size_t size) {
    // A copy of exactly size bytes, so a read one past the end is a heap overflow.
    std::vector<unsigned char> bytes(data, data + size);
    BitmapFileLayout layout{};
    if (CheckBitmapFile(bytes.data(), bytes.size(), layout) != BitmapFileProblem::None)
        return false;
    if (layout.infoOffset + layout.headerBytes > size ||
        layout.pixelOffset + layout.pixelBytes > size || layout.pixelBytes == 0) {
        std::fprintf(stderr, "layout outside the %zu input bytes\n", size);
        std::abort();
    }
    unsigned sum = 0;
    for (size_t i = 0; i < layout.headerBytes; ++i)
        sum += bytes.data()[layout.infoOffset + i];
    for (size_t i = 0; i < layout.pixelBytes; ++i)
        sum += bytes.data()[layout.pixelOffset + i];
    g_sink = sum;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckOne(data, size);
    return 0;
}

#ifndef MARVOLET_LIBFUZZER

#include <chrono>
#include <random>

#include "tests/unit/capture/BitmapFileBuilder.h"

namespace {

std::vector<std::vector<unsigned char>> Seeds() {
    return {
        BitmapFileBuilder(16, 12, 24).Bytes(),
        BitmapFileBuilder(5, -3, 32).Bytes(),
        BitmapFileBuilder(7, 4, 8).Colours(5).Bytes(),
        BitmapFileBuilder(9, 9, 4).Bytes(),
        BitmapFileBuilder(33, 2, 1).Bytes(),
        BitmapFileBuilder(3, 3, 16).Bitfields().Bytes(),
        BitmapFileBuilder(2, 2, 24).HeaderSize(124).Bytes(),
    };
}

// Values that sit on the edges of the checks' arithmetic.
const uint32_t kEdges[] = {0,          1,          2,          3,          4,          8,
                           12,         14,         16,         24,         32,         40,
                           52,         54,         108,        124,        255,        256,
                           257,        0x7FFF,     0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000,
                           0xFFFFFFFF, 0xFFFFFFF0, 0x40000000, 0x20000000, 0x1000000};

class Mutator {
public:
    explicit Mutator(uint32_t seed) : m_random(seed) {}

    void Mutate(std::vector<unsigned char>& file) {
        const int steps = 1 + Below(4);
        for (int i = 0; i < steps; ++i)
            Step(file);
    }

private:
    size_t Below(size_t n) {
        return n ? std::uniform_int_distribution<size_t>(0, n - 1)(m_random) : 0;
    }

    void Put32(std::vector<unsigned char>& file, size_t at, uint32_t value) {
        for (size_t i = 0; i < 4 && at + i < file.size(); ++i)
            file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }

    void Step(std::vector<unsigned char>& file) {
        // Mostly the header fields: that is where the checks are.
        static const size_t kFields[] = {2, 10, 14, 18, 22, 26, 28, 30, 34, 46, 50};
        switch (Below(6)) {
        case 0:
            Put32(file, kFields[Below(std::size(kFields))], kEdges[Below(std::size(kEdges))]);
            break;
        case 1: {
            const uint32_t size = static_cast<uint32_t>(file.size());
            const uint32_t near[] = {size, size - 1, size + 1, size - 54, size / 2};
            Put32(file, kFields[Below(std::size(kFields))], near[Below(std::size(near))]);
            break;
        }
        case 2:
            if (!file.empty())
                file[Below(file.size())] ^= static_cast<unsigned char>(1u << Below(8));
            break;
        case 3:
            if (!file.empty())
                file[Below(std::min<size_t>(file.size(), 64))] =
                    static_cast<unsigned char>(Below(256));
            break;
        case 4:
            file.resize(Below(file.size() + 1));
            break;
        default:
            file.resize(file.size() + Below(2048), static_cast<unsigned char>(Below(256)));
            break;
        }
    }

    std::mt19937 m_random;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    uint32_t seed = 20240611;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--seed S]\n", argv[0]);
            return 2;
        }
    }
    const std::vector<std::vector<unsigned char>> seeds = Seeds();
    for (const auto& s : seeds)
        CheckOne(s.data(), s.size());
    Mutator mutator(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned long runs = 0, passed = 0;
    std::vector<unsigned char> input;
    while (std::chrono::steady_clock::now() < end) {
        for (int batch = 0; batch < 256; ++batch, ++runs) {
            input = seeds[runs % seeds.size()];
            mutator.Mutate(input);
            passed += CheckOne(input.data(), input.size());
        }
    }
    std::printf(
        "bitmap_file_fuzz: %lu inputs (%lu passed the check) in %g s from seed %u, no fault\n",
        runs, passed, seconds, static_cast<unsigned>(seed));
    return 0;
}

#endif
