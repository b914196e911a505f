// Pin connection: media-type negotiation from full, partial and no proposed types, the
// refusals, disconnection, and what a pin says about itself.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/win/kit/KitChain.h"

namespace {

using namespace kit_fakes;

// Connects a filter's two pins to fake upstream and downstream pins and checks the result code,
// the agreed type and the state that is left behind. A test first sets what a fake accepts or
// offers, then connects, and reads the outcome from both ends, since each pin keeps its own record
// of the connection. Refused attempts must leave the filter's pin as if nothing had happened.
// Connecting and disconnecting need a stopped filter, and each end is disconnected separately.
// Later tests follow calls that pass through the filter to the pin on its other side.
struct Types {
    Types() {
        MakeVideoType(&rgb24, MEDIASUBTYPE_RGB24);
        MakeVideoType(&rgb32, MEDIASUBTYPE_RGB32, 8, 4, 32);
        MakeVideoType(&yuy2, MEDIASUBTYPE_YUY2, 8, 4, 16);
        videoOnly.majortype = MEDIATYPE_Video;
        rgb24Only.subtype = MEDIASUBTYPE_RGB24;
        audioOnly.majortype = MEDIATYPE_Audio;
    }
    CMediaType rgb24, rgb32, yuy2;
    // Zero-initialised, so the GUIDs the constructor does not set stay GUID_NULL and act as
    // wildcards. They have no format block, so nothing needs freeing.
    AM_MEDIA_TYPE videoOnly{}, rgb24Only{}, audioOnly{};
};

// Both outputs are filled with junk beforehand, so the checks pass only if the pin really writes
// them on failure. A caller that frees the type without looking at the result would otherwise free
// a wild pointer.
void ExpectUnconnected(IPin* pin) {
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectedTo(&peer));
    EXPECT_EQ(nullptr, peer);
    AM_MEDIA_TYPE mt;
    std::memset(&mt, 0xcd, sizeof(mt));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, pin->ConnectionMediaType(&mt));
    EXPECT_EQ(nullptr, mt.pbFormat) << "cleared, so that freeing it is harmless";
    EXPECT_EQ(nullptr, mt.pUnk);
    EXPECT_EQ(0u, mt.cbFormat);
}

