// The cost of writing a screenshot file for a 1920x1080 24-bit frame: SaveBitmapFile, which
// forms the path, builds the headers, creates the next free picture file and writes it in
// three pieces (the notice is switched off), set against one WriteFile of the same 6,220,854
// bytes into a new file created the same way, in the same folder. The two alternate, the
// order swapping from pair to pair, and each file is deleted untimed before the next; the
// machine may be shared, so the median of the pairs' ratios is printed. Both sides write from
// buffers that start on a 64-byte boundary: the system's copy of a buffer's bytes into the
// file runs at a speed that depends on that alignment (by up to a quarter on 32-bit Wine), so
// two heap blocks that happened to differ in it would be compared unfairly.
// usage: screenshot_write_bench <folder> [pairs]   (folder: with its trailing backslash)
#include <windows.h>

#include <cstdint>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/PlayerApp.h"
#include "capture/ScreenShot.h"
#include "capture/ScreenshotFile.h"

namespace {

constexpr double kAim = 1.2;
constexpr LONG kWidth = 1920, kHeight = 1080;
constexpr DWORD kPixelBytes = kWidth * kHeight * 3;

int WINAPI NoNotice(HWND, LPCWSTR, LPCWSTR, UINT) { return IDOK; }

double Now() {
    static const double perSecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / perSecond;
}

// size bytes starting on a 64-byte boundary.
class AlignedBytes {
public:
    explicit AlignedBytes(size_t size) : m_store(size + 63), m_size(size) {
        const auto address = reinterpret_cast<uintptr_t>(m_store.data());
        m_data = m_store.data() + (64 - address % 64) % 64;
    }
    BYTE* data() { return m_data; }
    size_t size() const { return m_size; }

private:
    std::vector<BYTE> m_store;
    size_t m_size;
    BYTE* m_data;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Remove(const std::string& path) {
    if (!DeleteFileA(path.c_str())) {
        std::fprintf(stderr, "cannot delete %s (error %lu)\n", path.c_str(), GetLastError());
        std::exit(1);
    }
}

// The baseline: the same bytes in one write to a new file.
double OneWrite(const std::string& path, AlignedBytes& file) {
    const double start = Now();
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = h != INVALID_HANDLE_VALUE &&
                    WriteFile(h, file.data(), static_cast<DWORD>(file.size()), &written, nullptr) &&
                    written == file.size();
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    const double seconds = Now() - start;
    if (!ok) {
        std::fprintf(stderr, "baseline write to %s failed (error %lu)\n", path.c_str(),
                     GetLastError());
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder with trailing backslash> [pairs]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 101;
    if (!SetEnvironmentVariableA("MARVOLET_PICTURE_FOLDER", folder.c_str()))
        return 1;
    SetNoticeBoxFn(&NoNotice);

    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = kWidth;
    bih.biHeight = kHeight;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biSizeImage = kPixelBytes;
    AlignedBytes pixels(kPixelBytes);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels.data()[i] = static_cast<BYTE>(i * 131u);
    // What the screenshot writes, headers first, for the baseline's one write.
    AlignedBytes file(kBitmapHeadersSize + pixels.size());
    unsigned char headers[kBitmapHeadersSize];
    BuildScreenshotHeaders(reinterpret_cast<const unsigned char*>(&bih), kPixelBytes, headers);
    std::copy(headers, headers + kBitmapHeadersSize, file.data());
    std::copy(pixels.data(), pixels.data() + pixels.size(), file.data() + kBitmapHeadersSize);

    CPlayerApp app;
    std::vector<double> ratios;
    double bestShot = 1e9, bestWrite = 1e9;
    for (int pair = 0; pair < pairs; ++pair) {
        const std::string shot = folder + "picture" + std::to_string(pair + 1) + ".bmp";
        const std::string plain = folder + "baseline" + std::to_string(pair + 1) + ".bmp";
        double shotSeconds = 0, writeSeconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (pair % 2 == 0)) {
                const double start = Now();
                app.SaveBitmapFile(bih, pixels.data(), pixels.size());
                shotSeconds = Now() - start;
            } else {
                writeSeconds = OneWrite(plain, file);
            }
        }
        if (app.m_nCaptureCount != pair + 1) {
            std::fprintf(stderr, "the screenshot wrote no %s\n", shot.c_str());
            return 1;
        }
        Remove(shot);
        Remove(plain);
        ratios.push_back(shotSeconds / writeSeconds);
        bestShot = std::min(bestShot, shotSeconds);
        bestWrite = std::min(bestWrite, writeSeconds);
    }
    std::printf(
        "screenshot write %ldx%ldx24: ratio %.3f (aim <= %.2f)  SaveBitmapFile %.2f ms, one "
        "WriteFile of the same %lu bytes %.2f ms (best of %d pairs)\n",
        kWidth, kHeight, Median(ratios), kAim, bestShot * 1e3,
        static_cast<unsigned long>(file.size()), bestWrite * 1e3, pairs);
    return 0;
}
