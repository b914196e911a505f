// The URL reader's throughput against the platform's file reader (the async reader that
// graphs use for files, CLSID_AsyncReader), on the same file in the same run: the URL reader
// gets it from the loopback server (bench/run starts it; MARVOLET_HTTP_BASE names it), the
// file reader from the disk's cache. Two workloads, each through IAsyncReader::SyncRead in
// 64 KiB reads: the whole file in order, and a fixed sequence of reads at random 64 KiB
// boundaries. Every round opens both readers fresh and runs them one after the other, the
// order alternating; the ratios printed are the medians of the rounds' ratios.
// usage: http_read_bench <file's Wine path> <URL path on the server> [rounds]
#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "urlreader/UrlReader.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr LONG kReadSize = 64 * 1024;
constexpr int kRandomReads = 800;
// Reading a stream over the network's loopback at half the speed of reading it from the
// disk's cache: the transfer costs no more than the file system's own copy and a half.
constexpr double kSequentialAim = 0.5;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Seconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

bool Check(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr))
        return true;
    std::fprintf(stderr, "http_read_bench: %s failed (hr=0x%lx)\n", what,
                 static_cast<unsigned long>(hr));
    return false;
}

// A loaded source filter's IAsyncReader, or null after a message.
ComPtr<IAsyncReader> Open(IBaseFilter* filter, const std::wstring& name) {
    ComPtr<IFileSourceFilter> source;
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    ComPtr<IAsyncReader> reader;
    if (!Check(filter->QueryInterface(IID_IFileSourceFilter,
                                      reinterpret_cast<void**>(source.GetAddressOf())),
               "QueryInterface(IFileSourceFilter)") ||
        !Check(source->Load(name.c_str(), nullptr), "Load") ||
        !Check(filter->EnumPins(&pins), "EnumPins") || pins->Next(1, &pin, nullptr) != S_OK ||
        !Check(
            pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(reader.GetAddressOf())),
            "QueryInterface(IAsyncReader)"))
        return nullptr;
    return reader;
}

ComPtr<IAsyncReader> OpenFileReader(const std::wstring& path) {
    ComPtr<IBaseFilter> filter;
    if (!Check(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(filter.GetAddressOf())),
               "CoCreateInstance(CLSID_AsyncReader)"))
        return nullptr;
    return Open(filter.Get(), path);
}

ComPtr<IAsyncReader> OpenUrlReader(const std::wstring& url) {
    ComPtr<IBaseFilter> filter;
    auto* reader = new CUrlReader(nullptr, HttpTimeouts{}, RangeStreamLimits{});
    if (!Check(reader->NonDelegatingQueryInterface(IID_IBaseFilter,
                                                   reinterpret_cast<void**>(filter.GetAddressOf())),
               "CUrlReader"))
        return nullptr;
    return Open(filter.Get(), url);
}

// Bytes per second over the reads at these offsets; 0 when a read fails.
double Throughput(IAsyncReader* reader, const std::vector<LONGLONG>& offsets) {
    std::vector<BYTE> buffer(kReadSize);
    const double start = Seconds();
    for (const LONGLONG offset : offsets) {
        if (reader->SyncRead(offset, kReadSize, buffer.data()) != S_OK) {
            std::fprintf(stderr, "http_read_bench: SyncRead at %lld failed\n", offset);
            return 0;
        }
    }
    const double seconds = Seconds() - start;
    return seconds > 0 ? static_cast<double>(offsets.size()) * kReadSize / seconds : 0;
}

struct Round {
    double url = 0;
    double file = 0;
};

// One round of a workload: a fresh reader of each kind, one after the other.
bool RunRound(const std::wstring& path, const std::wstring& url,
              const std::vector<LONGLONG>& offsets, bool urlFirst, Round* round) {
    for (int turn = 0; turn < 2; ++turn) {
        const bool isUrl = (turn == 0) == urlFirst;
        ComPtr<IAsyncReader> reader = isUrl ? OpenUrlReader(url) : OpenFileReader(path);
        if (!reader)
            return false;
        (isUrl ? round->url : round->file) = Throughput(reader.Get(), offsets);
        if ((isUrl ? round->url : round->file) == 0)
            return false;
    }
    return true;
}

void Report(const char* what, const std::vector<Round>& rounds, const char* aim) {
    std::vector<double> ratios, urls, files;
    for (const Round& r : rounds) {
        ratios.push_back(r.url / r.file);
        urls.push_back(r.url / 1e6);
        files.push_back(r.file / 1e6);
    }
    std::printf("%s: URL reader %.0f MB/s, file reader %.0f MB/s: ratio %.2f (aim %s)\n", what,
                Median(urls), Median(files), Median(ratios), aim);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: http_read_bench <file path> <URL path> [rounds]\n");
        return 2;
    }
    const char* base = std::getenv("MARVOLET_HTTP_BASE");
    if (!base) {
        std::fprintf(stderr, "http_read_bench: MARVOLET_HTTP_BASE is not set\n");
        return 2;
    }
    const std::wstring path = argv[1];
    const std::wstring url = std::wstring(base, base + std::strlen(base)) + argv[2];
    const int rounds = argc > 3 ? _wtoi(argv[3]) : 5;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 1;

    ComPtr<IAsyncReader> probe = OpenFileReader(path);
    LONGLONG total = 0, available = 0;
    if (!probe || FAILED(probe->Length(&total, &available)) || total < kReadSize)
        return 1;
    std::vector<LONGLONG> sequential;
    for (LONGLONG offset = 0; offset + kReadSize <= total; offset += kReadSize)
        sequential.push_back(offset);
    std::mt19937 random(20261221);
    std::vector<LONGLONG> scattered;
    for (int i = 0; i < kRandomReads; ++i)
        scattered.push_back(static_cast<LONGLONG>(random() % sequential.size()) * kReadSize);
    // Warm the disk's cache, so the file reader reads from memory as the server does.
    Throughput(probe.Get(), sequential);
    probe.Reset();

    std::printf("%lld bytes, %ld-byte reads, %d rounds\n", total, kReadSize, rounds);
    std::vector<Round> inOrder, atRandom;
    for (int i = 0; i < rounds; ++i) {
        Round a, b;
        if (!RunRound(path, url, sequential, i % 2 == 0, &a) ||
            !RunRound(path, url, scattered, i % 2 != 0, &b))
            return 1;
        inOrder.push_back(a);
        atRandom.push_back(b);
    }
    char aim[16];
    std::snprintf(aim, sizeof(aim), ">= %.2f", kSequentialAim);
    Report("sequential reads", inOrder, aim);
    Report("random reads", atRandom, "none");
    CoUninitialize();
    return 0;
}
