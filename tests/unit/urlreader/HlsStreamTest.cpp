/*
 * Drives HlsStream from end to end against an in-memory HTTP site. Open gets the playlist's text,
 * the stream launches its transfers on the site, and the tests compare the bytes read back with
 * those the files hold. Each transfer runs on a thread of its own, so requests made together are
 * logged in no fixed order. Files and redirects must be set before Open, since the transfer
 * threads read them without a lock. The site is declared before the stream in each test, so the
 * stream is destroyed first and the site then joins the threads.
 */
#include "urlreader/HlsStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeHttp.h"
#include "urlreader/HttpTransfer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each wide character is cut to one byte, which is enough for the ASCII URLs used here.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A server of several files at http://site.test/NAME, byte ranges honoured; every request is
// kept as "NAME" or "NAME @from-to".
class FakeSite : public TransferLauncher {
public:
    std::map<std::string, Bytes> files;
    std::map<std::string, std::string> moved;  // NAME: the Location its 302 gives

    // The joins are done without holding m_m: a thread that is still in Send needs that mutex to
    // log its request and could otherwise never finish.
    ~FakeSite() override {
        for (std::thread& t : m_threads)
            t.join();
    }

    bool Launch(std::unique_ptr<RangeTransfer> transfer) override {
        std::lock_guard<std::mutex> lock(m_m);
        // The thread owns the transfer and has its own exchange and buffer, so transfers that run
        // together share only the site.
        m_threads.emplace_back([this, t = std::move(transfer)] {
            Exchange exchange(*this);
            Bytes buffer(4096);
            RunHttpTransfer(*t, exchange, buffer.data(), buffer.size());
        });
        return true;
    }

    std::vector<std::string> Requests() const {
        // A copy is returned, so callers can walk the list while transfers go on adding to it.
        std::lock_guard<std::mutex> lock(m_m);
        return m_requests;
    }
    // The names asked for, each once, in the order first asked.
    std::vector<std::string> NamesAsked() const {
        std::vector<std::string> names;
        for (const std::string& r : Requests()) {
            // Cuts off the range: "vod/k.bin @0-2048" becomes "vod/k.bin". A request without a
            // range has no space, so find gives npos and the whole name stays.
            const std::string name = r.substr(0, r.find(' '));
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        return names;
    }

private:
    // The server's side of one transfer. Send chooses the body and the part of it to serve; the
    // Receive calls that follow walk from m_pos to m_end.
    class Exchange : public HttpExchange {
    public:
        explicit Exchange(FakeSite& site) : m_site(site) {}
        bool Send(const std::wstring& url, std::uint64_t offset, std::uint64_t end, bool ranged,
                  HttpReplyFields* fields, std::string*) override {
            const std::string name = Narrow(url).substr(std::string("http://site.test/").size());
            {
                // Held only while logging; the reply is then put together in parallel with those
                // of other transfers.
                std::lock_guard<std::mutex> lock(m_site.m_m);
                m_site.m_requests.push_back(ranged ? name + " @" + std::to_string(offset) + "-" +
                                                         std::to_string(end)
                                                   : name);
            }
            // Redirects are looked up before files, so a name present in both would answer with
            // the 302.
            const auto moved = m_site.moved.find(name);
            if (moved != m_site.moved.end()) {
                fields->status = 302;
                fields->location = moved->second;
                fields->contentLength = "0";
                // Without a body, Receive returns 0 at once, which ends the reply.
                m_body = nullptr;
                return true;
            }
            const auto found = m_site.files.find(name);
            if (found == m_site.files.end()) {
                fields->status = 404;
                fields->contentLength = "0";
                m_body = nullptr;
                return true;
            }
            m_body = &found->second;
            const std::uint64_t size = m_body->size();
            m_pos = 0;
            m_end = size;
            // An empty file has no offset below its size, so a ranged request for it gets 416 with
            // a content length of 0. That is how an empty segment looks to the stream here.
            if (ranged && offset < size) {
                m_pos = offset;
                // An end of 0 means up to the end of the file. The end is exclusive here but
                // inclusive in Content-Range: 3000 to 4000 of a 6000-byte file is sent as "bytes
                // 3000-3999/6000".
                m_end = std::min<std::uint64_t>(size, end ? end : size);
                fields->status = 206;
                fields->contentRange = "bytes " + std::to_string(m_pos) + "-" +
                                       std::to_string(m_end - 1) + "/" + std::to_string(size);
            } else {
                fields->status = ranged ? 416 : 200;
            }
            fields->contentLength = std::to_string(m_end - m_pos);
            return true;
        }
        long long Receive(std::uint8_t* buffer, std::size_t size, std::string*) override {
            if (!m_body)
                return 0;
            // At most 1500 bytes per call, less than the 4096-byte buffer, so larger bodies arrive
            // in several parts: 3000 bytes take two calls, and a third returns 0 for the end.
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>({size, m_end - m_pos, 1500}));
            std::copy_n(m_body->begin() + static_cast<std::ptrdiff_t>(m_pos), n, buffer);
            m_pos += n;
            return static_cast<long long>(n);
        }
        bool Overran() const override { return false; }

    private:
        FakeSite& m_site;
        // Points into the site's files, so that map must not lose or change the entry while a
        // transfer runs.
        const Bytes* m_body = nullptr;
        std::uint64_t m_pos = 0;
        std::uint64_t m_end = 0;
    };

