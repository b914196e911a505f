/*
 * Keeps unpinned blocks in a recency list, with a map of iterators into it, and pinned ones in a
 * map of their own. Find and Insert choose between the two by the pin limit, so PinBelow moves the
 * blocks already held. Buffers go round: TakeBuffer hands one out, Insert takes it back filled,
 * and replaced or evicted ones wait as spares.
 */
#include "urlreader/BlockCache.h"

#include <utility>

namespace {
// Spare buffers beyond a few would only hold memory that the cache no longer uses.
constexpr std::size_t kMaxSpare = 4;
}  // namespace

BlockCache::BlockCache(std::size_t blockSize, std::size_t capacityBlocks)
    : m_blockSize(blockSize), m_capacity(capacityBlocks ? capacityBlocks : 1) {}

void BlockCache::Held(std::size_t added, std::size_t removed) {
    m_held = m_held + added - removed;
    if (m_held > m_most)
        m_most = m_held;
}

void BlockCache::Spare(Bytes&& bytes) {
    bytes.clear();
    if (bytes.capacity() == 0)
        return;
    if (m_spare.size() < kMaxSpare) {
        m_spare.push_back(std::move(bytes));
        return;
    }
    // Subtracted before the swap, after which capacity() would read 0; clear() alone would not
    // have given the memory back.
    Held(0, bytes.capacity());
    Bytes().swap(bytes);
}

void BlockCache::PinBelow(std::uint64_t index) {
    m_pinBelow = index;
    for (auto it = m_order.begin(); it != m_order.end();) {
        if (it->index < index) {
            m_index.erase(it->index);
            m_pinned[it->index] = std::move(it->bytes);
            it = m_order.erase(it);
        } else {
            ++it;
        }
    }
}

const BlockCache::Bytes* BlockCache::Find(std::uint64_t index) {
    if (Pinned(index)) {
        const auto pinned = m_pinned.find(index);
        return pinned == m_pinned.end() ? nullptr : &pinned->second;
    }
    const auto it = m_index.find(index);
    if (it == m_index.end())
        return nullptr;
    // splice relinks the node without copying the block, so the iterator kept in m_index stays
    // valid.
    m_order.splice(m_order.begin(), m_order, it->second);
    return &it->second->bytes;
}

void BlockCache::Insert(std::uint64_t index, Bytes&& bytes) {
    // Counted by capacity, as an emptied spare still holds its memory.
    Held(bytes.capacity(), 0);
    if (Pinned(index)) {
        Bytes& slot = m_pinned[index];
        slot.swap(bytes);
        Spare(std::move(bytes));
        return;
    }
    const auto it = m_index.find(index);
    if (it != m_index.end()) {
        it->second->bytes.swap(bytes);
        m_order.splice(m_order.begin(), m_order, it->second);
        Spare(std::move(bytes));
        return;
    }
    m_order.push_front(Entry{index, std::move(bytes)});
    m_index.emplace(index, m_order.begin());
    while (m_index.size() > m_capacity) {
        Entry& oldest = m_order.back();
        // oldest refers into the node that pop_back destroys, so its index entry and bytes are
        // dealt with first.
        m_index.erase(oldest.index);
        Spare(std::move(oldest.bytes));
        m_order.pop_back();
    }
}

BlockCache::Bytes BlockCache::TakeBuffer() {
    Bytes b;
    if (!m_spare.empty()) {
        b = std::move(m_spare.back());
        m_spare.pop_back();
        // Out of the count while the caller has it; Insert adds it again.
        Held(0, b.capacity());
    }
    b.clear();
    b.reserve(m_blockSize);
    return b;
}

void BlockCache::Clear() {
    m_index.clear();
    m_order.clear();
    m_pinned.clear();
    m_spare.clear();
    m_held = 0;
}