TEST(PinConnectionTest, OutputNegotiatesTheType) {
    // The table keeps pointers into this object, so it has to outlive the loop.
    const Types t;
    struct Case {
        const char* name;
        // Null leaves the choice to the pins, which then go through the types the peer offers.
        const AM_MEDIA_TYPE* proposed;
        // An empty list puts no limit on the fake: the first row connects with RGB24 although
        // nothing is listed.
        std::vector<GUID> downstreamAccepts;
        // Order matters. With YUY2, RGB32 and RGB24 offered, the filter refuses YUY2 and the next
        // one, RGB32, is agreed. A partial proposal filters the same list: asking for RGB24 alone
        // skips RGB32.
        std::vector<const AM_MEDIA_TYPE*> downstreamOffers;
        HRESULT result;
        // Compared for successful rows only; failing rows carry GUID_NULL as a filler.
        GUID subtype;
    } const cases[] = {
        {"full type", &t.rgb24, {}, {}, S_OK, MEDIASUBTYPE_RGB24},
        {"full type the peer refuses",
         &t.rgb24,
         {MEDIASUBTYPE_RGB32},
         {},
         VFW_E_TYPE_NOT_ACCEPTED,
         GUID_NULL},
        {"full type the filter refuses", &t.yuy2, {}, {}, VFW_E_TYPE_NOT_ACCEPTED, GUID_NULL},
        {"peer's first acceptable",
         nullptr,
         {},
         {&t.yuy2, &t.rgb32, &t.rgb24},
         S_OK,
         MEDIASUBTYPE_RGB32},
        {"only the peer accepts",
         nullptr,
         {MEDIASUBTYPE_RGB24},
         {&t.rgb32, &t.rgb24},
         S_OK,
         MEDIASUBTYPE_RGB24},
        {"nothing acceptable", nullptr, {}, {&t.yuy2}, VFW_E_NO_ACCEPTABLE_TYPES, GUID_NULL},
        {"nothing offered", nullptr, {}, {}, VFW_E_NO_ACCEPTABLE_TYPES, GUID_NULL},
        {"partial major type", &t.videoOnly, {}, {&t.rgb32, &t.rgb24}, S_OK, MEDIASUBTYPE_RGB32},
        {"partial subtype", &t.rgb24Only, {}, {&t.rgb32, &t.rgb24}, S_OK, MEDIASUBTYPE_RGB24},
        {"partial type nobody has",
         &t.audioOnly,
         {},
         {&t.rgb24},
         VFW_E_NO_ACCEPTABLE_TYPES,
         GUID_NULL},
    };
    for (const Case& c : cases) {
        Chain chain;
        chain.down->accepted = c.downstreamAccepts;
        chain.down->offered = c.downstreamOffers;
        EXPECT_EQ(c.result, chain.Out()->Connect(chain.down.Get(), c.proposed)) << c.name;
        // A failed attempt has to be undone on both ends, so the peer must not keep a pointer to
        // this pin either.
        if (FAILED(c.result)) {
            ExpectUnconnected(chain.Out());
            EXPECT_EQ(nullptr, chain.down->Peer()) << c.name;
            continue;
        }
        ComPtr<IPin> peer;
        ASSERT_EQ(S_OK, chain.Out()->ConnectedTo(&peer)) << c.name;
        EXPECT_EQ(static_cast<IPin*>(chain.down.Get()), peer.Get()) << c.name;
        // Receives a copy of the connection's type and frees its format block at the end of the
        // iteration.
        CMediaType agreed;
        ASSERT_EQ(S_OK, chain.Out()->ConnectionMediaType(&agreed)) << c.name;
        EXPECT_EQ(c.subtype, agreed.subtype) << c.name;
        EXPECT_TRUE(agreed == chain.down->Type()) << c.name << ": both ends carry one type";
        EXPECT_EQ(static_cast<IPin*>(chain.Out()), chain.down->Peer()) << c.name;
        EXPECT_NE(nullptr, chain.down->NotifiedAllocator())
            << c.name << ": an allocator was agreed";
    }
}

TEST(PinConnectionTest, AlreadyConnectedNotStoppedAndDisconnect) {
    Chain chain;
    ASSERT_EQ(S_OK, chain.ConnectInput());
    ASSERT_EQ(S_OK, chain.ConnectOutput());
    ComPtr<FakeDownstreamPin> other = new FakeDownstreamPin;
    ComPtr<FakeUpstreamPin> otherUp = new FakeUpstreamPin;
    // The filter is stopped here, so the existing connection is the sole reason for the refusal.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, chain.Out()->Connect(other.Get(), &chain.rgb24));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, chain.In()->ReceiveConnection(otherUp.Get(), &chain.rgb24));
    EXPECT_EQ(nullptr, other->Peer());

    ASSERT_EQ(S_OK, chain.filterRef->Pause());
    EXPECT_EQ(VFW_E_NOT_STOPPED, chain.Out()->Disconnect());
    EXPECT_EQ(VFW_E_NOT_STOPPED, chain.In()->Disconnect());
    ASSERT_EQ(S_OK, chain.filterRef->Stop());

    EXPECT_EQ(S_OK, chain.Out()->Disconnect());
    // Disconnect clears one end only; the fake has to be told separately.
    chain.down->Disconnect();
    EXPECT_EQ(S_FALSE, chain.Out()->Disconnect()) << "nothing left to break";
    ExpectUnconnected(chain.Out());

    ASSERT_EQ(S_OK, chain.filterRef->Pause());
    // The output is unconnected at this point, so this shows that the state check also guards new
    // connections and not just existing ones.
    EXPECT_EQ(VFW_E_NOT_STOPPED, chain.Out()->Connect(other.Get(), &chain.rgb24));
    ASSERT_EQ(S_OK, chain.filterRef->Stop());
    EXPECT_EQ(S_OK, chain.Out()->Connect(other.Get(), &chain.rgb24)) << "free again once stopped";
    chain.Out()->Disconnect();
    other->Disconnect();
}

