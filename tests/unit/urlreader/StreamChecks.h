// Checks the stream tests share: a read whose every byte is compared with what it must be.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "urlreader/RangeStream.h"

// Reads [offset, offset + size) and checks that it gives expected's bytes there, clipped to
// its end.
inline void ExpectRead(RangeStream& stream, const std::vector<std::uint8_t>& expected,
                       std::uint64_t offset, std::size_t size) {
    std::vector<std::uint8_t> out(size, 0xEE);
    std::size_t copied = 0;
    ASSERT_EQ(stream.Read(offset, size, out.data(), &copied), ReadStatus::Ok)
        << "at " << offset << " size " << size;
    const std::size_t want =
        offset >= expected.size() ? 0 : std::min<std::size_t>(size, expected.size() - offset);
    ASSERT_EQ(copied, want) << "at " << offset;
    for (std::size_t i = 0; i < copied; ++i)
        ASSERT_EQ(out[i], expected[offset + i]) << "byte " << offset + i;
}

// The same against a function of the offset, for streams without an end.
inline void ExpectBytes(RangeStream& stream, std::uint64_t offset, std::size_t size,
                        const std::function<std::uint8_t(std::uint64_t)>& byte) {
    std::vector<std::uint8_t> out(size, 0xEE);
    std::size_t copied = 0;
    ASSERT_EQ(stream.Read(offset, size, out.data(), &copied), ReadStatus::Ok)
        << "at " << offset << " size " << size;
    ASSERT_EQ(copied, size) << "at " << offset;
    for (std::size_t i = 0; i < size; ++i)
        ASSERT_EQ(out[i], byte(offset + i)) << "byte " << offset + i;
}
