// The URL reader's memory: fixed-size blocks of the remote stream, indexed by block number,
// at most a fixed count of them; the least recently used block goes first. The stream's
// first blocks can be pinned: they are kept apart, never evicted and not counted against the
// capacity, for a splitter that comes back to the start of a stream that cannot be read again.
// Evicted buffers are kept for reuse, so a long sequential read does not allocate once the
// cache is full. Not thread-safe: RangeStream holds its lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class BlockCache {
public:
    using Bytes = std::vector<std::uint8_t>;

    BlockCache(std::size_t blockSize, std::size_t capacityBlocks);

    std::size_t BlockSize() const { return m_blockSize; }
    std::size_t Capacity() const { return m_capacity; }
    // Blocks held, pinned ones included.
    std::size_t Count() const { return m_index.size() + m_pinned.size(); }
    // Bytes held by cached blocks and spare buffers together: the cache's whole footprint,
    // now and at its largest so far.
    std::size_t BytesHeld() const { return m_held; }
    std::size_t MostBytesHeld() const { return m_most; }

    // Blocks below index are pinned from now on (those already held among them too).
    void PinBelow(std::uint64_t index);
    bool Pinned(std::uint64_t index) const { return index < m_pinBelow; }

    // The block's bytes (a full block, or the stream's shorter last one), or null. A hit makes
    // the block the most recently used.
    const Bytes* Find(std::uint64_t index);
    bool Contains(std::uint64_t index) const {
        return m_index.count(index) != 0 || m_pinned.count(index) != 0;
    }
    // Stores a block, replacing any older copy, and evicts the least recently used blocks
    // beyond the capacity.
    void Insert(std::uint64_t index, Bytes&& bytes);
    // An empty buffer with room for a block: an evicted one when there is one.
    Bytes TakeBuffer();
    void Clear();

private:
    struct Entry {
        std::uint64_t index;
        Bytes bytes;
    };
    using Order = std::list<Entry>;  // most recently used first

    void Held(std::size_t added, std::size_t removed);
    void Spare(Bytes&& bytes);

    const std::size_t m_blockSize;
    const std::size_t m_capacity;
    std::uint64_t m_pinBelow = 0;
    Order m_order;
    std::unordered_map<std::uint64_t, Order::iterator> m_index;
    std::unordered_map<std::uint64_t, Bytes> m_pinned;
    std::vector<Bytes> m_spare;
    std::size_t m_held = 0;
    std::size_t m_most = 0;
};
