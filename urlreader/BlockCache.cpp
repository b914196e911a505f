/*
 * Keeps blocks in a recency list with a map from block number to list node, and the two must
 * change together. Lookups and inserts move a block to the front, and eviction takes from the
 * back. Buffers given up go to a small spare pool that TakeBuffer draws on, so storage passes from
 * old blocks to new ones.
 */
#include "urlreader/BlockCache.h"

#include <utility>

namespace {
// Spare buffers beyond a few would only hold memory that the cache no longer uses.
constexpr std::size_t kMaxSpare = 4;
}  // namespace

BlockCache::BlockCache(std::size_t blockSize, std::size_t capacityBlocks)
    : m_blockSize(blockSize), m_capacity(capacityBlocks ? capacityBlocks : 1) {}

std::size_t BlockCache::BytesHeld() const {
    std::size_t total = 0;
    for (const Entry& e : m_order)
        total += e.bytes.capacity();
    for (const Bytes& b : m_spare)
        total += b.capacity();
    return total;
}

const BlockCache::Bytes* BlockCache::Find(std::uint64_t index) {
    const auto it = m_index.find(index);
    if (it == m_index.end())
        return nullptr;
    // splice relinks the node without copying it, so the iterators in m_index stay valid. The
    // returned pointer is good only until the block is evicted or cleared.
    m_order.splice(m_order.begin(), m_order, it->second);
    return &it->second->bytes;
}

void BlockCache::Insert(std::uint64_t index, Bytes&& bytes) {
    const auto it = m_index.find(index);
    if (it != m_index.end()) {
        // After the swap, bytes holds the older copy, whose storage goes to the spares.
        it->second->bytes.swap(bytes);
        m_order.splice(m_order.begin(), m_order, it->second);
        bytes.clear();
        if (m_spare.size() < kMaxSpare)
            m_spare.push_back(std::move(bytes));
        return;
    }
    m_order.push_front(Entry{index, std::move(bytes)});
    m_index.emplace(index, m_order.begin());
    // The new block is at the front and the capacity is at least 1, so it is not the one evicted.
    while (m_index.size() > m_capacity) {
        Entry& oldest = m_order.back();
        m_index.erase(oldest.index);
        oldest.bytes.clear();
        if (m_spare.size() < kMaxSpare)
            m_spare.push_back(std::move(oldest.bytes));
        m_order.pop_back();
    }
}

BlockCache::Bytes BlockCache::TakeBuffer() {
    Bytes b;
    if (!m_spare.empty()) {
        b = std::move(m_spare.back());
        m_spare.pop_back();
    }
    b.clear();
    b.reserve(m_blockSize);
    return b;
}

void BlockCache::Clear() {
    m_index.clear();
    m_order.clear();
    m_spare.clear();
}
