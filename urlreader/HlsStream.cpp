/*
 * Serves an HLS playlist as one continuous byte stream, with init sections and segments laid end
 * to end. Open comes first: it follows a master playlist to one variant, then hands a live
 * playlist to a HlsLiveFeed or builds a layout whose piece sizes are filled in as resources are
 * opened and read. Read maps each offset to a piece, then reads it through a few open RangeStreams
 * or, if encrypted, fetches and decrypts it whole. m_m guards the shared state and is released
 * during network work; m_turn admits one layout read at a time.
 */
#include "urlreader/HlsStream.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "urlreader/HlsVariantChooser.h"
#include "urlreader/HttpUrl.h"

// Two sets of limits are kept: the caller's own for playlists and keys, and a reduced copy for
// segments, of which several streams are open at once.
HlsStream::HlsStream(TransferLauncher* launcher, RangeStreamLimits limits, DiagnosticSink sink,
                     HlsSegmentCipher cipher)
    : m_launcher(launcher), m_limits(limits), m_resourceLimits(limits), m_sink(std::move(sink)),
      m_cipher(std::move(cipher)) {
    // Within the rule of RangeStreamLimits: twice the read-ahead and a run fit the cache.
    RangeStreamLimits& r = m_resourceLimits;
    r.readAheadBlocks = std::min(r.readAheadBlocks, kResourceReadAheadBlocks);
    // Half the read-ahead, but at least one block: a read-ahead of 8 allows runs of 4, and a
    // read-ahead of 1 still allows a run of 1.
    r.runBlocks = std::min(r.runBlocks, r.readAheadBlocks / 2 == 0 ? 1 : r.readAheadBlocks / 2);
    // With a read-ahead of 8 and runs of 4 the cache is not reduced below 20 blocks, though a
    // smaller value from the caller stands.
    r.cacheBlocks = std::min(r.cacheBlocks,
                             std::max(kResourceCacheBlocks, 2 * r.readAheadBlocks + r.runBlocks));
    // Segments are read in order from their start: no splitter looks into them on its own.
    r.fetchOpenLooks = false;
}

HlsStream::~HlsStream() {
    // The worker fetches through this object: it goes first.
    if (m_live)
        m_live->Stop();
}

// Lists a stream in m_fetching for as long as this object lives, so that StopFetches and Detach
// can reach a stream that is still opening and is not yet in m_open.
HlsStream::Fetching::Fetching(HlsStream* owner, std::shared_ptr<RangeStream> stream)
    : m_owner(owner), m_stream(std::move(stream)) {
    std::lock_guard<std::mutex> lock(owner->m_m);
    ++owner->m_opened;
    // The test and the listing share one lock. Either the stop is seen here, or StopFetches finds
    // the stream in the list; no fetch slips between the two.
    if (owner->m_stopped)
        return;
    owner->m_fetching.push_back(m_stream);
    m_begun = true;
}

HlsStream::Fetching::~Fetching() {
    // A stream refused by the stop was not listed, and erasing the end iterator that find would
    // then return is undefined.
    if (!m_begun)
        return;
    std::lock_guard<std::mutex> lock(m_owner->m_m);
    std::vector<std::shared_ptr<RangeStream>>& all = m_owner->m_fetching;
    all.erase(std::find(all.begin(), all.end(), m_stream));
}

bool HlsStream::LiveFetcher::Playlist(std::string* text, std::wstring* url) {
    std::wstring playlistUrl;
    {
        // Copied so that the fetch runs without the lock, which Fetch takes again for its own
        // bookkeeping.
        std::lock_guard<std::mutex> lock(m_owner->m_m);
        playlistUrl = m_owner->m_mediaUrl;
    }
    if (!m_owner->Fetch(playlistUrl, text, url))
        return false;
    if (!LooksLikeHlsPlaylist(*text)) {
        m_owner->Report("HLS: a reload of the live playlist does not start with #EXTM3U",
                        playlistUrl);
        return false;
    }
    return true;
}

