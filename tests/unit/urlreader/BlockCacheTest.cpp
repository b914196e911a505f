/*
 * Checks a least-recently-used cache of fixed-size blocks: what it evicts, how it replaces and
 * pins blocks, and how much memory it holds. Blocks carry a fill byte, so a test can tell whose
 * contents it gets back. Their buffers come from the cache itself, which keeps a few spare ones.
 */
#include "urlreader/BlockCache.h"

#include <gtest/gtest.h>

namespace {

BlockCache::Bytes Block(BlockCache& cache, std::uint8_t fill) {
    // The buffer may have served an earlier block, so assign sets both its size and all its bytes.
    BlockCache::Bytes b = cache.TakeBuffer();
    b.assign(cache.BlockSize(), fill);
    return b;
}

TEST(BlockCache, KeepsTheMostRecentlyUsedBlocksWithinItsCapacity) {
    BlockCache cache(16, 3);
    for (std::uint8_t i = 0; i < 3; ++i)
        cache.Insert(i, Block(cache, i));
    ASSERT_NE(cache.Find(0), nullptr);  // 0 is now the most recent; 1 the least
    cache.Insert(3, Block(cache, 3));
    EXPECT_EQ(cache.Count(), 3u);
    EXPECT_EQ(cache.Find(1), nullptr);
    for (std::uint8_t i : {0, 2, 3}) {
        const BlockCache::Bytes* b = cache.Find(i);
        ASSERT_NE(b, nullptr) << int(i);
        EXPECT_EQ(b->size(), 16u);
        EXPECT_EQ((*b)[0], i);
    }
}

TEST(BlockCache, ReplacingABlockKeepsOneCopyAndTheNewBytes) {
    BlockCache cache(8, 2);
    cache.Insert(5, Block(cache, 1));
    cache.Insert(5, Block(cache, 2));
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ((*cache.Find(5))[7], 2);
}

TEST(BlockCache, AnEndlessStreamOfBlocksHoldsBoundedMemory) {
    BlockCache cache(1024, 8);
    std::size_t most = 0;
    for (std::uint64_t i = 0; i < 10000; ++i) {
        cache.Insert(i, Block(cache, static_cast<std::uint8_t>(i)));
        most = std::max(most, cache.BytesHeld());
    }
    // The blocks plus the few spare buffers kept for reuse.
    EXPECT_LE(most, (8u + 4u) * 1024u);
    EXPECT_EQ(cache.Count(), 8u);
    // Clearing has to give up the spare buffers too, or BytesHeld wouldn't fall to 0.
    cache.Clear();
    EXPECT_EQ(cache.BytesHeld(), 0u);
    EXPECT_FALSE(cache.Contains(9999));
}

TEST(BlockCache, PinnedBlocksStayOutsideTheCapacityAndItsCount) {
    BlockCache cache(1024, 4);
    cache.Insert(0, Block(cache, 100));
    cache.Insert(1, Block(cache, 101));
    cache.PinBelow(2);  // those held already become pinned
    std::size_t most = 0;
    for (std::uint64_t i = 2; i < 1000; ++i) {
        cache.Insert(i, Block(cache, static_cast<std::uint8_t>(i)));
        most = std::max(most, cache.BytesHeld());
    }
    ASSERT_NE(cache.Find(0), nullptr);
    ASSERT_NE(cache.Find(1), nullptr);
    EXPECT_EQ((*cache.Find(0))[0], 100);
    EXPECT_EQ((*cache.Find(1))[0], 101);
    // Blocks 0 and 1 are pinned, and the capacity of 4 holds 996 to 999, so 994 is gone.
    EXPECT_EQ(cache.Count(), 2u + 4u);
    EXPECT_TRUE(cache.Contains(999));
    EXPECT_FALSE(cache.Contains(994));
    EXPECT_EQ(most, cache.MostBytesHeld());
    // Two pinned blocks, four within the capacity and up to four spare buffers.
    EXPECT_LE(most, (2u + 4u + 4u) * 1024u);
    // A pinned block replaced keeps one copy.
    cache.Insert(1, Block(cache, 7));
    EXPECT_EQ((*cache.Find(1))[0], 7);
    EXPECT_EQ(cache.Count(), 6u);
}

}  // namespace