    // Guards m_requests and m_threads; mutable so that the const Requests can lock it.
    mutable std::mutex m_m;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_threads;
};

constexpr const wchar_t* kPlaylistUrl = L"http://site.test/vod/index.m3u8";

// Builds a finished playlist of 2 s segments. The head comes before the first segment and must end
// with a newline. An entry may carry tag lines of its own before its URI, as the byte range test
// does.
std::string Vod(const std::vector<std::string>& segments, const std::string& head = "") {
    std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n" + head;
    for (const std::string& s : segments)
        text += "#EXTINF:2,\n" + s + "\n";
    return text + "#EXT-X-ENDLIST\n";
}

// Reads [offset, offset + size): the bytes and the status.
ReadStatus ReadAt(HlsStream& stream, std::uint64_t offset, std::size_t size, Bytes* out) {
    // The filler makes bytes that the stream counts as copied but never wrote show up in a
    // comparison.
    out->assign(size, 0xEE);
    std::size_t copied = 0;
    const ReadStatus status = stream.Read(offset, size, out->data(), &copied, std::nullopt);
    out->resize(copied);
    return status;
}

// The whole stream in reads of step bytes, in order, up to the first short one.
Bytes ReadAll(HlsStream& stream, std::size_t step) {
    Bytes all;
    for (;;) {
        Bytes part;
        EXPECT_EQ(ReadAt(stream, all.size(), step, &part), ReadStatus::Ok) << all.size();
        all.insert(all.end(), part.begin(), part.end());
        // A short read, an empty one included, is taken as the end. When the length is a multiple
        // of step, one more read is needed: 3000 bytes in steps of 1000 take four, the last giving
        // 0 bytes with status Ok.
        if (part.size() < step)
            return all;
    }
}

TEST(HlsStream, AFinishedPlaylistsSegmentsReadAsOneStreamInOrder) {
    FakeSite site;
    // Sizes that are no block multiple, a tiny one and an empty one among them.
    const Bytes a = PatternBytes(5000), b = Bytes(1, 0x42), c = PatternBytes(9000);
    // The playlist lies in vod/, so plain names resolve there, while "/other/c.ts" starts from the
    // root of the site.
    site.files = {{"vod/a.ts", a}, {"vod/b.ts", b}, {"vod/e.ts", {}}, {"other/c.ts", c}};
    Diagnostics diagnostics;
    HlsStream stream(&site, SmallLimits(), diagnostics.Sink());
    ASSERT_TRUE(stream.Open(kPlaylistUrl, Vod({"a.ts", "b.ts", "e.ts", "/other/c.ts"})));
    EXPECT_EQ(stream.Duration(), 8 * kHlsTicksPerSecond);
    // The first segments' replies came in at once: their sizes are known.
    EXPECT_EQ(stream.Length(), a.size() + b.size() + c.size());
    // The stream has 14001 bytes. In steps of 700 the read at 4900 takes 100 bytes of a, the one
    // of b, none of e and 599 of c; a step of 20000 gets everything in one short read.
    for (const std::size_t step : {700, 4096, 20000}) {
        SCOPED_TRACE(step);
        Bytes expected = a;
        expected.insert(expected.end(), b.begin(), b.end());
        expected.insert(expected.end(), c.begin(), c.end());
        EXPECT_EQ(ReadAll(stream, step), expected);
    }
    // Each once, opened together.
    std::vector<std::string> names = site.NamesAsked();
    // Sorted because the transfers' threads may log their requests in any order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"other/c.ts", "vod/a.ts", "vod/b.ts", "vod/e.ts"}));
    EXPECT_EQ(diagnostics.Text(), "");
}