TEST(PinConnectionTest, InputRefusesWhatItCannotCarry) {
    Chain chain;
    ComPtr<FakeDownstreamPin> sameDirection = new FakeDownstreamPin;
    EXPECT_EQ(E_POINTER, chain.In()->ReceiveConnection(nullptr, &chain.rgb24));
    EXPECT_EQ(E_POINTER, chain.In()->ReceiveConnection(chain.up.Get(), nullptr));
    // A downstream fake is itself an input pin, so two inputs would be joined.
    EXPECT_EQ(VFW_E_INVALID_DIRECTION,
              chain.In()->ReceiveConnection(sameDirection.Get(), &chain.rgb24));
    CMediaType yuy2;
    MakeVideoType(&yuy2, MEDIASUBTYPE_YUY2, 8, 4, 16);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, chain.up->Connect(chain.In(), &yuy2));
    ExpectUnconnected(chain.In());

    // With the output connected, the input takes only what downstream would take too.
    chain.down->accepted = {MEDIASUBTYPE_RGB24};
    ASSERT_EQ(S_OK, chain.ConnectOutput());
    // The filter can handle RGB32 itself, as the negotiation table shows; it is the downstream
    // pin, limited to RGB24 above, that rules it out. The answer is S_FALSE rather than an error,
    // while a real connection attempt with the same type fails.
    EXPECT_EQ(S_FALSE, chain.In()->QueryAccept(&chain.rgb32));
    EXPECT_EQ(S_OK, chain.In()->QueryAccept(&chain.rgb24));
    EXPECT_EQ(E_POINTER, chain.In()->QueryAccept(nullptr));
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, chain.up->Connect(chain.In(), &chain.rgb32));
    EXPECT_EQ(S_OK, chain.up->Connect(chain.In(), &chain.rgb24));
}

TEST(PinConnectionTest, OutputNeedsTheMemoryTransport) {
    Chain chain;
    chain.down->transport = false;
    EXPECT_EQ(VFW_E_NO_TRANSPORT, chain.ConnectOutput());
    ExpectUnconnected(chain.Out());
    // The same two pins are used again on purpose: a peer or type left over from the first attempt
    // would make this one fail.
    chain.down->transport = true;
    EXPECT_EQ(S_OK, chain.ConnectOutput()) << "nothing of the refused attempt is left over";
}

