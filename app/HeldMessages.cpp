#include "app/HeldMessages.h"

#include <deque>

#include "graph/BoundedRender.h"
#include "res/resource.h"

namespace {

std::deque<MSG> g_held;

}  // namespace

bool EndsOrReplacesOpen(const MSG& msg) {
    switch (msg.message) {
    case WM_COMMAND:
        switch (LOWORD(msg.wParam)) {
        case IDM_FILE_CLOSE:
        case IDM_EXIT:
        case IDM_FILE_OPEN:
        case IDM_URL_OPEN:
        case IDM_FILTER1:
        case IDM_CAPTURE_OPEN2:
            return true;
        default:
            return false;
        }
    case WM_CLOSE:
        return true;
    case WM_SYSCOMMAND:
        return (msg.wParam & 0xFFF0) == SC_CLOSE;
    case WM_KEYUP:
        return msg.wParam == VK_ESCAPE;
    default:
        return false;
    }
}

void HoldUntilOpenEnds(const MSG& msg) {
    if (msg.message == WM_TIMER)
        return;
    g_held.push_back(msg);
    if (EndsOrReplacesOpen(msg))
        CancelRender();
}

bool TakeHeldMessage(MSG* msg) {
    if (g_held.empty())
        return false;
    *msg = g_held.front();
    g_held.pop_front();
    return true;
}
