// The video window and basic video parts of the fake graph.
#include "tests/win/support/FakeGraph.h"

// --- IVideoWindow: modelled --------------------------------------------------------------

STDMETHODIMP FakeGraph::put_WindowStyle(long s) {
    // The setter and getter of a property work on the same field of window, here window.style. The
    // string is the call's full name, interface and method, the form in which FaultPlan lists its
    // points.
    return Store(*this, "IVideoWindow::put_WindowStyle", window.style, s);
}
STDMETHODIMP FakeGraph::get_WindowStyle(long* s) {
    return Report(*this, "IVideoWindow::get_WindowStyle", s, window.style);
}
STDMETHODIMP FakeGraph::put_WindowStyleEx(long s) {
    // The extended style has a field of its own, so setting it leaves window.style as it was.
    return Store(*this, "IVideoWindow::put_WindowStyleEx", window.styleEx, s);
}
STDMETHODIMP FakeGraph::get_WindowStyleEx(long* s) {
    return Report(*this, "IVideoWindow::get_WindowStyleEx", s, window.styleEx);
}
STDMETHODIMP FakeGraph::put_Visible(long v) {
    // The value is an OLE boolean held in a long: OATRUE is -1 and OAFALSE is 0, so a check
    // against 1 would miss a visible window.
    return Store(*this, "IVideoWindow::put_Visible", window.visible, v);
}
STDMETHODIMP FakeGraph::get_Visible(long* v) {
    return Report(*this, "IVideoWindow::get_Visible", v, window.visible);
}
STDMETHODIMP FakeGraph::put_Owner(OAHWND h) {
    // OAHWND is an integer as wide as a pointer, so a window handle must be cast to it and back.
    // An owner of 0 means none.
    return Store(*this, "IVideoWindow::put_Owner", window.owner, h);
}
STDMETHODIMP FakeGraph::get_Owner(OAHWND* h) {
    return Report(*this, "IVideoWindow::get_Owner", h, window.owner);
}
STDMETHODIMP FakeGraph::put_MessageDrain(OAHWND h) {
    // The drain is kept apart from the owner: clearing one does not clear the other, and a
    // teardown has to reset both.
    return Store(*this, "IVideoWindow::put_MessageDrain", window.drain, h);
}
STDMETHODIMP FakeGraph::get_MessageDrain(OAHWND* h) {
    return Report(*this, "IVideoWindow::get_MessageDrain", h, window.drain);
}

STDMETHODIMP FakeGraph::SetWindowPosition(long Left, long Top, long Width, long Height) {
    // Enter comes before any change because it is a fault point: if it fails, its code is returned
    // and the old rectangle stays whole.
    const HRESULT hr = Enter("IVideoWindow::SetWindowPosition", {Left, Top, Width, Height});
    if (SUCCEEDED(hr)) {
        window.left = Left;
        window.top = Top;
        // The last two values are a size, not the right and bottom edges: Left 10 with Width 640
        // puts the right edge at 650.
        window.width = Width;
        window.height = Height;
    }
    return hr;
}

STDMETHODIMP FakeGraph::GetWindowPosition(long* pLeft, long* pTop, long* pWidth, long* pHeight) {
    // One null pointer is enough to refuse the call. The test comes before Enter, so a refused
    // call does not count as a fault point.
    if (!pLeft || !pTop || !pWidth || !pHeight)
        return E_POINTER;
    const HRESULT hr = Enter("IVideoWindow::GetWindowPosition");
    // On failure the four outputs keep what the caller had in them, so they must not be read
    // unless the call succeeded.
    if (SUCCEEDED(hr)) {
        *pLeft = window.left;
        *pTop = window.top;
        *pWidth = window.width;
        *pHeight = window.height;
    }
    return hr;
}

// --- IVideoWindow: not modelled ----------------------------------------------------------

