// The URL reader in real graphs of Wine's graph manager: the platform's splitter renders a
// clip through it, and tearing a graph down while the splitter waits on a stalled server
// returns at once.
#include <qedit.h>

#include <gtest/gtest.h>

#include "graph/ComFactory.h"
#include "graph/GraphFilters.h"
#include "tests/win/app/ComScope.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/GraphPins.h"
#include "tests/win/urlreader/LoopbackReader.h"
#include "urlreader/UrlReader.h"

namespace {

using namespace std::chrono_literals;

bool InGraph(IGraphBuilder* graph, const wchar_t* name) {
    ComPtr<IBaseFilter> filter;
    return SUCCEEDED(graph->FindFilterByName(name, &filter));
}

// The names of the graph's filters, for failure messages.
std::string FilterNames(IGraphBuilder* graph) {
    std::string names;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(&filters)))
        return names;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        FILTER_INFO info = {};
        if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
            names += "\"" + std::string(info.achName, info.achName + wcslen(info.achName)) + "\" ";
            if (info.pGraph)
                info.pGraph->Release();
        }
    }
    return names;
}

// A graph as the player builds one: the GDI video renderer and the Sample Grabber for
// RGB24 first, then the reader's pin rendered.
struct UrlGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> grabber;
    ComPtr<IBaseFilter> reader;

    HRESULT Build(const std::wstring& url) {
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&graph));
        if (FAILED(hr))
            return hr;
        AddVideoRenderer(graph.Get());
        AddSampleGrabber(graph.Get(), grabber);
        reader = NewReader();
        hr = LoadReader(reader.Get(), url);
        if (FAILED(hr))
            return hr;
        hr = graph->AddFilter(reader.Get(), L"URL Reader");
        if (FAILED(hr))
            return hr;
        hr = graph->Render(OutputPin(reader.Get()).Get());
        if (FAILED(hr))
            return hr;
        return HideVideoWindow(graph.Get());
    }

    CUrlReader* Reader() { return static_cast<CUrlReader*>(reader.Get()); }

    FILTER_STATE Pause() {
        ComPtr<IMediaControl> control;
        EXPECT_HRESULT_SUCCEEDED(graph.As(&control));
        control->Pause();
        OAFilterState state = State_Stopped;
        EXPECT_EQ(S_OK, control->GetState(10000, &state));
        return static_cast<FILTER_STATE>(state);
    }

    // Stops the graph and lets go of everything: what the player's Close does.
    void Close() {
        ComPtr<IMediaControl> control;
        if (graph && SUCCEEDED(graph.As(&control)))
            control->Stop();
        control.Reset();
        reader.Reset();
        grabber.Reset();
        graph.Reset();
    }
};

// The clip's known picture, 24-bit bottom-up: blue rows first in memory, red rows last.
void ExpectClipPicture(const std::vector<BYTE>& frame) {
    ASSERT_EQ(frame.size(), 320u * 240u * 3u);
    const auto pixel = [&](int row, int column) { return &frame[(row * 320 + column) * 3]; };
    for (const int row : {10, 60, 110}) {  // the lower half: blue
        const BYTE* p = pixel(row, 160);
        EXPECT_GT(p[0], 200) << "row " << row;
        EXPECT_LT(p[2], 60) << "row " << row;
    }
    for (const int row : {130, 180, 230}) {  // the upper half: red
        const BYTE* p = pixel(row, 160);
        EXPECT_GT(p[2], 200) << "row " << row;
        EXPECT_LT(p[0], 60) << "row " << row;
    }
}

std::vector<BYTE> GrabbedFrame(IBaseFilter* grabber) {
    ComPtr<ISampleGrabber> sg;
    EXPECT_HRESULT_SUCCEEDED(
        grabber->QueryInterface(IID_ISampleGrabber, reinterpret_cast<void**>(sg.GetAddressOf())));
    long size = 0;
    if (!sg || FAILED(sg->GetCurrentBuffer(&size, nullptr)) || size <= 0)
        return {};
    std::vector<BYTE> frame(static_cast<std::size_t>(size));
    EXPECT_HRESULT_SUCCEEDED(sg->GetCurrentBuffer(&size, reinterpret_cast<long*>(frame.data())));
    return frame;
}

TEST(UrlReaderGraph, ThePlatformsSplitterRendersAClipThroughTheReader) {
    ComScope com;
    // Without a length the splitter finds no index where the clip's header says (a read far
    // beyond the bytes come), builds one from the chunks instead and plays from the start.
    for (const char* path : {"/clip.avi", "/~norange/clip.avi", "/~nolength/~norange/clip.avi",
                             "/~chunked/clip.avi"}) {
        SCOPED_TRACE(path);
        DebugCapture capture;
        UrlGraph g;
        ASSERT_EQ(S_OK, g.Build(LoopbackUrl(path)));
        EXPECT_TRUE(InGraph(g.graph.Get(), L"GStreamer splitter filter"))
            << FilterNames(g.graph.Get());
        ASSERT_EQ(State_Paused, g.Pause());
        ExpectClipPicture(GrabbedFrame(g.grabber.Get()));
        g.Close();
        EXPECT_EQ(capture.Text().find("URL Reader: "), std::string::npos) << capture.Text();
    }
}

TEST(UrlReaderGraph, ClosingWhileTheSplitterWaitsOnAStalledServerReturnsAtOnce) {
    ComScope com;
    const std::size_t size = MediaBytes("clip.avi").size();
    // Bytes in the last part of the clip never come; its head, tail (with the index) and
    // middle (where the type finder looks) do.
    const std::string hole = std::to_string(size * 3 / 4) + "-" + std::to_string(size - 200000);
    UrlGraph g;
    ASSERT_EQ(S_OK, g.Build(LoopbackUrl("/~stall=" + hole + "/clip.avi")));
    ComPtr<IMediaControl> control;
    ASSERT_HRESULT_SUCCEEDED(g.graph.As(&control));
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    // The splitter plays up to the hole, then waits there on the network (far longer than
    // any wait for bytes that are on their way).
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (g.Reader()->StreamStats().longestWait < 500ms &&
           std::chrono::steady_clock::now() < until)
        Sleep(20);
    ASSERT_GE(g.Reader()->StreamStats().longestWait, 500ms) << "no read waited on the stall";
    const Millis stop = TimeOf([&] { control->Stop(); });
    const Millis release = TimeOf([&] {
        control.Reset();
        g.Close();
    });
    EXPECT_LT(stop + release, 1000ms)
        << "stop " << stop.count() << " ms, release " << release.count();
}

// An empty file from a server that honours ranges answers the first range with 416: it
// loads as an empty stream, and only rendering it fails, as it fails for an empty file.
TEST(UrlReaderGraph, AnEmptyFileLoadsAsAnEmptyStreamWhichDoesNotRender) {
    ComScope com;
    DebugCapture capture;
    ComPtr<IBaseFilter> reader = NewReader();
    ASSERT_EQ(S_OK, LoadReader(reader.Get(), LoopbackUrl("/empty.avi")));
    LONGLONG total = -1, available = -1;
    ASSERT_EQ(S_OK, AsyncReader(reader.Get())->Length(&total, &available));
    EXPECT_EQ(total, 0);
    EXPECT_EQ(available, 0);
    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(reader.Get(), L"URL Reader"));
    EXPECT_TRUE(FAILED(graph->Render(OutputPin(reader.Get()).Get())));
    graph.Reset();
    reader.Reset();
    EXPECT_EQ(capture.Text().find("URL Reader: "), std::string::npos) << capture.Text();
}

}  // namespace