// Each in-place pin offers what the peer on the other side offers, and nothing without one.
TEST(PinConnectionTest, InPlacePinsOfferThePeersTypes) {
    Chain chain;
    ComPtr<IEnumMediaTypes> types;
    EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.In()->EnumMediaTypes(&types));
    EXPECT_EQ(VFW_E_NOT_CONNECTED, chain.Out()->EnumMediaTypes(&types));
    EXPECT_EQ(E_POINTER, chain.In()->EnumMediaTypes(nullptr));

    // The input's list comes from the downstream pin, so connecting the output is enough to make
    // it available.
    chain.down->offered = {&chain.rgb32, &chain.rgb24};
    ASSERT_EQ(S_OK, chain.ConnectOutput());
    ASSERT_EQ(S_OK, chain.In()->EnumMediaTypes(&types));
    AM_MEDIA_TYPE* got[3] = {};
    ULONG fetched = 0;
    // Three are requested and two exist, so Next fills two slots, sets fetched to 2 and returns
    // S_FALSE.
    EXPECT_EQ(S_FALSE, types->Next(3, got, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_TRUE(MediaTypesEqual(*got[0], chain.rgb32));
    EXPECT_TRUE(MediaTypesEqual(*got[1], chain.rgb24));
    // Next hands out heap-allocated types that belong to the caller.
    DeleteMediaType(got[0]);
    DeleteMediaType(got[1]);

    // Now the other direction: the output lists what the upstream pin offers, which is RGB24 and
    // not the RGB32 that downstream lists first.
    chain.up->offered = {&chain.rgb24};
    ASSERT_EQ(S_OK, chain.ConnectInput());
    types.Reset();
    ASSERT_EQ(S_OK, chain.Out()->EnumMediaTypes(&types));
    ASSERT_EQ(S_OK, types->Next(1, got, &fetched));
    EXPECT_TRUE(MediaTypesEqual(*got[0], chain.rgb24));
    DeleteMediaType(got[0]);
}

// A type that differs from the other side's is carried through by reconnecting that side,
// and only when the other side's peer accepts it.
TEST(PinConnectionTest, OutputTypeChangeReconnectsTheInput) {
    Chain chain;
    // Reconnecting goes through the graph, so the filter has to join one first; the fake records
    // the pins it is asked to reconnect.
    ComPtr<FakeGraph> graph = new FakeGraph;
    ASSERT_EQ(S_OK, chain.filterRef->JoinFilterGraph(graph.Get(), L"f"));
    chain.up->accepted = {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32};
    ASSERT_EQ(S_OK, chain.ConnectInput(&chain.rgb24));
    ASSERT_EQ(S_OK, chain.ConnectOutput(&chain.rgb24));
    EXPECT_TRUE(graph->reconnected.empty()) << "same type on both sides";

    chain.Out()->Disconnect();
    chain.down->Disconnect();
    // The input still carries RGB24 while the output takes RGB32. Upstream accepts both, so the
    // connection succeeds and the graph is asked once to reconnect the input.
    ASSERT_EQ(S_OK, chain.ConnectOutput(&chain.rgb32));
    ASSERT_EQ(1u, graph->reconnected.size());
    EXPECT_EQ(static_cast<IPin*>(chain.In()), graph->reconnected[0]);

    chain.Out()->Disconnect();
    chain.down->Disconnect();
    chain.up->accepted = {MEDIASUBTYPE_RGB24};
    // With upstream limited to RGB24 the input could not follow, so the output is refused outright
    // and the graph's list stays at one entry.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, chain.ConnectOutput(&chain.rgb32))
        << "upstream cannot follow";
    EXPECT_EQ(1u, graph->reconnected.size());
    // The graph is declared after the chain and is therefore released first; leaving it here keeps
    // the filter from holding a pointer to a destroyed graph.
    chain.filterRef->JoinFilterGraph(nullptr, nullptr);
}

TEST(PinConnectionTest, PinIdentity) {
    Chain chain;
    struct Case {
        CBasePin* pin;
        const wchar_t* name;
        PIN_DIRECTION direction;
    } const cases[] = {{chain.In(), L"In", PINDIR_INPUT}, {chain.Out(), L"Out", PINDIR_OUTPUT}};
    for (const Case& c : cases) {
        LPWSTR id = nullptr;
        ASSERT_EQ(S_OK, c.pin->QueryId(&id));
        EXPECT_STREQ(c.name, id);
        // The string returned by QueryId is allocated with the COM task allocator and belongs to
        // the caller.
        CoTaskMemFree(id);
        PIN_DIRECTION direction;
        ASSERT_EQ(S_OK, c.pin->QueryDirection(&direction));
        EXPECT_EQ(c.direction, direction);
        PIN_INFO info;
        ASSERT_EQ(S_OK, c.pin->QueryPinInfo(&info));
        EXPECT_EQ(c.direction, info.dir);
        EXPECT_EQ(chain.filterRef.Get(), info.pFilter);
        // QueryPinInfo returns the filter with a reference added, which has to be given back or
        // the filter would never be destroyed.
        info.pFilter->Release();
        ULONG count = 0;
        EXPECT_EQ(E_NOTIMPL, c.pin->QueryInternalConnections(nullptr, &count))
            << "every input feeds every output";
        EXPECT_EQ(E_POINTER, c.pin->QueryId(nullptr));
        EXPECT_EQ(E_POINTER, c.pin->QueryPinInfo(nullptr));
        EXPECT_EQ(E_POINTER, c.pin->QueryDirection(nullptr));
        EXPECT_EQ(E_POINTER, c.pin->ConnectedTo(nullptr));
        EXPECT_EQ(E_POINTER, c.pin->ConnectionMediaType(nullptr));
    }
    // Stream notifications travel downstream only.
    EXPECT_EQ(E_UNEXPECTED, chain.Out()->EndOfStream());
    EXPECT_EQ(E_UNEXPECTED, chain.Out()->BeginFlush());
    EXPECT_EQ(E_UNEXPECTED, chain.Out()->EndFlush());
    EXPECT_EQ(E_UNEXPECTED, chain.Out()->NewSegment(0, 1, 1.0));
}

}  // namespace

