#pragma once

// The hash-and-displace construction shared by the asset table and its build step: a key's bucket
// picks a displacement pair, and the pair moves the key to its own slot.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::assets {

struct Displacement {
    std::uint32_t d1 { 0 };
    std::uint32_t d2 { 0 };
    bool operator==(Displacement const&) const = default;
};

// The slot a key lands on, or nothing when there is no displacement pair or no slot.
std::optional<std::size_t> perfect_hash_slot(std::string_view key, std::uint64_t hash_key,
    std::span<Displacement const> displacements, std::size_t slot_count);

// A table over fixed entries; each entry type has a `key` text. Lookups compare a single entry.
template<typename Entry> struct PerfectHashTable {
    std::uint64_t hash_key { 0 };
    std::span<Displacement const> displacements;
    std::span<Entry const> entries;

    Entry const* find(std::string_view key) const
    {
        auto slot = perfect_hash_slot(key, hash_key, displacements, entries.size());
        if (!slot)
            return nullptr;
        Entry const& entry = entries[*slot];
        return entry.key == key ? &entry : nullptr;
    }
};

struct PerfectHashLayout {
    std::uint64_t hash_key { 0 };
    std::vector<Displacement> displacements;
    // slot_of_key[i] is the slot of keys[i]; together they fill every slot once.
    std::vector<std::size_t> slot_of_key;
};

// Searches a hash key, starting at `first_hash_key`, and displacements that give every key its own
// slot. Nothing when the keys are not distinct or no layout was found within the search limits.
std::optional<PerfectHashLayout> find_perfect_hash(
    std::span<std::string const> keys, std::uint64_t first_hash_key);

} // namespace kestrova::assets
