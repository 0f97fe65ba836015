/*
 * Builds and queries a minimal perfect hash over distinct key texts. Each key is hashed with
 * SipHash-1-3 under the keys (0, hash_key) into three 32-bit parts: g picks one of about keys/4
 * buckets, and f1 and f2 combine with that bucket's displacement pair to give the slot. The
 * builder places the largest buckets first, searching for a pair that lands every member on a free
 * slot. When a bucket cannot be placed, it retries with the next hash key from splitmix64. A
 * lookup needs the same hash key and displacements, and one slot per key.
 */
#include "assets/perfect_hash.h"

#include "assets/siphash.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace kestrova::assets {

namespace {

struct KeyHash {
    std::uint32_t g;
    std::uint32_t f1;
    std::uint32_t f2;
};

// g takes the high 32 bits of the first output word, f1 its low 32 bits and f2 the low 32 bits of
// the second word.
KeyHash hash_key_text(std::string_view key, std::uint64_t hash_key)
{
    auto const hash = siphash13_128(key, 0, hash_key);
    return {
        static_cast<std::uint32_t>(hash.first >> 32),
        static_cast<std::uint32_t>(hash.first),
        static_cast<std::uint32_t>(hash.second),
    };
}

std::size_t slot_for(KeyHash const& hash, Displacement displacement, std::size_t slot_count)
{
    // The sum wraps in 32 bits before the modulo, so builder and lookup agree. Example: f1 5, f2
    // 7, d1 2, d2 3 and 10 slots give 3 + 10 + 7 = 20, which is slot 0.
    std::uint32_t const mixed = displacement.d2 + hash.f1 * displacement.d1 + hash.f2;
    return mixed % slot_count;
}

std::uint64_t next_candidate(std::uint64_t state)
{
    // splitmix64: a fixed sequence, so the same page always gives the same table.
    std::uint64_t z = state + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Exceeding these limits makes find_perfect_hash return nothing.
constexpr int MAX_HASH_KEYS = 1000;
constexpr std::uint32_t MAX_D1 = 1024;
// Average keys per bucket; small buckets keep the displacement search short.
constexpr std::size_t KEYS_PER_BUCKET = 4;

std::optional<PerfectHashLayout> try_hash_key(std::span<std::string const> keys, std::uint64_t hash_key)
{
    std::size_t const slot_count = keys.size();
    // Rounded up: 10 keys give (10 + 3) / 4 = 3 buckets, and perfect_hash_slot recovers that count
    // from displacements.size().
    std::size_t const bucket_count = (slot_count + KEYS_PER_BUCKET - 1) / KEYS_PER_BUCKET;

    std::vector<KeyHash> hashes;
    hashes.reserve(keys.size());
    for (auto const& key : keys)
        hashes.push_back(hash_key_text(key, hash_key));

    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < keys.size(); ++i)
        buckets[hashes[i].g % bucket_count].push_back(i);

    std::vector<std::size_t> bucket_order(bucket_count);
    std::iota(bucket_order.begin(), bucket_order.end(), 0);
    // Largest buckets go first while most slots are still free; the stable sort keeps equal-sized
    // buckets in index order, so the result is reproducible.
    std::stable_sort(bucket_order.begin(), bucket_order.end(),
        [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    PerfectHashLayout layout;
    layout.hash_key = hash_key;
    layout.displacements.resize(bucket_count);
    layout.slot_of_key.resize(keys.size());
    std::vector<bool> taken(slot_count, false);
    std::vector<std::size_t> slots;

    for (auto bucket_index : bucket_order) {
        auto const& members = buckets[bucket_index];
        if (members.empty())
            continue;
        bool placed = false;
        for (std::uint32_t d1 = 0; d1 < MAX_D1 && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < slot_count && !placed; ++d2) {
                Displacement const candidate { d1, d2 };
                slots.clear();
                for (auto member : members) {
                    auto slot = slot_for(hashes[member], candidate, slot_count);
                    // A clash with an earlier bucket's slot or with a sibling in this bucket stops
                    // early, leaving slots shorter than members, so the pair is rejected below.
                    if (taken[slot] || std::ranges::find(slots, slot) != slots.end())
                        break;
                    slots.push_back(slot);
                }
                if (slots.size() != members.size())
                    continue;
                // slots[i] belongs to members[i] because both were filled in the same order.
                for (std::size_t i = 0; i < members.size(); ++i) {
                    taken[slots[i]] = true;
                    layout.slot_of_key[members[i]] = slots[i];
                }
                layout.displacements[bucket_index] = candidate;
                placed = true;
            }
        }
        // One bucket without a pair discards the whole hash key.
        if (!placed)
            return std::nullopt;
    }
    return layout;
}

} // namespace

std::optional<std::size_t> perfect_hash_slot(std::string_view key, std::uint64_t hash_key,
    std::span<Displacement const> displacements, std::size_t slot_count)
{
    // Guards the two modulos against division by zero; an empty layout therefore finds nothing.
    if (displacements.empty() || slot_count == 0)
        return std::nullopt;
    auto const hash = hash_key_text(key, hash_key);
    auto const displacement = displacements[hash.g % displacements.size()];
    return slot_for(hash, displacement, slot_count);
}

std::optional<PerfectHashLayout> find_perfect_hash(
    std::span<std::string const> keys, std::uint64_t first_hash_key)
{
    // Checked before the empty case: two equal texts would always share a slot, and no hash key
    // could separate them.
    if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size())
        return std::nullopt;
    if (keys.empty())
        return PerfectHashLayout { first_hash_key, {}, {} };

    std::uint64_t hash_key = first_hash_key;
    for (int attempt = 0; attempt < MAX_HASH_KEYS; ++attempt) {
        if (auto layout = try_hash_key(keys, hash_key))
            return layout;
        hash_key = next_candidate(hash_key);
    }
    return std::nullopt;
}

} // namespace kestrova::assets