STDMETHODIMP FakeGraph::put_Caption(BSTR) { return Unmodelled("IVideoWindow::put_Caption"); }
STDMETHODIMP FakeGraph::get_Caption(BSTR*) { return Unmodelled("IVideoWindow::get_Caption"); }
// HideVideoWindow comes through here when its graph is this fake, and passes on the result of
// Unmodelled unless that is E_NOINTERFACE, which it turns into S_OK.
STDMETHODIMP FakeGraph::put_AutoShow(long) { return Unmodelled("IVideoWindow::put_AutoShow"); }
STDMETHODIMP FakeGraph::get_AutoShow(long*) { return Unmodelled("IVideoWindow::get_AutoShow"); }
STDMETHODIMP FakeGraph::put_WindowState(long) {
    return Unmodelled("IVideoWindow::put_WindowState");
}
STDMETHODIMP FakeGraph::get_WindowState(long*) {
    return Unmodelled("IVideoWindow::get_WindowState");
}
STDMETHODIMP FakeGraph::put_BackgroundPalette(long) {
    return Unmodelled("IVideoWindow::put_BackgroundPalette");
}
STDMETHODIMP FakeGraph::get_BackgroundPalette(long*) {
    return Unmodelled("IVideoWindow::get_BackgroundPalette");
}
// The single-edge properties, from here to get_Height, are not tied to window.left, top, width and
// height. Code under test has to move the window with SetWindowPosition for GetWindowPosition to
// report it.
STDMETHODIMP FakeGraph::put_Left(long) { return Unmodelled("IVideoWindow::put_Left"); }
STDMETHODIMP FakeGraph::get_Left(long*) { return Unmodelled("IVideoWindow::get_Left"); }
STDMETHODIMP FakeGraph::put_Width(long) { return Unmodelled("IVideoWindow::put_Width"); }
STDMETHODIMP FakeGraph::get_Width(long*) { return Unmodelled("IVideoWindow::get_Width"); }
STDMETHODIMP FakeGraph::put_Top(long) { return Unmodelled("IVideoWindow::put_Top"); }
STDMETHODIMP FakeGraph::get_Top(long*) { return Unmodelled("IVideoWindow::get_Top"); }
STDMETHODIMP FakeGraph::put_Height(long) { return Unmodelled("IVideoWindow::put_Height"); }
STDMETHODIMP FakeGraph::get_Height(long*) { return Unmodelled("IVideoWindow::get_Height"); }
STDMETHODIMP FakeGraph::get_BorderColor(long*) {
    return Unmodelled("IVideoWindow::get_BorderColor");
}
STDMETHODIMP FakeGraph::put_BorderColor(long) {
    return Unmodelled("IVideoWindow::put_BorderColor");
}
STDMETHODIMP FakeGraph::get_FullScreenMode(long*) {
    return Unmodelled("IVideoWindow::get_FullScreenMode");
}
// The mode argument is dropped, so a switch to full screen leaves the stored style, owner and
// rectangle as they were.
STDMETHODIMP FakeGraph::put_FullScreenMode(long) {
    return Unmodelled("IVideoWindow::put_FullScreenMode");
}
STDMETHODIMP FakeGraph::SetWindowForeground(long) {
    return Unmodelled("IVideoWindow::SetWindowForeground");
}
STDMETHODIMP FakeGraph::NotifyOwnerMessage(OAHWND, long, LONG_PTR, LONG_PTR) {
    return Unmodelled("IVideoWindow::NotifyOwnerMessage");
}
STDMETHODIMP FakeGraph::GetMinIdealImageSize(long*, long*) {
    return Unmodelled("IVideoWindow::GetMinIdealImageSize");
}
STDMETHODIMP FakeGraph::GetMaxIdealImageSize(long*, long*) {
    return Unmodelled("IVideoWindow::GetMaxIdealImageSize");
}
// This does not fall back on the rectangle from SetWindowPosition, and the body writes none of the
// four outputs.
STDMETHODIMP FakeGraph::GetRestorePosition(long*, long*, long*, long*) {
    return Unmodelled("IVideoWindow::GetRestorePosition");
}
STDMETHODIMP FakeGraph::HideCursor(long) { return Unmodelled("IVideoWindow::HideCursor"); }
STDMETHODIMP FakeGraph::IsCursorHidden(long*) { return Unmodelled("IVideoWindow::IsCursorHidden"); }

// --- IBasicVideo ---------------------------------------------------------------------------

STDMETHODIMP FakeGraph::GetVideoSize(long* pWidth, long* pHeight) {
    // As in GetWindowPosition, null pointers are turned away before Enter and so pass no fault
    // point.
    if (!pWidth || !pHeight)
        return E_POINTER;
    const HRESULT hr = Enter("IBasicVideo::GetVideoSize");
    // The size comes from media, not window, so resizing the window or the destination does not
    // alter it.
    if (SUCCEEDED(hr)) {
        *pWidth = media.videoWidth;
        *pHeight = media.videoHeight;
    }
    return hr;
}
STDMETHODIMP FakeGraph::get_VideoWidth(long* w) {
    // This reads the same field as GetVideoSize, so the two agree, but it goes by its own call
    // name.
    return Report(*this, "IBasicVideo::get_VideoWidth", w, media.videoWidth);
}
STDMETHODIMP FakeGraph::get_VideoHeight(long* h) {
    return Report(*this, "IBasicVideo::get_VideoHeight", h, media.videoHeight);
}