// Fetches one live resource whole and decrypts it when there is a key. The stream is a fresh one
// for each call and does not enter m_open, so it is closed when the call ends.
bool HlsStream::LiveFetcher::Resource(const std::wstring& url, const HlsByteRange& range,
                                      const HlsKey* key, std::uint64_t sequence,
                                      std::vector<std::uint8_t>* bytes) {
    const auto stream = std::make_shared<RangeStream>(m_owner->m_launcher,
                                                      m_owner->m_resourceLimits, m_owner->m_sink);
    Fetching fetching(m_owner, stream);
    if (!fetching.Begun() || !stream->Open(url))
        return false;
    // The key is left null here because ReadWhole does not decrypt; that is done below, from the
    // key parameter.
    PieceSource source{url, range, nullptr, sequence};
    ReadStatus status = ReadStatus::Ok;
    // There is no deadline: a stuck read is ended by StopFetches, which detaches the stream
    // through its entry in m_fetching.
    if (!m_owner->ReadWhole(*stream, source, std::nullopt, bytes, &status))
        return false;
    if (!key)
        return true;
    std::vector<std::uint8_t> keyBytes;
    if (!m_owner->KeyOf(*key, &keyBytes))
        return false;
    std::vector<std::uint8_t> plain;
    std::string problem;
    if (!m_owner->m_cipher(keyBytes.data(), HlsSegmentIv(*key, sequence), bytes->data(),
                           bytes->size(), &plain, &problem)) {
        m_owner->Report("HLS: " + problem, url);
        return false;
    }
    *bytes = std::move(plain);
    return true;
}

void HlsStream::LiveFetcher::Cancel() { m_owner->StopFetches(); }

// The stop comes first, so that no new fetch can begin while the open streams are being detached.
// Attach undoes the detaching but not the stop.
void HlsStream::Abort() {
    StopFetches();
    Detach();
}

bool HlsStream::Aborted() const {
    std::lock_guard<std::mutex> lock(m_m);
    return m_stopped;
}

// Ends the fetches under way and refuses later ones. Nothing here clears m_stopped, so this is
// final for the object.
void HlsStream::StopFetches() {
    std::lock_guard<std::mutex> lock(m_m);
    m_stopped = true;
    for (const std::shared_ptr<RangeStream>& stream : m_fetching)
        stream->Detach();
}

void HlsStream::Report(const std::string& problem, const std::wstring& url) const {
    if (m_sink)
        m_sink("URL Reader: " + problem + " (" + UrlForDiagnostics(url) + ")\n");
}

// Reads a playlist or a key whole into text, through a stream of its own that is not kept. On
// failure text may hold a part of the content, so callers must go by the result.
bool HlsStream::Fetch(const std::wstring& url, std::string* text, std::wstring* finalUrl) {
    const auto stream = std::make_shared<RangeStream>(m_launcher, m_limits, m_sink);
    Fetching fetching(this, stream);
    if (!fetching.Begun() || !stream->Open(url))
        return false;
    // The address the stream ended up with may differ from the one asked for, and relative URIs in
    // the playlist are resolved against it.
    if (finalUrl)
        *finalUrl = stream->Url();
    text->clear();
    for (;;) {
        const std::size_t at = text->size();
        // The text grows by a full chunk to be read into, then is cut back to what arrived, so no
        // padding is left after a short or failed read.
        text->resize(at + kReadChunk);
        std::size_t copied = 0;
        const ReadStatus status = stream->Read(
            at, kReadChunk, reinterpret_cast<std::uint8_t*>(&(*text)[at]), &copied, std::nullopt);
        text->resize(at + copied);
        if (status != ReadStatus::Ok) {
            if (status != ReadStatus::Failed)
                Report("the playlist's read was ended", url);
            return false;
        }
        // A short read with Ok is the end. A text that fills its last chunk exactly takes one more
        // round, which copies nothing and ends here.
        if (copied < kReadChunk)
            return true;
        if (text->size() > kHlsMaxPlaylistBytes) {
            Report("HLS playlist refused: longer than " + std::to_string(kHlsMaxPlaylistBytes) +
                       " bytes",
                   url);
            return false;
        }
    }
}

