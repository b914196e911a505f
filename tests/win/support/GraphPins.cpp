/*
 * Finds a filter's first pin of a given direction and turns off a graph's automatic showing of its
 * video window; the two helpers share no state.
 */
#include "tests/win/support/GraphPins.h"

using Microsoft::WRL::ComPtr;

const CLSID CLSID_TestNullRenderer = {
    0xC1F400A4, 0x3F08, 0x11d3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(&pins)) || !pins)
        return nullptr;
    ComPtr<IPin> pin;
    // The previous pin is released before Next overwrites the pointer, so skipped pins do not
    // leak.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION d{};
        if (pin && SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            return pin;
    }
    return nullptr;
}

HRESULT HideVideoWindow(IGraphBuilder* graph) {
    ComPtr<IVideoWindow> window;
    const HRESULT hr =
        graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(window.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    if (!window)
        return E_POINTER;
    const HRESULT shown = window->put_AutoShow(OAFALSE);
    // E_NOINTERFACE counts as success only from put_AutoShow; from the query above it is returned
    // as a failure.
    return shown == E_NOINTERFACE ? S_OK : shown;
}
