// An HLS presentation as the one byte stream a splitter reads (HlsStreamLayout.h): the media
// playlist of a finished presentation (the middle variant of a master playlist), its segments
// fetched one after the other, each resource through a RangeStream of its own, so segments
// get the reader's ranges, read-ahead, reconnects and diagnostics. Only the resources near
// the reader stay open: memory stays bounded however long the presentation is.
//
// Where the stream's bytes are placed is known only up to the first segment whose size is
// not known yet; a read there opens that segment, whose reply gives its size. A read far
// beyond that (the splitter's look at the end of the estimated length) gets zeros at once,
// as a stream of unknown length does.
//
// A live playlist is served by HlsLiveFeed.h instead, its network through this object.
//
// Threads: Open once, then reads from any thread, taking turns; the control calls from any
// thread end the reads waiting on the network. No platform types: tested on the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "urlreader/ByteSource.h"
#include "urlreader/HlsAes128.h"
#include "urlreader/HlsLiveFeed.h"
#include "urlreader/HlsMp4Fix.h"
#include "urlreader/HlsStreamLayout.h"

// AES-128 CBC decryption of a whole segment with its 16-byte key and IV, padding checked and
// cut off: the platform's cipher (HlsDecrypt.h) in the filter. False with *problem.
using HlsSegmentCipher =
    std::function<bool(const std::uint8_t* key, const HlsIv& iv, const std::uint8_t* data,
                       std::size_t size, std::vector<std::uint8_t>* plain, std::string* problem)>;

class HlsStream final : public ByteSource {
public:
    using DiagnosticSink = RangeStream::DiagnosticSink;

    // The launcher must outlive this object; limits are those of each resource's stream.
    // Without a cipher, AES-128 presentations are refused.
    HlsStream(TransferLauncher* launcher, RangeStreamLimits limits, DiagnosticSink sink,
              HlsSegmentCipher cipher = nullptr);
    ~HlsStream() override;

    // The playlist text that url served (its first bytes are "#EXTM3U"). False after the
    // diagnostic when the presentation cannot be played.
    bool Open(const std::wstring& url, std::string_view text);

    ReadStatus Read(std::uint64_t offset, std::size_t size, std::uint8_t* out, std::size_t* copied,
                    std::optional<Clock::time_point> deadline) override;
    std::optional<std::uint64_t> Length() const override;
    std::optional<std::uint64_t> LengthEstimate() const override;
    std::uint64_t Available() const override;
    void CancelReads() override;
    void SetPatience(std::optional<std::chrono::milliseconds> patience) override;
    void BeginFlush() override;
    void EndFlush() override;
    void Detach() override;
    void Attach() override;
    RangeStream::Stats GetStats() const override;

    // Ends the open under way (Open returns false) and every fetch, for good; from any thread.
    void Abort();

    // The presentation's duration (the segments' EXTINF times), once open.
    HlsTicks Duration() const;
    // Resources fetched so far (playlists included), for tests and benchmarks.
    std::size_t ResourcesOpened() const;

    // How many resources stay open at once: those a splitter's look through the first
    // segments reaches (a fragmented MP4's boxes are walked before playback starts from the
    // first) and the one being read. Open opens that many at once, so that their round trips
    // overlap, and learns their sizes.
    static constexpr std::size_t kOpenResources = 6;
    // Each resource's cache at most, in blocks, and its read-ahead: the memory of the open
    // resources together stays within that of one stream.
    static constexpr std::size_t kResourceCacheBlocks = 20;
    static constexpr std::size_t kResourceReadAheadBlocks = 8;
    // The bytes of a playlist, read whole before it is parsed (more is refused).
    static constexpr std::size_t kReadChunk = 64 * 1024;

private:
    struct Resource {
        std::wstring url;
        std::shared_ptr<RangeStream> stream;
    };
    // Where a piece's bytes are: its resource and the range within it; the key it is
    // encrypted with (null: clear) and the sequence number its IV may come from.
    struct PieceSource {
        std::wstring url;
        HlsByteRange range;
        std::shared_ptr<const HlsKey> key;
        std::uint64_t sequence = 0;
    };
    // An encrypted segment is fetched and decrypted whole; its plaintext's size is the piece's.
    static constexpr std::uint64_t kMaxEncryptedBytes = 64u << 20;

    // The fetches of whole resources (playlists, keys, live segments) under way, so that
    // StopFetches can end them.
    class Fetching {
    public:
        Fetching(HlsStream* owner, std::shared_ptr<RangeStream> stream);
        ~Fetching();
        Fetching(const Fetching&) = delete;
        Fetching& operator=(const Fetching&) = delete;
        // False once the fetches were stopped: the stream is not to be opened.
        bool Begun() const { return m_begun; }