bool HlsStream::Open(const std::wstring& url, std::string_view text) {
    HlsPlaylist playlist = ParseHlsPlaylist(text, url);
    std::wstring mediaUrl = url;
    std::uint64_t bandwidth = 0;
    // Level 0 is the text the caller gave and level 1 the chosen variant's. A master playlist at
    // level 1 is refused, so there is no third round and variants cannot lead in a circle.
    for (int level = 0;; ++level) {
        for (const std::string& note : playlist.notes)
            Report("HLS: " + note, mediaUrl);
        if (playlist.kind == HlsPlaylist::Kind::Refused) {
            Report("HLS playlist refused: " + playlist.problem, mediaUrl);
            return false;
        }
        if (playlist.kind == HlsPlaylist::Kind::Media)
            break;
        if (level > 0) {
            Report("HLS playlist refused: a variant's playlist is a master playlist too", mediaUrl);
            return false;
        }
        const std::vector<HlsVariant>& variants = playlist.master.variants;
        if (variants.empty()) {
            Report("HLS playlist refused: no variant the reader can play", mediaUrl);
            return false;
        }
        std::vector<std::uint64_t> bandwidths;
        bandwidths.reserve(variants.size());
        for (const HlsVariant& v : variants)
            bandwidths.push_back(v.bandwidth);
        // This refers into the playlist, which is replaced at the end of the round, so the
        // bandwidth is copied out now for the layout.
        const HlsVariant& chosen = variants[HlsVariantChooser(bandwidths).Current()];
        mediaUrl = chosen.uri;
        bandwidth = chosen.bandwidth;
        std::string variantText;
        if (!Fetch(chosen.uri, &variantText, &mediaUrl))
            return false;
        if (!LooksLikeHlsPlaylist(variantText)) {
            Report("HLS playlist refused: a variant's playlist does not start with #EXTM3U",
                   mediaUrl);
            return false;
        }
        playlist = ParseHlsPlaylist(variantText, mediaUrl);
    }
    HlsMediaPlaylist& media = playlist.media;
    for (const HlsSegment& segment : media.segments) {
        // Checked for the whole playlist before a segment is fetched, rather than when a read
        // reaches an encrypted one. The map has its own key, since it may be encrypted while its
        // segment is not.
        if (!m_cipher && (segment.key || (segment.map && segment.map->key))) {
            Report("HLS playlist refused: AES-128 segments", mediaUrl);
            return false;
        }
    }
    // A live playlist gets no layout: m_layout stays null, and the methods below pass their calls
    // to m_live. The feed is given a bare pointer to the fetcher, so the fetcher must outlive it.
    if (media.Live()) {
        std::lock_guard<std::mutex> lock(m_m);
        m_mediaUrl = mediaUrl;
        m_liveFetcher = std::make_unique<LiveFetcher>(this);
        m_live =
            std::make_unique<HlsLiveFeed>(media, HlsLiveFeed::Clock::now(), m_liveFetcher.get(),
                                          &HlsLiveFeed::RealTimer(), m_sink);
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_m);
        // Moved before the layout is built, because SourceOf uses the layout's segment numbers as
        // indexes into this same list.
        m_playlist = std::move(media);
        m_layout = std::make_unique<HlsStreamLayout>(m_playlist, bandwidth);
        // One segment with a map is enough to have the pieces searched for MP4 patches.
        m_fmp4 = std::any_of(m_playlist.segments.begin(), m_playlist.segments.end(),
                             [](const HlsSegment& s) { return s.map != nullptr; });
        // One entry for each piece. An empty one means that its patches have not been looked for
        // yet, which is not the same as having none.
        m_patches.resize(m_layout->PieceCount());
    }
    OpenFirstPieces();
    if (Aborted())
        return false;
    // The splitter takes the length once and reads no further: twice the layout's estimate
    // (from the first sizes), so that segments larger than their durations suggest still fit.
    std::lock_guard<std::mutex> lock(m_m);
    // The added chunk keeps the value above zero even when the estimate is 0, and the cap bounds
    // it from above. If the sizes are known already, the exact total is used without doubling.
    m_estimate = m_layout->LengthKnown()
                     ? m_layout->ExactBytes()
                     : std::min(2 * m_layout->EstimatedLength() + kReadChunk, kMaxStreamLength);
    return true;
}

// Opens the first few distinct resources in parallel, so that their sizes can feed the length
// estimate and the first reads find them open. A failure here is not fatal.
void HlsStream::OpenFirstPieces() {
    std::vector<std::size_t> pieces;  // the first piece of each resource
    std::vector<PieceSource> sources;
    {
        std::lock_guard<std::mutex> lock(m_m);
        // Counts distinct URLs, not pieces: a hundred segments that are ranges of one file need a
        // single stream.
        for (std::size_t p = 0; p < m_layout->PieceCount() && sources.size() < kOpenResources;
             ++p) {
            PieceSource source = SourceOf(p);
            if (std::none_of(sources.begin(), sources.end(),
                             [&](const PieceSource& s) { return s.url == source.url; })) {
                pieces.push_back(p);
                sources.push_back(std::move(source));
            }
        }
    }
    // Sized before the threads start, so that the slots do not move. Each thread writes only its
    // own slot, and the joins below come before these locals are read or destroyed.
    std::vector<std::shared_ptr<RangeStream>> streams(sources.size());
    std::vector<std::thread> openers;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        streams[i] = std::make_shared<RangeStream>(m_launcher, m_resourceLimits, m_sink);
        openers.emplace_back([&, i] {
            const Fetching fetching(this, streams[i]);
            if (!fetching.Begun() || !streams[i]->Open(sources[i].url))
                streams[i].reset();
        });
    }
    for (std::thread& t : openers)
        t.join();
    // A resource that did not open is opened again when a read needs it, which reports it.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!streams[i])
            continue;
        // The result is not used: a size that the layout refuses is reported, but does not stop
        // the opening.
        LearnSize(pieces[i], sources[i], *streams[i]);
        Keep(sources[i].url, streams[i]);
    }
}

