// Builds bitmap files for tests: a 14-byte file header, an info header of any stated size, an
// optional colour table or bit-field masks, and rows whose pixels a test chooses. Fields can
// be overwritten afterwards to make malformed files. Header-only and platform-free, so the
// host tests, the fuzzer's seeds and the Windows tests share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class BitmapFileBuilder {
public:
    // A picture with a full colour table for up to 8 bits and none above.
    BitmapFileBuilder(int32_t width, int32_t height, uint16_t bitCount)
        : m_width(width), m_height(height), m_bitCount(bitCount) {
        m_colours = bitCount <= 8 ? 1u << bitCount : 0;
        m_clrUsed = 0;
    }

    // biClrUsed n, with n colour entries in the file.
    BitmapFileBuilder& Colours(uint32_t n) {
        m_colours = n;
        m_clrUsed = n;
        return *this;
    }
    // Bit-field compression with the three masks after a 40-byte header.
    BitmapFileBuilder& Bitfields() {
        m_bitfields = true;
        return *this;
    }
    // The info header's biSize; the bytes past the first 40 are zero.
    BitmapFileBuilder& HeaderSize(uint32_t size) {
        m_headerSize = size;
        return *this;
    }
    // Overwrites the 32-bit field at offset of the built file.
    BitmapFileBuilder& Field(size_t offset, uint32_t value) {
        m_fields.emplace_back(offset, value);
        return *this;
    }
    // For 24 and 32 bits: the colour 0xRRGGBB of each pixel, with y counted from the top row
    // of the picture whichever way its rows are stored.
    BitmapFileBuilder& Paint(std::function<uint32_t(int x, int y)> colour) {
        m_paint = std::move(colour);
        return *this;
    }

    size_t Stride() const {
        return static_cast<size_t>((int64_t{m_width} * m_bitCount + 31) / 32 * 4);
    }
    size_t Rows() const {
        return static_cast<size_t>(m_height < 0 ? -int64_t{m_height} : m_height);
    }
    size_t PixelOffset() const {
        return 14 + m_headerSize + (m_bitfields ? 12 : 0) + size_t{m_colours} * 4;
    }

    std::vector<unsigned char> Bytes() const {
        std::vector<unsigned char> file(PixelOffset() + Stride() * Rows());
        file[0] = 'B';
        file[1] = 'M';
        Put32(file, 2, static_cast<uint32_t>(file.size()));
        Put32(file, 10, static_cast<uint32_t>(PixelOffset()));
        Put32(file, 14, m_headerSize);
        Put32(file, 18, static_cast<uint32_t>(m_width));
        Put32(file, 22, static_cast<uint32_t>(m_height));
        Put16(file, 26, 1);
        Put16(file, 28, m_bitCount);
        Put32(file, 30, m_bitfields ? 3 : 0);
        Put32(file, 34, static_cast<uint32_t>(Stride() * Rows()));
        Put32(file, 46, m_clrUsed);
        size_t at = 14 + m_headerSize;
        if (m_bitfields) {
            const uint32_t masks[] = {m_bitCount == 16 ? 0x7C00u : 0xFF0000u,
                                      m_bitCount == 16 ? 0x03E0u : 0x00FF00u,
                                      m_bitCount == 16 ? 0x001Fu : 0x0000FFu};
            for (uint32_t mask : masks) {
                Put32(file, at, mask);
                at += 4;
            }
        }
        for (uint32_t i = 0; i < m_colours; ++i, at += 4)
            Put32(file, at, (i * 0x010101u) & 0xFFFFFFu);
        FillRows(file);
        for (const auto& [offset, value] : m_fields)
            Put32(file, offset, value);
        return file;
    }

    // The built file with one 32-bit or 16-bit field changed.
    std::vector<unsigned char> With(size_t offset, uint32_t value) const {
        std::vector<unsigned char> file = Bytes();
        Put32(file, offset, value);
        return file;
    }
    std::vector<unsigned char> With16(size_t offset, uint16_t value) const {
        std::vector<unsigned char> file = Bytes();
        Put16(file, offset, value);
        return file;
    }

private:
    static void Put16(std::vector<unsigned char>& file, size_t at, uint16_t value) {
        for (size_t i = 0; i < 2 && at + i < file.size(); ++i)
            file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
    static void Put32(std::vector<unsigned char>& file, size_t at, uint32_t value) {
        for (size_t i = 0; i < 4 && at + i < file.size(); ++i)
            file[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }

    void FillRows(std::vector<unsigned char>& file) const {
        const size_t start = PixelOffset();
        for (size_t i = start; i < file.size(); ++i)
            file[i] = static_cast<unsigned char>((i - start) * 131u);
        if (!m_paint || m_bitCount < 24)
            return;
        const size_t bytesPerPixel = m_bitCount / 8;
        for (size_t row = 0; row < Rows(); ++row) {
            // Bottom-up rows store the picture's last row first.
            const int y = static_cast<int>(m_height > 0 ? Rows() - 1 - row : row);
            for (int x = 0; x < m_width; ++x) {
                const uint32_t rgb = m_paint(x, y);
                unsigned char* pixel = &file[start + row * Stride() + x * bytesPerPixel];
                pixel[0] = static_cast<unsigned char>(rgb);  // blue, green, red in memory
                pixel[1] = static_cast<unsigned char>(rgb >> 8);
                pixel[2] = static_cast<unsigned char>(rgb >> 16);
            }
        }
    }

    int32_t m_width;
    int32_t m_height;
    uint16_t m_bitCount;
    uint32_t m_colours;
    uint32_t m_clrUsed;
    uint32_t m_headerSize = 40;
    bool m_bitfields = false;
    std::vector<std::pair<size_t, uint32_t>> m_fields;
    std::function<uint32_t(int, int)> m_paint;
};
