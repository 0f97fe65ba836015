/*
 * Tests the minimal perfect hash. find_perfect_hash gives each of n distinct keys its own slot in
 * 0..n-1, and perfect_hash_slot recomputes that slot from the hash key and the displacement pairs.
 * PerfectHashTable::find returns an entry only when the entry stored in the key's slot has exactly
 * that key. Duplicate keys are refused, and an empty displacement list makes every lookup fail.
 */
#include "assets/perfect_hash.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kestrova::assets;

// An entry that carries only the key that find compares.
struct Named {
    std::string_view key;
};

TEST(PerfectHash, EveryKeyGetsItsOwnSlotAndNoSlotStaysEmpty)
{
    for (std::size_t count : { 1u, 2u, 3u, 17u, 250u }) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < count; ++i)
            keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
        auto const layout = find_perfect_hash(keys, 0xd6a93334aeb97f8dULL);
        ASSERT_TRUE(layout) << count << " keys";

        std::set<std::size_t> slots;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto const slot
                = perfect_hash_slot(keys[i], layout->hash_key, layout->displacements, keys.size());
            ASSERT_TRUE(slot);
            EXPECT_EQ(*slot, layout->slot_of_key[i]);
            slots.insert(*slot);
        }
        // A set as large as the key list whose largest member is n - 1 means the slots are exactly
        // 0..n-1, none shared and none empty.
        EXPECT_EQ(slots.size(), keys.size());
        EXPECT_EQ(*slots.rbegin(), keys.size() - 1);
    }
}

TEST(PerfectHash, RefusesDuplicateKeys)
{
    std::vector<std::string> const keys { "/index.html", "/a.js", "/index.html" };
    EXPECT_FALSE(find_perfect_hash(keys, 1));
}

TEST(PerfectHash, EmptyKeyListHasNoDisplacementPair)
{
    // An empty key list is still a valid layout, one with no displacement pairs.
    auto const layout = find_perfect_hash({}, 1);
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->displacements.empty());
}

TEST(PerfectHash, FindComparesOnlyTheEntryInTheKeysSlot)
{
    std::vector<std::string> const keys { "/index.html", "/assets/a.js", "/assets/b.css" };
    auto const layout = find_perfect_hash(keys, 42);
    ASSERT_TRUE(layout);
    std::vector<Named> entries(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        entries[layout->slot_of_key[i]].key = keys[i];
    PerfectHashTable<Named> const table { layout->hash_key, layout->displacements, entries };

    for (auto const& key : keys) {
        ASSERT_NE(table.find(key), nullptr) << key;
        EXPECT_EQ(table.find(key)->key, key);
    }
    // Whatever slot these keys reach, the entry stored there has a different key, so find must
    // return null.
    for (auto key : { "index.html", "/INDEX.HTML", "/index.html/", "/dashboard", "", "/" })
        EXPECT_EQ(table.find(key), nullptr) << key;
}

TEST(PerfectHash, TableWithoutDisplacementPairsFindsNothing)
{
    // Even with an entry present: without a pair there is no bucket to hash into.
    Named const entries[] = { { "/index.html" } };
    PerfectHashTable<Named> const table { 0xb33780d1db3dcb27ULL, {}, entries };
    EXPECT_EQ(table.find("/index.html"), nullptr);
    EXPECT_FALSE(perfect_hash_slot("/index.html", 0, {}, 1));
}

} // namespace