// Gives the layout a piece's size when the resource's length is that size. True also when there is
// nothing to learn; false only when the layout refuses the size.
bool HlsStream::LearnSize(std::size_t piece, const PieceSource& source, const RangeStream& stream) {
    const std::optional<std::uint64_t> length = stream.Length();
    // A piece that is a range is only part of its resource, so the resource's length says nothing
    // about it.
    if (source.range.length != 0 || !length || source.key)
        return true;  // an encrypted piece's size is its plaintext's
    std::string problem;
    std::lock_guard<std::mutex> lock(m_m);
    // Looked up again under the lock, and a size that is set already is left alone, since the
    // places of later pieces depend on it.
    if (m_layout->PieceAt(piece).sizeKnown || m_layout->SetPieceSize(piece, *length, &problem))
        return true;
    Report("HLS: " + problem, source.url);
    return false;
}

// Callers hold m_m for this lookup and use the result after releasing it.
HlsStream::PieceSource HlsStream::SourceOf(std::size_t piece) const {
    const HlsStreamLayout::Piece& p = m_layout->PieceAt(piece);
    const HlsSegment& segment = m_playlist.segments[p.segment];
    // An init section takes the sequence number of its segment, but this does not affect
    // decryption: the parser refuses an encrypted map whose key has no IV.
    if (p.kind == HlsStreamLayout::Piece::Kind::Init)
        return {segment.map->uri, segment.map->range, segment.map->key, segment.sequence};
    return {segment.uri, segment.range, segment.key, segment.sequence};
}

// Finds or opens the stream for a URL. m_open is ordered by use, with the most recent at the back,
// so a hit is moved there. Null means that it could not be opened.
std::shared_ptr<RangeStream> HlsStream::StreamOf(const std::wstring& url) {
    {
        std::lock_guard<std::mutex> lock(m_m);
        for (auto it = m_open.begin(); it != m_open.end(); ++it) {
            if (it->url == url) {
                // Moved out before the erase, which invalidates the iterator; the push after it
                // may also move the whole array.
                Resource used = std::move(*it);
                m_open.erase(it);
                m_open.push_back(std::move(used));
                return m_open.back().stream;
            }
        }
    }
    auto stream = std::make_shared<RangeStream>(m_launcher, m_resourceLimits, m_sink);
    {
        // The lock is not held while opening, which may wait on the network. The scope ends the
        // listing in m_fetching before Keep adds the stream to m_open.
        const Fetching fetching(this, stream);
        if (!fetching.Begun() || !stream->Open(url))
            return nullptr;
    }
    Keep(url, stream);
    return stream;
}

// Adds an opened stream to m_open after bringing it up to date: a flush or a new patience set
// while it was opening reached only the streams already in the list.
void HlsStream::Keep(const std::wstring& url, std::shared_ptr<RangeStream> stream) {
    std::lock_guard<std::mutex> lock(m_m);
    if (m_patience)
        stream->SetPatience(m_patience);
    if (m_flushing)
        stream->BeginFlush();
    if (m_detached)
        stream->Detach();
    // The front is the one used longest ago. A caller that still holds its pointer can finish with
    // it after it leaves the list.
    if (m_open.size() >= kOpenResources)
        m_open.erase(m_open.begin());
    m_open.push_back({url, std::move(stream)});
}

// Goes through StreamOf, unlike the live fetcher, so the stream stays open for later pieces of the
// same resource.
bool HlsStream::FetchWhole(const PieceSource& source, std::optional<Clock::time_point> deadline,
                           std::vector<std::uint8_t>* bytes, ReadStatus* status) {
    const std::shared_ptr<RangeStream> stream = StreamOf(source.url);
    *status = ReadStatus::Failed;
    if (!stream)
        return false;
    return ReadWhole(*stream, source, deadline, bytes, status);
}