namespace {

// Seeking on the output pin reaches the pin upstream of the input; quality messages from
// downstream go to a sink when one is set, else upstream.
TEST(TransformOutputPinTest, SeekingAndQualityGoUpstream) {
    Chain chain;
    ComPtr<IMediaSeeking> seeking;
    ASSERT_EQ(S_OK, chain.Out()->QueryInterface(IID_PPV_ARGS(&seeking)));
    ComPtr<IPin> back;
    ASSERT_EQ(S_OK, seeking.As(&back));
    EXPECT_EQ(static_cast<IPin*>(chain.Out()), back.Get()) << "seeking is part of the pin";
    LONGLONG duration = 0;
    // The output stays unconnected throughout this test; what decides the answer is whether the
    // input has a peer.
    EXPECT_EQ(VFW_E_NOT_CONNECTED, seeking->GetDuration(&duration));

    ASSERT_EQ(S_OK, chain.ConnectInput());
    EXPECT_EQ(E_NOTIMPL, seeking->GetDuration(&duration)) << "upstream cannot seek";
    // Both ends are freed so that the same fake can be connected again, this time with seeking and
    // quality support.
    chain.In()->Disconnect();
    chain.up->Disconnect();

    chain.up->controls = new FakeUpstreamControls;
    ASSERT_EQ(S_OK, chain.ConnectInput());
    ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(1234, duration);
    LONGLONG position = 5000;
    ASSERT_EQ(S_OK, seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                          AM_SEEKING_NoPositioning));
    // Position and flags must arrive upstream unchanged.
    EXPECT_EQ(5000, chain.up->controls->setCurrent);
    EXPECT_EQ(static_cast<DWORD>(AM_SEEKING_AbsolutePositioning), chain.up->controls->setFlags);
    ASSERT_EQ(S_OK, seeking->SetRate(2.0));
    EXPECT_EQ(2.0, chain.up->controls->rate);

    ComPtr<IQualityControl> quality;
    ASSERT_EQ(S_OK, chain.Out()->QueryInterface(IID_PPV_ARGS(&quality)));
    Quality q{Famine, 500, -20000, 0};
    ASSERT_EQ(S_OK, quality->Notify(nullptr, q));
    EXPECT_EQ(1, chain.up->controls->notifies);
    // The caller passed null as the sender; the filter puts itself in its place.
    EXPECT_EQ(chain.filterRef.Get(), chain.up->controls->notifier) << "sent as from this filter";
    EXPECT_EQ(500, chain.up->controls->lastQuality.Proportion);

    ComPtr<FakeUpstreamControls> sink = new FakeUpstreamControls;
    ASSERT_EQ(S_OK, quality->SetSink(sink.Get()));
    ASSERT_EQ(S_OK, quality->Notify(nullptr, q));
    EXPECT_EQ(1, sink->notifies);
    // Still 1 from the first message: a sink replaces the upstream route instead of adding to it.
    EXPECT_EQ(1, chain.up->controls->notifies);
    // The sink is declared after the chain and released before it, so it is unset while it still
    // exists.
    ASSERT_EQ(S_OK, quality->SetSink(nullptr));
}

}  // namespace
