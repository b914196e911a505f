// Graphs of other processes, reached through their running-object-table entries. Wine does
// not marshal IEnumFilters::Next, so filters are looked up by name.
#include "winprobe/Commands.h"
#include "winprobe/Json.h"

#include <dshow.h>
#include <dvdmedia.h>
#include <wrl/client.h>

#include <iterator>
#include <map>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Owns a string that a COM call allocates. Out() gives the call the place to store it and is meant
// for one call per object, as a second would overwrite the first pointer without freeing it. Str()
// copies the text and turns null into an empty string.
class TaskMemText {
public:
    TaskMemText() = default;
    ~TaskMemText() { CoTaskMemFree(text_); }
    TaskMemText(const TaskMemText&) = delete;
    TaskMemText& operator=(const TaskMemText&) = delete;
    LPOLESTR* Out() { return &text_; }
    std::wstring Str() const { return text_ ? text_ : L""; }

private:
    LPOLESTR text_ = nullptr;
};

struct RotEntry {
    std::wstring name;
    ComPtr<IMoniker> moniker;
};

// Takes a snapshot of the table: each name with the moniker needed to fetch its object. No object
// is bound here, so listing does not use up an entry's single hand-out under Wine.
std::vector<RotEntry> RotEntries(IRunningObjectTable* rot) {
    ComPtr<IEnumMoniker> monikers;
    CheckHr(rot->EnumRunning(&monikers), "IRunningObjectTable::EnumRunning");
    ComPtr<IBindCtx> context;
    CheckHr(CreateBindCtx(0, &context), "CreateBindCtx");
    std::vector<RotEntry> entries;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        TaskMemText name;
        CheckHr(moniker->GetDisplayName(context.Get(), nullptr, name.Out()),
                "IMoniker::GetDisplayName");
        // Item monikers show their "!" delimiter in front of the item name.
        std::wstring text = name.Str();
        // Only the first "!" goes: "!Graph" becomes "Graph", the form in which commands name the
        // item.
        if (!text.empty() && text[0] == L'!')
            text.erase(0, 1);
        entries.push_back({text, moniker});
        // The entry holds its own reference, so this one is released before Next writes to the
        // pointer again.
        moniker.Reset();
    }
    return entries;
}

ComPtr<IRunningObjectTable> RunningObjectTable() {
    ComPtr<IRunningObjectTable> rot;
    CheckHr(GetRunningObjectTable(0, &rot), "GetRunningObjectTable");
    return rot;
}

// Wine hands out an object registered without the keep-alive flag (a table-weak marshal) only
// once: after the first proxy is released, unmarshalling it again fails with CO_E_OBJNOTREG.
// So the probe keeps the first proxy of each entry for as long as the entry is in the table,
// and lets go of it as soon as the entry is gone, so that the owner can destroy the graph.
std::map<std::wstring, ComPtr<IUnknown>>& Connections() {
    static std::map<std::wstring, ComPtr<IUnknown>> connections;
    return connections;
}

// Drops the proxies whose names are no longer among the entries. erase returns the following
// iterator, so the loop advances in either case.
void ForgetRevoked(const std::vector<RotEntry>& entries) {
    auto& connections = Connections();
    for (auto it = connections.begin(); it != connections.end();) {
        bool listed = false;
        for (const RotEntry& entry : entries)
            listed = listed || entry.name == it->first;
        it = listed ? std::next(it) : connections.erase(it);
    }
}

// Finds the graph registered under an item name and asks it for the wanted interface. The proxy
// comes from Connections() when an earlier command already fetched it, otherwise from the table.
// Stale proxies are dropped first, so that a graph that has left the table is reported as missing
// and not answered from the map.
template <typename Interface>
ComPtr<Interface> GraphByItemName(const std::wstring& item) {
    ComPtr<IRunningObjectTable> rot = RunningObjectTable();
    const std::vector<RotEntry> entries = RotEntries(rot.Get());
    ForgetRevoked(entries);
    // Creates an empty slot when the item is new. The reference stays valid while the table is
    // searched, because a std::map does not move its elements. If GetObject fails below, the slot
    // stays empty and the next call tries the table again.
    ComPtr<IUnknown>& object = Connections()[item];
    if (!object) {
        for (const RotEntry& entry : entries) {
            if (entry.name != item)
                continue;
            ComPtr<IUnknown> found;
            HRESULT hr = rot->GetObject(entry.moniker.Get(), &found);
            // CheckHr throws only on failure codes, so a success code other than S_OK, or S_OK
            // with a null object, is turned into E_UNEXPECTED.
            CheckHr(hr == S_OK && found ? S_OK : (FAILED(hr) ? hr : E_UNEXPECTED),
                    "IRunningObjectTable::GetObject");
            object = found;
        }
    }
    if (!object) {
        // Removes the empty slot made above; object refers into the map and must not be used after
        // this.
        Connections().erase(item);
        throw ProbeError("no such running object");
    }
    ComPtr<Interface> graph;
    CheckHr(object.As(&graph), "QueryInterface");
    return graph;
}

std::wstring GuidText(const GUID& guid) {
    // A GUID in braces takes 38 characters and the terminator one more, so 40 is enough.
    wchar_t text[40];
    if (StringFromGUID2(guid, text, 40) == 0)
        throw ProbeError("StringFromGUID2 failed");
    return text;
}

std::wstring FilterName(IBaseFilter* filter) {
    FILTER_INFO info;
    CheckHr(filter->QueryFilterInfo(&info), "IBaseFilter::QueryFilterInfo");
    // Adopts the reference QueryFilterInfo added (MinGW's ComPtr::Attach would add another).
    ComPtr<IFilterGraph> graph;
    *graph.GetAddressOf() = info.pGraph;
    return info.achName;
}