bool HlsStream::ReadWhole(RangeStream& stream, const PieceSource& source,
                          std::optional<Clock::time_point> deadline,
                          std::vector<std::uint8_t>* bytes, ReadStatus* status) {
    *status = ReadStatus::Failed;
    const std::uint64_t end = source.range.length != 0 ? source.range.offset + source.range.length
                                                       : stream.Length().value_or(kMaxStreamLength);
    if (end - source.range.offset > kMaxEncryptedBytes) {
        Report("HLS: an encrypted segment larger than " + std::to_string(kMaxEncryptedBytes) +
                   " bytes",
               source.url);
        return false;
    }
    bytes->clear();
    for (std::uint64_t pos = source.range.offset; pos < end;) {
        const std::size_t at = bytes->size();
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, end - pos));
        // Room for one chunk is added, then trimmed to what was received, so the next chunk is
        // appended without a gap.
        bytes->resize(at + want);
        std::size_t got = 0;
        *status = stream.Read(pos, want, bytes->data() + at, &got, deadline);
        bytes->resize(at + got);
        if (*status != ReadStatus::Ok)
            return false;
        if (got < want)
            break;
        pos += got;
        if (bytes->size() > kMaxEncryptedBytes) {
            *status = ReadStatus::Failed;
            Report("HLS: an encrypted segment larger than " + std::to_string(kMaxEncryptedBytes) +
                       " bytes",
                   source.url);
            return false;
        }
    }
    *status = ReadStatus::Ok;
    return true;
}

// Returns the decrypted piece, from m_plain or by fetching it, with its MP4 patches already
// applied. Callers must test the pointer and look at the status only when it is null: a hit in
// m_plain does not set it to Ok.
std::shared_ptr<const std::vector<std::uint8_t>> HlsStream::PlainOf(
    std::size_t piece, const PieceSource& source, std::optional<Clock::time_point> deadline,
    ReadStatus* status) {
    *status = ReadStatus::Failed;
    std::vector<std::uint8_t> key;
    {
        std::lock_guard<std::mutex> lock(m_m);
        for (const auto& kept : m_plain)
            if (kept.first == piece)
                return kept.second;
    }
    // The key comes before the segment, so a key that cannot be had costs no segment download.
    if (!KeyOf(*source.key, &key))
        return nullptr;
    std::vector<std::uint8_t> cipher;
    if (!FetchWhole(source, deadline, &cipher, status)) {
        // Read passes this status on when it gets a null pointer, and Ok there would look like a
        // successful short read, which is the end of the stream.
        if (*status == ReadStatus::Ok)
            *status = ReadStatus::Failed;
        return nullptr;
    }
    *status = ReadStatus::Failed;
    auto plain = std::make_shared<std::vector<std::uint8_t>>();
    std::string problem;
    if (!m_cipher(key.data(), HlsSegmentIv(*source.key, source.sequence), cipher.data(),
                  cipher.size(), plain.get(), &problem)) {
        Report("HLS: " + problem, source.url);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_m);
    const bool init = m_layout->PieceAt(piece).kind == HlsStreamLayout::Piece::Kind::Init;
    // Patches are looked for in the head of the plaintext and written into the kept copy once, at
    // offset 0. Encrypted pieces therefore do not use m_patches.
    if (m_fmp4) {
        const std::vector<HlsBytePatch> patches = HlsMp4Patches(
            plain->data(), std::min(plain->size(), kHlsMp4HeadBytes), init, m_layout->Duration());
        HlsApplyPatches(patches, 0, plain->data(), plain->size());
    }
    // Two pieces are kept, and the one added first goes. Neighbouring small reads then do not
    // fetch and decrypt the same segment again; a reader still holding the dropped piece keeps its
    // bytes.
    if (m_plain.size() >= 2)
        m_plain.erase(m_plain.begin());
    m_plain.emplace_back(piece, plain);
    *status = ReadStatus::Ok;
    return plain;
}