TEST(HlsStream, ByteRangesOfOneFileAreReadFromTheirPlaces) {
    FakeSite site;
    const Bytes all = PatternBytes(6000);
    site.files = {{"vod/all.ts", all}};
    HlsStream stream(&site, SmallLimits(), nullptr);
    ASSERT_TRUE(stream.Open(
        kPlaylistUrl, Vod({"#EXT-X-BYTERANGE:1000@3000\nall.ts", "#EXT-X-BYTERANGE:2000@0\nall.ts",
                           "#EXT-X-BYTERANGE:500\nall.ts"})));
    Bytes expected(all.begin() + 3000, all.begin() + 4000);
    // The third range has no offset and goes on at 2000, where the second ended, so the two
    // together are the file's first 2500 bytes.
    expected.insert(expected.end(), all.begin(), all.begin() + 2500);
    EXPECT_EQ(stream.Length(), expected.size());  // every size is in the playlist
    EXPECT_EQ(ReadAll(stream, 300), expected);
    Bytes part;
    // Bytes 900 to 1200 take 100 from the first range and 200 from the second, after the whole
    // stream has already been read.
    EXPECT_EQ(ReadAt(stream, 900, 300, &part), ReadStatus::Ok);  // across a boundary, back
    EXPECT_EQ(part, Bytes(expected.begin() + 900, expected.begin() + 1200));
}

TEST(HlsStream, FragmentedMp4GetsItsDurationAndLosesItsSegmentIndexes) {
    // A box is a 4-byte big-endian size that counts its own 8-byte header, then a 4-letter type,
    // then the body. Only the low two size bytes are filled, so a box must stay below 65536 bytes.
    auto box = [](const std::string& type, std::size_t bodySize) {
        Bytes out(8 + bodySize, 0x11);
        out[0] = out[1] = 0;
        out[2] = static_cast<std::uint8_t>((8 + bodySize) >> 8);
        out[3] = static_cast<std::uint8_t>(8 + bodySize);
        for (std::size_t i = 0; i < 4; ++i)
            out[4 + i] = static_cast<std::uint8_t>(type[i]);
        return out;
    };
    // moov holding an mvhd (version 0, timescale 1000, duration 0).
    Bytes mvhd = box("mvhd", 100);
    std::fill(mvhd.begin() + 8, mvhd.end(), 0);
    // The timescale follows 12 bytes of version, flags and two times in the body; 0x03E8 is 1000
    // units a second.
    mvhd[8 + 12 + 2] = 0x03;
    mvhd[8 + 12 + 3] = 0xE8;
    Bytes init = box("moov", 0);
    // The mvhd goes inside moov, so moov's size must cover it: 8 + 108 = 116, which fits in the
    // lowest byte.
    init[3] = static_cast<std::uint8_t>(8 + mvhd.size());
    init.insert(init.end(), mvhd.begin(), mvhd.end());
    Bytes seg = box("sidx", 20);
    const Bytes moof = box("moof", 30);
    seg.insert(seg.end(), moof.begin(), moof.end());
    FakeSite site;
    site.files = {{"vod/init.mp4", init}, {"vod/s0.m4s", seg}, {"vod/s1.m4s", seg}};
    HlsStream stream(&site, SmallLimits(), nullptr);
    ASSERT_TRUE(
        stream.Open(kPlaylistUrl, Vod({"s0.m4s", "s1.m4s"}, "#EXT-X-MAP:URI=\"init.mp4\"\n")));
    Bytes expected = init;
    // The duration field lies after moov's header, mvhd's header, 12 bytes and the timescale. Two
    // segments of 2 s at 1000 units a second give 4000, or 0x0FA0.
    expected[8 + 8 + 12 + 4 + 2] = 0x0F;  // 4000 ms
    expected[8 + 8 + 12 + 4 + 3] = 0xA0;
    // Only the type of the sidx box changes, to "free". Its size and body stay, so nothing after
    // it moves.
    Bytes freed = seg;
    for (std::size_t i = 0; i < 4; ++i)
        freed[4 + i] = static_cast<std::uint8_t>("free"[i]);
    expected.insert(expected.end(), freed.begin(), freed.end());
    expected.insert(expected.end(), freed.begin(), freed.end());
    // Steps of 7 bytes split each 8-byte box header over at least two reads, so the changes must
    // not depend on where a read begins.
    EXPECT_EQ(ReadAll(stream, 7), expected);
}

