// The fuzzers' entry point, built two ways:
//   - by default, the seeded mutation loop, bounded in time:
//       marvolet_fuzz TARGET|all [--seconds N] [--seed S]
//   - with -DMARVOLET_LIBFUZZER under clang's -fsanitize=fuzzer, a libFuzzer binary that runs
//     the target named by the environment variable MARVOLET_FUZZ_TARGET (README).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/FuzzTargets.h"

namespace {

using TargetFn = const FuzzTarget& (*)();
// Both the lookup by name and an "all" run walk this table, in this order, so a new target must be
// added here as well as declared in the header. It holds accessor functions, which are called only
// when a target is needed.
const TargetFn kTargets[] = {BitmapFileTarget,      UrlHistoryTarget,   MirrorFormatTarget,
                             ScreenshotTarget,      WavFormatTarget,    PictureRowsTarget,
                             ExifOrientationTarget, GifAnimationTarget, HttpReplyTarget,
                             RangeStreamTarget,     HlsPlaylistTarget,  HlsMp4FixTarget,
                             HlsMp4TimelineTarget};

// A null name is allowed, since getenv gives null for an unset variable; it matches nothing and
// yields null.
const FuzzTarget* FindTarget(const char* name) {
    for (const TargetFn target : kTargets)
        if (name && std::strcmp(target().name, name) == 0)
            return &target();
    return nullptr;
}

void ListTargets(FILE* out) {
    for (const TargetFn target : kTargets)
        std::fprintf(out, " %s", target().name);
    std::fprintf(out, "\n");
}

}  // namespace

#ifdef MARVOLET_LIBFUZZER

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The lambda runs once, on the first input; later inputs reuse the pointer and skip the
    // environment lookup.
    static const FuzzTarget* const target = [] {
        const FuzzTarget* found = FindTarget(std::getenv("MARVOLET_FUZZ_TARGET"));
        if (!found) {
            std::fprintf(stderr, "set MARVOLET_FUZZ_TARGET to one of:");
            ListTargets(stderr);
            std::exit(2);
        }
        return found;
    }();
    // The verdict is dropped because libFuzzer needs none: a broken rule aborts inside run.
    target->run(data, size);
    return 0;
}

#else

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : nullptr;
    double seconds = 3;
    bool seedGiven = false;
    uint32_t seed = 0;
    bool usage = name == nullptr;
    // Options come in pairs after the target name, so an option without its value, as in "all
    // --seed", ends in the usage text.
    for (int i = 2; i < argc && !usage; i += 2) {
        if (i + 1 >= argc)
            usage = true;
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0) {
            seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
            // Kept apart from the value so that "--seed 0" is honoured instead of falling back to
            // the target's default.
            seedGiven = true;
        } else
            usage = true;
    }
    const bool all = name && std::strcmp(name, "all") == 0;
    if (!usage && !all && !FindTarget(name))
        usage = true;
    if (usage) {
        std::fprintf(stderr, "usage: %s TARGET|all [--seconds N] [--seed S]\ntargets:", argv[0]);
        ListTargets(stderr);
        return 2;
    }
    // Name is not null here, because a missing name has already returned with the usage text.
    for (const TargetFn target : kTargets)
        if (all || std::strcmp(target().name, name) == 0)
            RunFuzzLoop(target(), seconds, seedGiven ? seed : target().defaultSeed);
    return 0;
}

#endif