    private:
        HlsStream* const m_owner;
        const std::shared_ptr<RangeStream> m_stream;
        bool m_begun = false;
    };
    // A live presentation's network, for its feed.
    class LiveFetcher final : public HlsLiveFeed::Fetcher {
    public:
        explicit LiveFetcher(HlsStream* owner) : m_owner(owner) {}
        bool Playlist(std::string* text, std::wstring* url) override;
        bool Resource(const std::wstring& url, const HlsByteRange& range, const HlsKey* key,
                      std::uint64_t sequence, std::vector<std::uint8_t>* bytes) override;
        void Cancel() override;

    private:
        HlsStream* const m_owner;  // owns this
    };

    void Report(const std::string& problem, const std::wstring& url) const;
    // The whole body of url, for a playlist; false after the diagnostic. *finalUrl: where
    // its redirects led, which its URIs are relative to.
    bool Fetch(const std::wstring& url, std::string* text, std::wstring* finalUrl = nullptr);
    // Ends the fetches under way and refuses new ones.
    void StopFetches();
    bool Aborted() const;
    // The 16 bytes of an AES-128 key, fetched once; false after the diagnostic.
    bool KeyOf(const HlsKey& key, std::vector<std::uint8_t>* bytes);
    // The bytes of a resource's range read whole from its stream; false with *status.
    bool ReadWhole(RangeStream& stream, const PieceSource& source,
                   std::optional<Clock::time_point> deadline, std::vector<std::uint8_t>* bytes,
                   ReadStatus* status);
    // The resource's stream, opened if need be (without the lock); null after the diagnostic.
    std::shared_ptr<RangeStream> StreamOf(const std::wstring& url);
    // Opens the first pieces' resources at once and learns their sizes.
    void OpenFirstPieces();
    // Keeps an opened resource among the open ones (the oldest goes when they are too many).
    void Keep(const std::wstring& url, std::shared_ptr<RangeStream> stream);
    // The plaintext of an encrypted piece, fetched and decrypted once (the latest two are
    // kept); null after the diagnostic (*status Failed) or when the read was ended.
    std::shared_ptr<const std::vector<std::uint8_t>> PlainOf(
        std::size_t piece, const PieceSource& source, std::optional<Clock::time_point> deadline,
        ReadStatus* status);
    // The bytes of a resource's range, whole; false with *status.
    bool FetchWhole(const PieceSource& source, std::optional<Clock::time_point> deadline,
                    std::vector<std::uint8_t>* bytes, ReadStatus* status);
    // The size of a piece that is a whole resource, from the resource's reply.
    bool LearnSize(std::size_t piece, const PieceSource& source, const RangeStream& stream);
    PieceSource SourceOf(std::size_t piece) const;
    std::optional<ReadStatus> Interrupted(std::uint64_t epoch) const;
    // The piece's patches, found in its first bytes; false when they could not be read.
    ReadStatus FindPatches(std::size_t piece, const PieceSource& source, RangeStream& stream,
                           std::optional<Clock::time_point> deadline);

    TransferLauncher* const m_launcher;  // not owned
    const RangeStreamLimits m_limits;    // the playlists'
    RangeStreamLimits m_resourceLimits;  // the segments' and initialization sections'
    const DiagnosticSink m_sink;
    const HlsSegmentCipher m_cipher;

    std::mutex m_turn;  // reads take turns
    mutable std::mutex m_m;
    HlsMediaPlaylist m_playlist;
    std::unique_ptr<HlsStreamLayout> m_layout;  // set by Open
    std::uint64_t m_estimate = 0;               // the length given to the splitter
    std::vector<Resource> m_open;               // the latest used last
    bool m_fmp4 = false;                        // segments with an initialization section
    // Each piece's patches (HlsMp4Fix.h), once its first bytes have been read.
    std::vector<std::optional<std::vector<HlsBytePatch>>> m_patches;
    std::map<std::wstring, std::vector<std::uint8_t>> m_keys;  // by URI, once fetched
    std::vector<std::pair<std::size_t, std::shared_ptr<const std::vector<std::uint8_t>>>> m_plain;
    std::size_t m_opened = 0;
    std::uint64_t m_epoch = 0;
    bool m_flushing = false;
    bool m_detached = false;
    std::optional<std::chrono::milliseconds> m_patience;
    std::vector<std::shared_ptr<RangeStream>> m_fetching;  // Fetching's
    bool m_stopped = false;                                // by StopFetches
    // A live presentation: its media playlist's URL and the feed that serves it.
    std::wstring m_mediaUrl;
    std::unique_ptr<LiveFetcher> m_liveFetcher;
    std::unique_ptr<HlsLiveFeed> m_live;
};