TEST(HlsStream, AMasterPlaylistPlaysItsMiddleVariant) {
    FakeSite site;
    const std::string master =
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nhi/i.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=200000\nlo/i.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=400000\nmid/i.m3u8\n";
    // Of 200000, 400000 and 800000 the middle bandwidth is wanted, although it is listed last. The
    // other variants are not on the site, and the names asked for show that they were not tried.
    site.files = {{"vod/mid/i.m3u8", Of(Vod({"s.ts"}))}, {"vod/mid/s.ts", PatternBytes(3000)}};
    HlsStream stream(&site, SmallLimits(), nullptr);
    ASSERT_TRUE(stream.Open(kPlaylistUrl, master));
    EXPECT_EQ(ReadAll(stream, 1000), PatternBytes(3000));
    EXPECT_EQ(site.NamesAsked(), (std::vector<std::string>{"vod/mid/i.m3u8", "vod/mid/s.ts"}));
}

// A variant's playlist that redirects: its URIs are relative to where it led, keys included.
TEST(HlsStream, AVariantsUrisAreResolvedAgainstTheUrlItsRedirectsLedTo) {
    FakeSite site;
    const std::string master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nv/i.m3u8\n";
    // The variant is asked for in vod/v/ but served from elsewhere/deep/, so "../t.ts" must become
    // elsewhere/t.ts. Resolved against the first URL it would be vod/t.ts, which the site answers
    // with 404.
    site.moved = {{"vod/v/i.m3u8", "/elsewhere/deep/i.m3u8"}};
    site.files = {{"elsewhere/deep/i.m3u8", Of(Vod({"s.ts", "../t.ts"}))},
                  {"elsewhere/deep/s.ts", PatternBytes(3000)},
                  {"elsewhere/t.ts", Bytes(500, 0x33)}};
    Diagnostics diagnostics;
    HlsStream stream(&site, SmallLimits(), diagnostics.Sink());
    ASSERT_TRUE(stream.Open(kPlaylistUrl, master)) << diagnostics.Text();
    Bytes expected = PatternBytes(3000);
    expected.insert(expected.end(), 500, 0x33);
    EXPECT_EQ(ReadAll(stream, 1000), expected);
    EXPECT_EQ(diagnostics.Text(), "");
}