std::string DescribeConnection(IPin* pin) {
    ComPtr<IPin> peer;
    // An unconnected pin answers with a failure code, which is an ordinary reply here and not an
    // error.
    if (pin->ConnectedTo(&peer) != S_OK)
        return JsonObject().Flag("connected", false).Str();
    PIN_INFO peerInfo;
    CheckHr(peer->QueryPinInfo(&peerInfo), "IPin::QueryPinInfo");
    ComPtr<IBaseFilter> peerFilter;
    *peerFilter.GetAddressOf() = peerInfo.pFilter;
    // ConnectionMediaType fills in a copy that the caller owns: the format block and, if set, the
    // pUnk reference. Both are released below.
    AM_MEDIA_TYPE type;
    CheckHr(pin->ConnectionMediaType(&type), "IPin::ConnectionMediaType");
    JsonObject json;
    json.Flag("connected", true)
        .Text("peer", peerInfo.achName)
        .Text("peer_filter", peerFilter ? FilterName(peerFilter.Get()) : L"")
        .Text("major", GuidText(type.majortype))
        .Text("subtype", GuidText(type.subtype));
    // A video format's picture: its size, and the aspect ratio a VIDEOINFOHEADER2 states.
    if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        // cbFormat was checked before the cast, so the header is wholly inside the block. Height
        // keeps its sign; a negative one means a top-down picture.
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        json.Number("width", vih->bmiHeader.biWidth).Number("height", vih->bmiHeader.biHeight);
    } else if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        json.Number("width", vih->bmiHeader.biWidth)
            .Number("height", vih->bmiHeader.biHeight)
            .Number("aspect_x", vih->dwPictAspectRatioX)
            .Number("aspect_y", vih->dwPictAspectRatioY);
    }
    // Only now, since vih points into this block and the numbers had to be taken from it first.
    CoTaskMemFree(type.pbFormat);
    if (type.pUnk)
        type.pUnk->Release();
    return json.Str();
}

std::string DescribePin(IBaseFilter* filter, const std::wstring& name) {
    ComPtr<IPin> pin;
    // A pin that is not found gives a reply of its own, so the other pins asked for are still
    // described.
    if (FAILED(filter->FindPin(name.c_str(), &pin)))
        return JsonObject().Text("name", name).Flag("found", false).Str();
    PIN_DIRECTION direction;
    CheckHr(pin->QueryDirection(&direction), "IPin::QueryDirection");
    // The name the pin gives itself, which FindPin need not have matched on.
    PIN_INFO info;
    CheckHr(pin->QueryPinInfo(&info), "IPin::QueryPinInfo");
    ComPtr<IBaseFilter> owner;
    *owner.GetAddressOf() = info.pFilter;
    return JsonObject()
        .Text("name", name)
        .Flag("found", true)
        .Text("pin_name", info.achName)
        .Text("direction", direction == PINDIR_INPUT ? L"in" : L"out")
        .Raw("connection", DescribeConnection(pin.Get()))
        .Str();
}

}  // namespace

std::string RotCommand(const Args&) {
    std::vector<std::string> names;
    const std::vector<RotEntry> entries = RotEntries(RunningObjectTable().Get());
    // Listing also lets go of graphs that have left the table, so their owners can destroy them
    // without a further command naming them.
    ForgetRevoked(entries);
    for (const RotEntry& entry : entries)
        names.push_back(JsonText(entry.name));
    return JsonObject().Raw("names", JsonArray(names)).Str();
}

std::string ForgetCommand(const Args&) {
    Connections().clear();
    return JsonObject().Flag("forgotten", true).Str();
}

std::string FilterCommand(const Args& args) {
    auto graph = GraphByItemName<IFilterGraph>(args.Text(0));
    ComPtr<IBaseFilter> filter;
    // A missing filter is reported as found: false, while a missing graph has already thrown and
    // gives an error reply.
    if (FAILED(graph->FindFilterByName(args.Text(1).c_str(), &filter)))
        return JsonObject().Text("name", args.Text(1)).Flag("found", false).Str();
    CLSID clsid;
    CheckHr(filter->GetClassID(&clsid), "IBaseFilter::GetClassID");
    std::vector<std::string> pins;
    // Pin names start at the third argument: with GRAPH FILTER In Out, i runs over 2 and 3.
    // Without pin names the array is empty.
    for (size_t i = 2; i < args.Count(); ++i)
        pins.push_back(DescribePin(filter.Get(), args.Text(i)));
    return JsonObject()
        .Text("name", FilterName(filter.Get()))
        .Flag("found", true)
        .Text("clsid", GuidText(clsid))
        .Raw("pins", JsonArray(pins))
        .Str();
}

std::string GraphStateCommand(const Args& args) {
    auto control = GraphByItemName<IMediaControl>(args.Text(0));
    OAFilterState state;
    // Waits up to 2000 ms for a state change to finish. A graph still changing then answers with a
    // success code, so its state is reported all the same.
    CheckHr(control->GetState(2000, &state), "IMediaControl::GetState");
    ComPtr<IMediaSeeking> seeking;
    CheckHr(control.As(&seeking), "QueryInterface(IMediaSeeking)");
    LONGLONG position = 0;
    LONGLONG duration = 0;
    // In the graph's time format, by default media time in 100-ns units: 10000000 is one second.
    CheckHr(seeking->GetCurrentPosition(&position), "IMediaSeeking::GetCurrentPosition");
    CheckHr(seeking->GetDuration(&duration), "IMediaSeeking::GetDuration");
    return JsonObject()
        .Number("state", state)
        .Number("position", position)
        .Number("duration", duration)
        .Str();
}