STDMETHODIMP FakeGraph::get_AvgTimePerFrame(REFTIME*) {
    return Unmodelled("IBasicVideo::get_AvgTimePerFrame");
}
STDMETHODIMP FakeGraph::get_BitRate(long*) { return Unmodelled("IBasicVideo::get_BitRate"); }
STDMETHODIMP FakeGraph::get_BitErrorRate(long*) {
    return Unmodelled("IBasicVideo::get_BitErrorRate");
}
STDMETHODIMP FakeGraph::put_SourceLeft(long) { return Unmodelled("IBasicVideo::put_SourceLeft"); }
STDMETHODIMP FakeGraph::get_SourceLeft(long*) { return Unmodelled("IBasicVideo::get_SourceLeft"); }
STDMETHODIMP FakeGraph::put_SourceWidth(long) { return Unmodelled("IBasicVideo::put_SourceWidth"); }
STDMETHODIMP FakeGraph::get_SourceWidth(long*) {
    return Unmodelled("IBasicVideo::get_SourceWidth");
}
STDMETHODIMP FakeGraph::put_SourceTop(long) { return Unmodelled("IBasicVideo::put_SourceTop"); }
STDMETHODIMP FakeGraph::get_SourceTop(long*) { return Unmodelled("IBasicVideo::get_SourceTop"); }
STDMETHODIMP FakeGraph::put_SourceHeight(long) {
    return Unmodelled("IBasicVideo::put_SourceHeight");
}
STDMETHODIMP FakeGraph::get_SourceHeight(long*) {
    return Unmodelled("IBasicVideo::get_SourceHeight");
}
STDMETHODIMP FakeGraph::put_DestinationLeft(long) {
    return Unmodelled("IBasicVideo::put_DestinationLeft");
}
STDMETHODIMP FakeGraph::get_DestinationLeft(long*) {
    return Unmodelled("IBasicVideo::get_DestinationLeft");
}
STDMETHODIMP FakeGraph::put_DestinationWidth(long) {
    return Unmodelled("IBasicVideo::put_DestinationWidth");
}
STDMETHODIMP FakeGraph::get_DestinationWidth(long*) {
    return Unmodelled("IBasicVideo::get_DestinationWidth");
}
STDMETHODIMP FakeGraph::put_DestinationTop(long) {
    return Unmodelled("IBasicVideo::put_DestinationTop");
}
STDMETHODIMP FakeGraph::get_DestinationTop(long*) {
    return Unmodelled("IBasicVideo::get_DestinationTop");
}
STDMETHODIMP FakeGraph::put_DestinationHeight(long) {
    return Unmodelled("IBasicVideo::put_DestinationHeight");
}
STDMETHODIMP FakeGraph::get_DestinationHeight(long*) {
    return Unmodelled("IBasicVideo::get_DestinationHeight");
}
STDMETHODIMP FakeGraph::SetSourcePosition(long, long, long, long) {
    return Unmodelled("IBasicVideo::SetSourcePosition");
}
STDMETHODIMP FakeGraph::GetSourcePosition(long*, long*, long*, long*) {
    return Unmodelled("IBasicVideo::GetSourcePosition");
}
STDMETHODIMP FakeGraph::SetDefaultSourcePosition() {
    return Unmodelled("IBasicVideo::SetDefaultSourcePosition");
}
STDMETHODIMP FakeGraph::SetDestinationPosition(long Left, long Top, long Width, long Height) {
    // The destination is where the picture lies inside the window, so it has separate fields: a
    // window at 100, 50 sized 640 by 480 is filled by the destination 0, 0, 640, 480.
    const HRESULT hr = Enter("IBasicVideo::SetDestinationPosition", {Left, Top, Width, Height});
    // A failed call keeps the previous destination, with no field half updated.
    if (SUCCEEDED(hr)) {
        window.destLeft = Left;
        window.destTop = Top;
        window.destWidth = Width;
        window.destHeight = Height;
    }
    return hr;
}
// The stored destination cannot be read back through the interface; it is found in the dest fields
// of window.
STDMETHODIMP FakeGraph::GetDestinationPosition(long*, long*, long*, long*) {
    return Unmodelled("IBasicVideo::GetDestinationPosition");
}
// The dest fields are not reset here, so they still hold the last successful
// SetDestinationPosition.
STDMETHODIMP FakeGraph::SetDefaultDestinationPosition() {
    return Unmodelled("IBasicVideo::SetDefaultDestinationPosition");
}
STDMETHODIMP FakeGraph::GetVideoPaletteEntries(long, long, long*, long*) {
    return Unmodelled("IBasicVideo::GetVideoPaletteEntries");
}
STDMETHODIMP FakeGraph::GetCurrentImage(long*, long*) {
    return Unmodelled("IBasicVideo::GetCurrentImage");
}
// On this interface the HRESULT itself is the answer, S_OK for yes and S_FALSE for no, so
// SUCCEEDED alone cannot tell them apart.
STDMETHODIMP FakeGraph::IsUsingDefaultSource() {
    return Unmodelled("IBasicVideo::IsUsingDefaultSource");
}
STDMETHODIMP FakeGraph::IsUsingDefaultDestination() {
    return Unmodelled("IBasicVideo::IsUsingDefaultDestination");
}