// Keys are cached by URI, so segments that share one fetch it once. A failed fetch is not
// remembered, and the next call tries again.
bool HlsStream::KeyOf(const HlsKey& key, std::vector<std::uint8_t>* bytes) {
    {
        std::lock_guard<std::mutex> lock(m_m);
        const auto found = m_keys.find(key.uri);
        if (found != m_keys.end()) {
            *bytes = found->second;
            return true;
        }
    }
    std::string text;
    if (!Fetch(key.uri, &text))
        return false;
    // The cipher is given a bare pointer without a length, so a key of another size must not get
    // past this point.
    if (text.size() != kHlsAesBlock) {
        Report("HLS: an AES-128 key of " + std::to_string(text.size()) + " bytes, not 16", key.uri);
        return false;
    }
    bytes->assign(text.begin(), text.end());
    std::lock_guard<std::mutex> lock(m_m);
    m_keys[key.uri] = *bytes;
    return true;
}

// Reads the head of an unencrypted piece and stores the patches it needs. A piece without patches
// gets an empty list, which still marks it as searched; after a failed read the entry stays unset
// and the next read tries again.
ReadStatus HlsStream::FindPatches(std::size_t piece, const PieceSource& source, RangeStream& stream,
                                  std::optional<Clock::time_point> deadline) {
    std::size_t want = kHlsMp4HeadBytes;
    // Within a shared file the bytes after the range belong to something else and must not be
    // searched.
    if (source.range.length != 0)
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, source.range.length));
    std::vector<std::uint8_t> head(want);
    std::size_t got = 0;
    const ReadStatus status = stream.Read(source.range.offset, want, head.data(), &got, deadline);
    if (status != ReadStatus::Ok)
        return status;
    std::lock_guard<std::mutex> lock(m_m);
    const bool init = m_layout->PieceAt(piece).kind == HlsStreamLayout::Piece::Kind::Init;
    m_patches[piece] = HlsMp4Patches(head.data(), got, init, m_layout->Duration());
    return ReadStatus::Ok;
}

// Called with m_m held. Detached and flushing last until they are cleared, while a cancel hits
// only reads begun before it: one begun at epoch 3 ends when the epoch becomes 4, and the next
// starts at 4.
std::optional<ReadStatus> HlsStream::Interrupted(std::uint64_t epoch) const {
    if (m_detached)
        return ReadStatus::Detached;
    if (m_flushing)
        return ReadStatus::Flushing;
    if (m_epoch != epoch)
        return ReadStatus::Cancelled;
    return std::nullopt;
}

