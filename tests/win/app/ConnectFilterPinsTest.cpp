/*
 * Drives ConnectFilterPins against fake filters whose pins are described by small tables, and once
 * against a real DirectShow graph. The fakes record the result of each Connect, so a test can
 * compare the sequence of attempts as well as the final return value. Debug output is captured
 * alongside, because failed enumeration must be reported while a refused connection must not.
 * FakeSetup owns the fakes and checks their reference counts when it goes out of scope, so every
 * table case also tests for leaked references.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include "app/Auxiliary.h"
#include "tests/win/app/ComScope.h"
#include "tests/win/app/PinFakes.h"
#include "tests/win/support/DebugCapture.h"
#include "tests/win/support/Media.h"

using Microsoft::WRL::ComPtr;
using pin_fakes::ConnectingGraph;
using pin_fakes::FakeFilter;
using pin_fakes::FakePin;

namespace {

// Describes one fake pin. A failing directionResult stands for a pin whose QueryDirection fails,
// which is how the enumeration test breaks the search part-way.
struct PinSpec {
    PIN_DIRECTION direction;
    bool connected = false;
    HRESULT directionResult = S_OK;
};

const PinSpec kFreeOut{PINDIR_OUTPUT};
const PinSpec kFreeIn{PINDIR_INPUT};
const PinSpec kBusyOut{PINDIR_OUTPUT, true};
const PinSpec kBusyIn{PINDIR_INPUT, true};

// Two fake filters and a fake graph. Busy pins are connected to an outside pin. On
// destruction every fake must go with its final Release, so any reference that
// ConnectFilterPins kept (pin, peer, enumerator) fails the test.
class FakeSetup {
public:
    FakeSetup(const std::vector<PinSpec>& up, const std::vector<PinSpec>& down,
              HRESULT upEnumResult = S_OK, HRESULT downEnumResult = S_OK)
        : m_outside(new FakePin(PINDIR_INPUT)), m_graph(new ConnectingGraph) {
        // MakePins uses m_outside and appends to m_pins, so it is called in the body, once all
        // members are initialized.
        m_up = new FakeFilter(MakePins(up), upEnumResult);
        m_down = new FakeFilter(MakePins(down), downEnumResult);
    }
    ~FakeSetup() {
        // Release returns the remaining count, so zero means nobody else holds the object. Filters
        // go before pins, and pins before m_outside, so that references held by the earlier
        // objects are gone when the later ones are checked.
        EXPECT_EQ(0u, m_up->Release());
        EXPECT_EQ(0u, m_down->Release());
        for (FakePin* pin : m_pins)
            EXPECT_EQ(0u, pin->Release());
        EXPECT_EQ(0u, m_outside->Release());
        EXPECT_EQ(0u, m_graph->Release());
    }
    FakeSetup(const FakeSetup&) = delete;
    FakeSetup& operator=(const FakeSetup&) = delete;

    HRESULT Connect(int nMaxAttempts) {
        return ConnectFilterPins(m_graph, m_up, m_down, nMaxAttempts);
    }
    ConnectingGraph& Graph() { return *m_graph; }

private:
    std::vector<FakePin*> MakePins(const std::vector<PinSpec>& specs) {
        std::vector<FakePin*> pins;
        for (const PinSpec& spec : specs) {
            auto* pin = new FakePin(spec.direction, spec.directionResult);
            if (spec.connected)
                pin->SetPeer(m_outside);
            pins.push_back(pin);
            // The pin is listed twice: in the result for its filter, and here so that the
            // destructor can drop the creating reference.
            m_pins.push_back(pin);
        }
        return pins;
    }

    FakePin* m_outside;
    ConnectingGraph* m_graph;
    std::vector<FakePin*> m_pins;
    FakeFilter* m_up = nullptr;
    FakeFilter* m_down = nullptr;
};

// What the fake graph is expected to record when a pair includes a pin that an earlier attempt has
// already connected.
constexpr HRESULT kBusy = VFW_E_ALREADY_CONNECTED;

TEST(ConnectFilterPinsTest, SpendsBoundedAttemptsOnFreePairs) {
    const struct {
        const char* name;
        std::vector<PinSpec> up, down;
        int nMaxAttempts;
        // S_OK leaves the fake to judge the pair itself, so kBusy can still appear among the
        // results. Another value is what Connect is made to return.
        HRESULT forced;
        HRESULT expected;
        // Expected Connect results in call order. With two outputs, two inputs and three attempts,
        // the first output connects, is refused on the second input, and the last attempt goes to
        // the second output: S_OK, kBusy, S_OK. One success is enough for an overall S_OK.
        std::vector<HRESULT> connects;
    } cases[] = {
        {"no attempts", {kFreeOut}, {kFreeIn}, 0, S_OK, E_FAIL, {}},
        {"negative attempts", {kFreeOut}, {kFreeIn}, -1, S_OK, E_FAIL, {}},
        {"no free output", {kBusyOut, kFreeIn}, {kFreeIn}, 3, S_OK, E_FAIL, {}},
        {"inputs all connected", {kFreeOut}, {kBusyIn, kBusyIn, kFreeOut}, 3, S_OK, E_FAIL, {}},
        {"one output, three inputs",
         {kFreeOut},
         {kFreeIn, kFreeIn, kFreeIn},
         3,
         S_OK,
         S_OK,
         {S_OK, kBusy, kBusy}},
        {"bound stops the search",
         {kFreeOut},
         {kFreeIn, kFreeIn, kFreeIn},
         2,
         S_OK,
         S_OK,
         {S_OK, kBusy}},
        {"two outputs share the attempts",
         {kFreeOut, kFreeIn, kFreeOut},
         {kFreeIn, kFreeIn},
         3,
         S_OK,
         S_OK,
         {S_OK, kBusy, S_OK}},
        {"a success code is no connection",
         {kFreeOut},
         {kFreeIn},
         3,
         VFW_S_PARTIAL_RENDER,
         E_FAIL,
         {VFW_S_PARTIAL_RENDER}},
        {"failed connects", {kFreeOut}, {kFreeIn, kFreeIn}, 3, E_FAIL, E_FAIL, {E_FAIL, E_FAIL}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugCapture capture;
        FakeSetup setup(c.up, c.down);
        setup.Graph().ForceConnectResult(c.forced);
        EXPECT_EQ(c.expected, setup.Connect(c.nMaxAttempts));
        // Comparing the whole list checks both the number of attempts and their order, which the
        // return value alone would not show.
        EXPECT_EQ(c.connects, setup.Graph().ConnectResults());
        EXPECT_EQ(std::vector<std::string>(), capture.Messages())
            << "a failed Connect is not reported";
    }
}

TEST(ConnectFilterPinsTest, EnumerationFailuresAreReportedAndReturned) {
    const PinSpec brokenOut{PINDIR_OUTPUT, false, E_UNEXPECTED};
    const PinSpec brokenIn{PINDIR_INPUT, false, E_UNEXPECTED};
    const struct {
        const char* name;
        std::vector<PinSpec> up, down;
        HRESULT upEnum, downEnum;
        HRESULT expected;
        // The text spells out the failing call with its variable names, so it has to match the
        // reporting code letter for letter.
        const char* message;
        size_t connects;
    } cases[] = {
        {"upstream EnumPins",
         {kFreeOut},
         {kFreeIn},
         E_OUTOFMEMORY,
         S_OK,
         E_OUTOFMEMORY,
         "FAILED(hr=0x8007000e) in pUpFilter->EnumPins(&pUpEnumPins)\n",
         0},
        {"output direction",
         {brokenOut},
         {kFreeIn},
         S_OK,
         S_OK,
         E_UNEXPECTED,
         "FAILED(hr=0x8000ffff) in ppinOut->QueryDirection(&direction)\n",
         0},
        {"downstream EnumPins",
         {kFreeOut},
         {kFreeIn},
         S_OK,
         E_OUTOFMEMORY,
         E_OUTOFMEMORY,
         "FAILED(hr=0x8007000e) in pDownFilter->EnumPins(&pDownEnumPins)\n",
         0},
        // A connection made before the failure does not turn it into success.
        {"input direction after a connection",
         {kFreeOut},
         {kFreeIn, brokenIn},
         S_OK,
         S_OK,
         E_UNEXPECTED,
         "FAILED(hr=0x8000ffff) in ppinIn->QueryDirection(&direction)\n",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugCapture capture;
        FakeSetup setup(c.up, c.down, c.upEnum, c.downEnum);
        // Three attempts are more than the free pairs in any row need, so the bound cannot be what
        // ends the search here.
        EXPECT_EQ(c.expected, setup.Connect(3));
        EXPECT_EQ(c.connects, setup.Graph().ConnectResults().size());
        // A one-element list: the failure must be reported exactly once, with no further messages
        // from the way out.
        EXPECT_EQ(std::vector<std::string>{c.message}, capture.Messages());
    }
}

TEST(ConnectFilterPinsTest, NullArgumentsAreRejected) {
    FakeSetup setup({kFreeOut}, {kFreeIn});
    EXPECT_EQ(E_POINTER, ConnectFilterPins(nullptr, nullptr, nullptr, 3));
    EXPECT_TRUE(setup.Graph().ConnectResults().empty());
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    ComPtr<IPin> pin;
    // Taking the address of a ComPtr releases the pin it held, so pins of the wrong direction are
    // dropped as the loop moves on. Next returns S_FALSE at the end, and the caller gets null if
    // no pin matches.
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted)
            return pin;
    }
    return nullptr;
}

TEST(ConnectFilterPinsTest, ConnectsAFileSourceToTheAviSplitter) {
    ComScope com;
    ASSERT_HRESULT_SUCCEEDED(com.Result());
    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    ComPtr<IBaseFilter> source;
    ASSERT_HRESULT_SUCCEEDED(
        graph->AddSourceFilter(MediaPathW("clip.avi").c_str(), L"Source", &source));
    ComPtr<IBaseFilter> splitter;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_PPV_ARGS(&splitter)));
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(splitter.Get(), L"Splitter"));

    EXPECT_EQ(S_OK, ConnectFilterPins(graph.Get(), source.Get(), splitter.Get(), 3));

    // The return value does not tell which pins were joined, so the source's output is asked for
    // its peer and that is compared with the splitter's input.
    ComPtr<IPin> out = FirstPin(source.Get(), PINDIR_OUTPUT);
    ASSERT_TRUE(out);
    ComPtr<IPin> peer;
    ASSERT_HRESULT_SUCCEEDED(out->ConnectedTo(&peer));
    EXPECT_EQ(FirstPin(splitter.Get(), PINDIR_INPUT).Get(), peer.Get());
}

}  // namespace
