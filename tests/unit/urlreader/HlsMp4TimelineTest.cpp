#include "urlreader/HlsMp4Timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr HlsTicks kSecond = kHlsTicksPerSecond;

void Put(Bytes* out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes Box(const char* type, const Bytes& body) {
    Bytes box;
    Put(&box, body.size() + 8, 4);
    box.insert(box.end(), type, type + 4);
    box.insert(box.end(), body.begin(), body.end());
    return box;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A full box's version and flags, then fields.
Bytes Full(int version, const Bytes& fields) {
    Bytes body{static_cast<std::uint8_t>(version), 0, 0, 0};
    body.insert(body.end(), fields.begin(), fields.end());
    return body;
}

// tkhd or mdhd of version 0: two 32-bit times, then the value asked (track_ID, timescale).
Bytes TimesThen(std::uint32_t value) {
    Bytes fields;
    Put(&fields, 0, 8);
    Put(&fields, value, 4);
    Put(&fields, 0, 8);
    return Full(0, fields);
}

Bytes Trak(std::uint32_t id, std::uint32_t timescale) {
    return Box("trak",
               Cat({Box("tkhd", TimesThen(id)), Box("mdia", Box("mdhd", TimesThen(timescale)))}));
}

// The init of ffmpeg's fMP4: a video track at 12800 and a sound track at 44100.
Bytes Init() {
    return Cat({Box("ftyp", Bytes(8, 'x')),
                Box("moov", Cat({Box("mvhd", Bytes(100, 0)), Trak(1, 12800), Trak(2, 44100)}))});
}

Bytes Traf(std::uint32_t id, std::uint64_t time, int version) {
    Bytes tfhd;
    Put(&tfhd, id, 4);
    Bytes tfdt;
    Put(&tfdt, time, version == 1 ? 8 : 4);
    return Box("traf", Cat({Box("tfhd", Full(0, tfhd)), Box("tfdt", Full(version, tfdt)),
                            Box("trun", Bytes(12, 0))}));
}

// A segment as a packager writes it: styp, then a moof per fragment with both tracks.
Bytes Segment(std::uint64_t video, std::uint64_t sound, int version = 0) {
    return Cat({Box("styp", Bytes(8, 's')),
                Box("moof", Cat({Box("mfhd", Bytes(8, 0)), Traf(1, video, version),
                                 Traf(2, sound, version)})),
                Box("mdat", Bytes(20, 0xAB))});
}

TEST(HlsMp4Timeline, SegmentsFollowOneAnotherFromZeroAcrossJoinsGapsAndJumps) {
    HlsMp4Timeline timeline;
    ASSERT_TRUE(timeline.SetInit(Init().data(), Init().size()));
    const struct {
        const char* what;
        std::uint64_t video, sound;  // as sent
        int version;
        std::uint64_t movedVideo, movedSound;
    } cases[] = {
        // Joined 100 s in: it starts at 0.
        {"the first", 100 * 12800, 100 * 44100 - 300, 0, 0, 0},
        // The next, 2 s on (the sound a little off, as frames fall): the same distance.
        {"the next", 102 * 12800, 102 * 44100 + 200, 0, 2 * 12800, 2 * 44100 + 500},
        // 64-bit times.
        {"64-bit", 104 * 12800, 104 * 44100, 1, 4 * 12800, 4 * 44100 + 300},
        // A segment skipped: the gap is closed, the next starts where the last one ended.
        {"after a gap", 108 * 12800, 108 * 44100, 0, 6 * 12800, 6 * 44100 + 300},
        // The server's loop or a new numbering goes back in time: the same.
        {"going back", 3 * 12800, 3 * 44100, 0, 8 * 12800, 8 * 44100 + 300},
        {"after going back", 5 * 12800, 5 * 44100, 0, 10 * 12800, 10 * 44100 + 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes segment = Segment(c.video, c.sound, c.version);
        timeline.Rebase(segment.data(), segment.size(), 2 * kSecond);
        EXPECT_EQ(segment, Segment(c.movedVideo, c.movedSound, c.version));
    }
}

TEST(HlsMp4Timeline, BytesItCannotReadAreLeftAsTheyAre) {
    HlsMp4Timeline timeline;
    const Bytes noTracks = Box("moov", Box("mvhd", Bytes(100, 0)));
    EXPECT_FALSE(timeline.SetInit(noTracks.data(), noTracks.size()));
    ASSERT_TRUE(timeline.SetInit(Init().data(), Init().size()));
    // A track the init did not name, and a segment cut short inside its moof.
    Bytes unknown = Box("moof", Traf(7, 5000, 0));
    const Bytes sent = unknown;
    timeline.Rebase(unknown.data(), unknown.size(), 2 * kSecond);
    EXPECT_EQ(unknown, sent);
    Bytes cut = Segment(5000, 5000);
    cut.resize(60);
    const Bytes cutSent = cut;
    timeline.Rebase(cut.data(), cut.size(), 2 * kSecond);
    EXPECT_EQ(cut, cutSent);
}

}  // namespace