TEST(HlsStream, PresentationsItCannotPlayAreRefusedWithTheReason) {
    // The variant's name resolves to kPlaylistUrl itself. Opening must stop at the second master
    // playlist instead of following it round and round.
    const std::string loop = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nindex.m3u8\n";
    const struct {
        const char* what;
        std::string playlist;
        std::map<std::string, Bytes> files;
        std::string diagnostic;
    } cases[] = {
        {"garbage", "#EXTM3U\n#EXT-X-TARGETDURATION:two\n", {}, "HLS playlist refused: "},
        {"a master that names itself",
         loop,
         {{"vod/index.m3u8", Of(loop)}},
         "a variant's playlist is a master playlist too"},
        {"a variant that is no playlist",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
         {{"vod/v.m3u8", Of("<html>")}},
         "does not start with #EXTM3U"},
        {"a variant that is missing",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n",
         {},
         "HTTP status 404"},
        {"a segment over ftp", Vod({"ftp://site.test/a.ts"}), {}, "not http or https"},
        {"AES-128", Vod({"a.ts"}, "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n"), {}, "AES-128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSite site;
        site.files = c.files;
        Diagnostics diagnostics;
        // No cipher is passed, which is why the AES-128 case is refused at Open, before its key or
        // segment is asked for.
        HlsStream stream(&site, SmallLimits(), diagnostics.Sink());
        EXPECT_FALSE(stream.Open(kPlaylistUrl, c.playlist));
        EXPECT_NE(diagnostics.Text().find(c.diagnostic), std::string::npos) << diagnostics.Text();
        EXPECT_LE(site.Requests().size(), 1u);  // no segment, at most the one variant
        Bytes out;
        // After a failed Open, a read reports the failure instead of waiting for data.
        EXPECT_EQ(ReadAt(stream, 0, 10, &out), ReadStatus::Failed);
    }
}

// The splitter's look at the end of the length it was given: answered at once, with nothing
// fetched for it; once every size is known, a read there finds zeros rather than an end.
TEST(HlsStream, ALookFarBeyondTheKnownBytesGetsZerosAtOnce) {
    FakeSite site;
    std::vector<std::string> names;
    Bytes expected;
    // More segments than are opened at once: the last ones' sizes are still unknown.
    for (std::size_t i = 0; i < HlsStream::kOpenResources + 3; ++i) {
        names.push_back("s" + std::to_string(i) + ".ts");
        // Each body has a different length, so a wrong size for one segment would shift those
        // after it.
        const Bytes body = PatternBytes(3000 + i);
        site.files["vod/" + names.back()] = body;
        expected.insert(expected.end(), body.begin(), body.end());
    }
    HlsStream stream(&site, SmallLimits(), nullptr);
    ASSERT_TRUE(stream.Open(kPlaylistUrl, Vod(names)));
    EXPECT_EQ(stream.Length(), std::nullopt);
    const std::uint64_t end = *stream.LengthEstimate();
    // The length handed out first must not fall short of the real one, or a reader that keeps to
    // it would miss the last bytes.
    EXPECT_GE(end, expected.size());
    const std::size_t asked = site.Requests().size();
    Bytes out;
    ASSERT_EQ(ReadAt(stream, end - 100, 100, &out), ReadStatus::Ok);
    EXPECT_EQ(out, Bytes(100, 0));
    // The same count as before the read shows that the zeros were made up without a request.
    EXPECT_EQ(site.Requests().size(), asked);
    EXPECT_EQ(ReadAll(stream, 1000), expected);
    // The splitter keeps the length it was given: zeros up to there, the end at the end.
    EXPECT_EQ(stream.LengthEstimate(), end);
    ASSERT_EQ(ReadAt(stream, end - 100, 100, &out), ReadStatus::Ok);
    EXPECT_EQ(out, Bytes(100, 0));
    // A read that begins within the real bytes stops at their end: 10 bytes come back, not 10
    // followed by 90 zeros.
    ASSERT_EQ(ReadAt(stream, expected.size() - 10, 100, &out), ReadStatus::Ok);
    EXPECT_EQ(out.size(), 10u);
}

// A stand-in for the platform's cipher: each byte XORed with the key's and the IV's, and the
// last byte dropped (as padding); the IVs it was given, in turn.
struct FakeCipher {
    std::vector<HlsIv> ivs;
    std::mutex m;
    // The returned function keeps a pointer to this object, so the cipher must outlive the stream
    // that uses it; the tests declare it first.
    HlsSegmentCipher Fn() {
        return [this](const std::uint8_t* key, const HlsIv& iv, const std::uint8_t* data,
                      std::size_t size, std::vector<std::uint8_t>* plain, std::string* problem) {
            std::lock_guard<std::mutex> lock(m);
            // Recorded before the size is checked, so a failed call leaves its IV in the list too.
            ivs.push_back(iv);
            if (size == 0) {
                *problem = "no block";
                return false;
            }
            plain->resize(size - 1);
            for (std::size_t i = 0; i + 1 < size; ++i)
                (*plain)[i] = data[i] ^ key[i % 16] ^ iv[i % 16];
            return true;
        };
    }
};

// XOR undoes itself, so the same key and IV give the plain bytes back. The extra last byte is the
// padding that FakeCipher drops: 3000 plain bytes become 3001.
Bytes Encrypted(const Bytes& plain, const Bytes& key, const HlsIv& iv) {
    Bytes out(plain.size() + 1, 0x10);
    for (std::size_t i = 0; i < plain.size(); ++i)
        out[i] = plain[i] ^ key[i % 16] ^ iv[i % 16];
    return out;
}

// The IV of a segment whose key tag gives none: its media sequence number, big-endian, in the last
// 8 of the 16 bytes. For 7, iv[15] is 7 and the rest are 0.
HlsIv SequenceIv(std::uint64_t n) {
    HlsIv iv{};
    for (int i = 0; i < 8; ++i)
        iv[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    return iv;
}

TEST(HlsStream, AesSegmentsAreDecryptedWithTheirKeysAndIvs) {
    const Bytes key = PatternBytes(16);
    HlsIv given{};
    given.fill(0x5A);
    const Bytes a = PatternBytes(3000), b = PatternBytes(1234), c = Bytes(700, 0x33);
    FakeSite site;
    // The media sequence starts at 7, so a.ts is 7 and b.ts is 8. After METHOD=NONE c.ts is stored
    // as it is, and d.ts uses the IV written in its key tag.
    site.files = {{"vod/k.bin", key},
                  {"vod/a.ts", Encrypted(a, key, SequenceIv(7))},
                  {"vod/b.ts", Encrypted(b, key, SequenceIv(8))},
                  {"vod/c.ts", c},
                  {"vod/d.ts", Encrypted(a, key, given)}};
    FakeCipher cipher;
    Diagnostics diagnostics;
    HlsStream stream(&site, SmallLimits(), diagnostics.Sink(), cipher.Fn());
    ASSERT_TRUE(stream.Open(kPlaylistUrl,
                            "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:7\n"
                            "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\n"
                            "#EXTINF:2,\na.ts\n#EXTINF:2,\nb.ts\n"
                            "#EXT-X-KEY:METHOD=NONE\n#EXTINF:2,\nc.ts\n"
                            "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\","
                            "IV=0x5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A\n"
                            "#EXTINF:2,\nd.ts\n#EXT-X-ENDLIST\n"));
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    expected.insert(expected.end(), a.begin(), a.end());
    EXPECT_EQ(ReadAll(stream, 1000), expected);
    // The length counts decrypted bytes, 3000 + 1234 + 700 + 3000 = 7934, while the site serves
    // one more for each of the three encrypted segments.
    EXPECT_EQ(stream.Length(), expected.size());
    // One call for each encrypted segment, in playlist order, and none for c.ts.
    EXPECT_EQ(cipher.ivs, (std::vector<HlsIv>{SequenceIv(7), SequenceIv(8), given}));
    const std::vector<std::string> requests = site.Requests();
    // Two key tags and three segments use this key, but it is fetched just once.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "vod/k.bin @0-2048"), 1);
    EXPECT_EQ(diagnostics.Text(), "");
}

TEST(HlsStream, AKeyOfTheWrongSizeOrACipherFailureEndsTheReadWithTheReason) {
    const struct {
        const char* what;
        Bytes key;
        Bytes segment;
        std::string diagnostic;
    } cases[] = {
        {"a short key", Bytes(15, 1), Bytes(32, 2), "key of 15 bytes, not 16"},
        {"an empty segment", Bytes(16, 1), {}, "no block"},
    };
    // Open succeeds in both cases, as the fault shows only once the key or segment has come in. An
    // empty segment is fine when clear, but an encrypted one needs at least a block of padding,
    // and the cipher's own message must reach the diagnostics.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSite site;
        site.files = {{"vod/k.bin", c.key}, {"vod/a.ts", c.segment}};
        FakeCipher cipher;
        Diagnostics diagnostics;
        HlsStream stream(&site, SmallLimits(), diagnostics.Sink(), cipher.Fn());
        ASSERT_TRUE(
            stream.Open(kPlaylistUrl, Vod({"a.ts"}, "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\n")));
        Bytes out;
        EXPECT_EQ(ReadAt(stream, 0, 100, &out), ReadStatus::Failed);
        EXPECT_NE(diagnostics.Text().find(c.diagnostic), std::string::npos) << diagnostics.Text();
    }
}

TEST(HlsStream, FlushingAndDetachingEndReadsAndLeaveTheStreamUsable) {
    FakeSite site;
    site.files = {{"vod/a.ts", PatternBytes(3000)}};
    HlsStream stream(&site, SmallLimits(), nullptr);
    ASSERT_TRUE(stream.Open(kPlaylistUrl, Vod({"a.ts"})));
    Bytes out;
    stream.BeginFlush();
    EXPECT_EQ(ReadAt(stream, 0, 10, &out), ReadStatus::Flushing);
    // Flushing ends before Detach is called, so the Detached status that follows comes from
    // detaching alone.
    stream.EndFlush();
    stream.Detach();
    EXPECT_EQ(ReadAt(stream, 0, 10, &out), ReadStatus::Detached);
    stream.Attach();
    // Neither interruption may lose data: after Attach the stream reads in full from its first
    // byte without a second Open.
    EXPECT_EQ(ReadAll(stream, 1000), PatternBytes(3000));
}

}  // namespace