// Fills the buffer piece by piece. Ok with fewer bytes than asked means the end of the stream;
// with other results *copied still tells how much was delivered before.
ReadStatus HlsStream::Read(std::uint64_t offset, std::size_t size, std::uint8_t* out,
                           std::size_t* copied, std::optional<Clock::time_point> deadline) {
    if (m_live)
        return m_live->Read(offset, size, out, copied, deadline);
    *copied = 0;
    // Held for the whole read, while m_m is taken only for short steps, so a cancel, flush or
    // detach can get in while the read waits for data.
    std::unique_lock<std::mutex> turn(m_turn);
    std::uint64_t epoch = 0;
    {
        std::lock_guard<std::mutex> lock(m_m);
        if (!m_layout)
            return ReadStatus::Failed;
        epoch = m_epoch;
    }
    // Beyond the first segment of unknown size by more than a cache holds, or by more than a
    // run beyond the estimate: a look at the end of the length the splitter was given,
    // answered at once, as past the end of the stream.
    const std::uint64_t far = std::uint64_t{m_limits.blockSize} * m_limits.cacheBlocks;
    const std::uint64_t run = std::uint64_t{m_limits.blockSize} * m_limits.runBlocks;
    // A round may end without copying anything: once it has learned a piece's size it looks the
    // same position up again, as that may now lie in a later piece.
    while (*copied < size) {
        const std::uint64_t pos = offset + *copied;
        std::size_t piece = 0;
        std::uint64_t within = 0;
        bool sizeKnown = false;
        std::uint64_t pieceSize = 0;
        PieceSource source;
        {
            std::lock_guard<std::mutex> lock(m_m);
            if (auto status = Interrupted(epoch))
                return *status;
            HlsStreamLayout::Location location;
            const HlsStreamLayout::Lookup found = m_layout->Locate(pos, &location);
            // Past the end but within the length given: zeros, which no splitter takes for
            // more of its format, rather than a short read, which ends its look at the end
            // in an error. A read from the end itself finds the end.
            const bool zeros = found == HlsStreamLayout::Lookup::PastEnd && *copied == 0 &&
                               pos > m_layout->ExactBytes() && pos < m_estimate;
            // Suppose 1000 exact bytes and an estimate of 2000. A read of 200 at 900 gives 100
            // bytes and ends here, one at 1000 gives none, and one at 1500 gets zeros.
            if (found == HlsStreamLayout::Lookup::PastEnd && !zeros)
                return ReadStatus::Ok;
            piece = location.piece;
            // While the piece's size is unknown, the position is taken to lie inside it, counted
            // from its start. If the piece proves shorter, its size is set and the lookup is
            // repeated.
            within = found == HlsStreamLayout::Lookup::NeedSize ? pos - m_layout->PieceStart(piece)
                                                                : location.offset;
            const bool beyond =
                found == HlsStreamLayout::Lookup::NeedSize &&
                (within > far || (within > run && pos >= m_layout->EstimatedLength()));
            if (zeros || beyond) {
                std::memset(out + *copied, 0, size - *copied);
                *copied = size;
                return ReadStatus::Ok;
            }
            // Taken now, because the lock is released before the fetching below.
            sizeKnown = m_layout->PieceAt(piece).sizeKnown;
            pieceSize = m_layout->PieceAt(piece).size;
            source = SourceOf(piece);
        }
        if (source.key) {
            ReadStatus status = ReadStatus::Ok;
            const std::shared_ptr<const std::vector<std::uint8_t>> plain =
                PlainOf(piece, source, deadline, &status);
            if (!plain)
                return status;
            // The size of an encrypted piece is that of its plaintext, which padding makes differ
            // from the resource's length, so it is known only after decryption.
            if (!sizeKnown) {
                std::string problem;
                std::lock_guard<std::mutex> lock(m_m);
                if (!m_layout->SetPieceSize(piece, plain->size(), &problem)) {
                    Report("HLS: " + problem, source.url);
                    return ReadStatus::Failed;
                }
                continue;  // placed now: look again
            }
            // Without this test the subtraction below would wrap and the copy would read past the
            // plaintext.
            if (within >= plain->size()) {  // its size was learned otherwise
                Report("HLS: a decrypted segment is shorter than its place in the stream",
                       source.url);
                return ReadStatus::Failed;
            }
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(size - *copied, plain->size() - within));
            std::memcpy(out + *copied, plain->data() + within, n);
            *copied += n;
            continue;
        }
        const std::shared_ptr<RangeStream> stream = StreamOf(source.url);
        if (!stream)
            return ReadStatus::Failed;
        // Learned before reading where the length is known, so that the request below can be cut
        // at the end of the piece.
        if (!sizeKnown && source.range.length == 0 && stream->Length()) {
            if (!LearnSize(piece, source, *stream))
                return ReadStatus::Failed;
            continue;  // placed now: look again
        }
        bool patched = true;
        {
            std::lock_guard<std::mutex> lock(m_m);
            patched = !m_fmp4 || m_patches[piece].has_value();
        }
        // The patches must be known before bytes of the piece are handed out, since this very read
        // may cover a place to be changed.
        if (!patched) {
            const ReadStatus status = FindPatches(piece, source, *stream, deadline);
            if (status != ReadStatus::Ok)
                return status;
        }
        std::size_t want = size - *copied;
        // Stops at the end of this piece; the next round takes the rest from the following one.
        // With an unknown size the full amount is asked for, and a short read shows the end.
        if (sizeKnown)
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, pieceSize - within));
        std::size_t got = 0;
        const ReadStatus status =
            stream->Read(source.range.offset + within, want, out + *copied, &got, deadline);
        // Done before the status is looked at, because bytes that came with a failure are
        // delivered too. The position within the piece tells which patches fall into this buffer.
        if (m_fmp4) {
            std::lock_guard<std::mutex> lock(m_m);
            HlsApplyPatches(*m_patches[piece], within, out + *copied, got);
        }
        *copied += got;
        if (status != ReadStatus::Ok)
            return status;
        if (got == want)
            continue;
        // The resource ended before the bytes asked.
        std::string problem = "a segment ends before the bytes its playlist gives it";
        // Only a piece of unknown size can go on: 300 bytes got at 1000 within make it 1300 long,
        // and the rest of the request moves to the next piece. A known size has already fixed
        // where later pieces start, so falling short of it is an error.
        if (!sizeKnown) {
            std::lock_guard<std::mutex> lock(m_m);
            if (m_layout->SetPieceSize(piece, within + got, &problem))
                continue;
        }
        Report("HLS: " + problem, source.url);
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

