// The long-run bench's view of GStreamer without Wine: cycles of a native pipeline that does
// what Wine's splitter has GStreamer do with the same clip (read it, let decodebin pick the
// demuxer and decoders, convert the video to 24-bit RGB and the sound to samples, play a
// moment, tear everything down), so that the growth of a Wine graph can be told from that of
// GStreamer's own elements. GStreamer is loaded at run time (the machine has its libraries but
// no headers), through the few entry points of its documented C API used here.
// Prints "cycle N" after each cycle, for a driver that samples this process from outside.
// usage: gst_cycles <clip path> <cycles>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kPlaying = 4;  // GST_STATE_PLAYING
constexpr int kNull = 1;     // GST_STATE_NULL
constexpr unsigned long long kStateBoundNs = 5000000000ULL;
constexpr useconds_t kPlayUs = 300000;

using InitFn = void (*)(int*, char***);
using ParseLaunchFn = void* (*)(const char*, void**);
using SetStateFn = int (*)(void*, int);
using GetStateFn = int (*)(void*, int*, int*, unsigned long long);
using UnrefFn = void (*)(void*);

template <class Fn>
Fn Entry(void* library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gst_cycles <clip path> <cycles>\n");
        return 2;
    }
    void* gst = dlopen("libgstreamer-1.0.so.0", RTLD_NOW);
    if (!gst) {
        std::fprintf(stderr, "gst_cycles: %s\n", dlerror());
        return 1;
    }
    const auto init = Entry<InitFn>(gst, "gst_init");
    const auto parseLaunch = Entry<ParseLaunchFn>(gst, "gst_parse_launch");
    const auto setState = Entry<SetStateFn>(gst, "gst_element_set_state");
    const auto getState = Entry<GetStateFn>(gst, "gst_element_get_state");
    const auto unref = Entry<UnrefFn>(gst, "gst_object_unref");
    if (!init || !parseLaunch || !setState || !getState || !unref) {
        std::fprintf(stderr, "gst_cycles: GStreamer lacks an entry point\n");
        return 1;
    }
    init(nullptr, nullptr);
    const std::string pipeline =
        "filesrc location=\"" + std::string(argv[1]) +
        "\" ! decodebin name=d d. ! queue ! videoconvert ! video/x-raw,format=BGR ! "
        "fakesink sync=true d. ! queue ! audioconvert ! fakesink sync=true";
    const int cycles = std::atoi(argv[2]);
    for (int i = 0; i < cycles; ++i) {
        void* element = parseLaunch(pipeline.c_str(), nullptr);
        if (!element) {
            std::fprintf(stderr, "gst_cycles: the pipeline did not build\n");
            return 1;
        }
        setState(element, kPlaying);
        getState(element, nullptr, nullptr, kStateBoundNs);
        usleep(kPlayUs);
        setState(element, kNull);
        unref(element);
        std::printf("cycle %d\n", i + 1);
        std::fflush(stdout);
    }
    return 0;
}
