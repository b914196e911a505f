// slide WINDOW SLIDER COUNT: a fast drag of a trackbar, as its notifications reach the window
// that handles them: COUNT times the slider's thumb is set one step on (sweeping the range
// from its minimum to two below its maximum, and again) and WM_HSCROLL with TB_THUMBTRACK is
// sent to WINDOW, each send timed until the window has handled it. Replies with the median,
// mean and longest time per notification, in microseconds.
#include "winprobe/Commands.h"
#include "winprobe/Json.h"
#include "winprobe/WindowInfo.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

std::string SlideCommand(const Args& args) {
    HWND window = args.Window(0);
    HWND slider = args.Window(1);
    const long long count = args.Number(2);
    CheckWin32(IsWindow(window) && IsWindow(slider), "IsWindow");
    if (count < 1 || count > 100000)
        throw ProbeError("COUNT out of range");
    const long low = static_cast<long>(SendWithTimeout(slider, TBM_GETRANGEMIN, 0, 0));
    const long high = static_cast<long>(SendWithTimeout(slider, TBM_GETRANGEMAX, 0, 0));
    const long span = std::max(1L, high - 1 - low);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(count));
    for (long long i = 0; i < count; ++i) {
        const long position = low + static_cast<long>(i % span);
        SendWithTimeout(slider, TBM_SETPOS, TRUE, position);
        LARGE_INTEGER before, after;
        QueryPerformanceCounter(&before);
        SendWithTimeout(window, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position),
                        reinterpret_cast<LPARAM>(slider));
        QueryPerformanceCounter(&after);
        micros.push_back(1e6 * static_cast<double>(after.QuadPart - before.QuadPart) /
                         static_cast<double>(frequency.QuadPart));
    }
    double sum = 0;
    for (double m : micros)
        sum += m;
    const double longest = *std::max_element(micros.begin(), micros.end());
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    return JsonObject()
        .Number("count", count)
        .Number("median_us", static_cast<long long>(micros[micros.size() / 2]))
        .Number("mean_us", static_cast<long long>(sum / static_cast<double>(count)))
        .Number("max_us", static_cast<long long>(longest))
        .Str();
}