// Empty until the layout knows the full length, which may happen only after reads have reached the
// later pieces.
std::optional<std::uint64_t> HlsStream::Length() const {
    if (m_live)
        return m_live->Length();
    std::lock_guard<std::mutex> lock(m_m);
    if (!m_layout || !m_layout->LengthKnown())
        return std::nullopt;
    return m_layout->ExactBytes();
}

// Set once at the end of Open and not refined as sizes are learned. Read relies on the same value
// to decide how far past the end it answers with zeros.
std::optional<std::uint64_t> HlsStream::LengthEstimate() const {
    if (m_live)
        return std::nullopt;  // as far as any stream goes
    std::lock_guard<std::mutex> lock(m_m);
    if (!m_layout)
        return std::nullopt;
    return m_estimate;
}

std::uint64_t HlsStream::Available() const {
    if (m_live)
        return m_live->Available();
    std::lock_guard<std::mutex> lock(m_m);
    return m_layout ? m_layout->ExactBytes() : 0;
}

// A live stream has no layout, so its duration is 0 here.
HlsTicks HlsStream::Duration() const {
    std::lock_guard<std::mutex> lock(m_m);
    return m_layout ? m_layout->Duration() : 0;
}

// Counts attempts, including playlists, keys and fetches refused after a stop, and does not go
// down when streams are closed.
std::size_t HlsStream::ResourcesOpened() const {
    std::lock_guard<std::mutex> lock(m_m);
    return m_opened;
}

void HlsStream::CancelReads() {
    // Called before m_m is taken, here and in the methods below, because the feed's fetcher takes
    // that mutex itself.
    if (m_live)
        m_live->CancelReads();
    std::lock_guard<std::mutex> lock(m_m);
    // The new epoch ends a read that is between two pieces, and the calls below end one that is
    // waiting inside a stream. Both are needed, as a read may be in either place.
    ++m_epoch;
    for (Resource& r : m_open)
        r.stream->CancelReads();
}

void HlsStream::SetPatience(std::optional<std::chrono::milliseconds> patience) {
    if (m_live)
        m_live->SetPatience(patience);
    std::lock_guard<std::mutex> lock(m_m);
    // Kept as well as passed on, so that Keep can give it to streams opened later.
    m_patience = patience;
    for (Resource& r : m_open)
        r.stream->SetPatience(patience);
}

void HlsStream::BeginFlush() {
    if (m_live)
        m_live->BeginFlush();
    std::lock_guard<std::mutex> lock(m_m);
    // Stays set until EndFlush, so reads that begin during the flush end as well, unlike after
    // CancelReads.
    m_flushing = true;
    for (Resource& r : m_open)
        r.stream->BeginFlush();
}

void HlsStream::EndFlush() {
    if (m_live)
        m_live->EndFlush();
    std::lock_guard<std::mutex> lock(m_m);
    m_flushing = false;
    for (Resource& r : m_open)
        r.stream->EndFlush();
}

void HlsStream::Detach() {
    if (m_live)
        m_live->Detach();
    std::lock_guard<std::mutex> lock(m_m);
    // Remembered so that Keep detaches a stream whose opening finishes later, and so that reads
    // between two pieces end too.
    m_detached = true;
    for (Resource& r : m_open)
        r.stream->Detach();
    // A resource opening now ends too.
    for (const std::shared_ptr<RangeStream>& stream : m_fetching)
        stream->Detach();
}

void HlsStream::Attach() {
    if (m_live)
        m_live->Attach();
    std::lock_guard<std::mutex> lock(m_m);
    m_detached = false;
    for (Resource& r : m_open)
        r.stream->Attach();
}

// Sums over the streams now in m_open. Those for playlists and keys, those already dropped from
// the list and those of a live feed are not included.
RangeStream::Stats HlsStream::GetStats() const {
    std::lock_guard<std::mutex> lock(m_m);
    RangeStream::Stats total;
    for (const Resource& r : m_open) {
        const RangeStream::Stats s = r.stream->GetStats();
        total.transfersStarted += s.transfersStarted;
        total.reconnects += s.reconnects;
        total.mostTransfers = std::max(total.mostTransfers, s.mostTransfers);
        total.bytesDelivered += s.bytesDelivered;
        total.cacheBytes += s.cacheBytes;
        // A sum of separate peaks, which need not have come at the same moment, so it is an upper
        // bound for the total.
        total.mostCacheBytes += s.mostCacheBytes;
        total.readsWaiting += s.readsWaiting;
        total.longestWait = std::max(total.longestWait, s.longestWait);
    }
    return total;
}
