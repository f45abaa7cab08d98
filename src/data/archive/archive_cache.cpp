/*
 * Serves decoded members by ordinal, loading each at most once at a time however many threads ask.
 * A fetch looks under the lock for resident bytes, then for bytes some caller still holds, then
 * for a load in progress. Failing those it registers a new slot, loads outside the lock, and takes
 * the lock again to publish the result. Resident entries own their bytes within a budget, and the
 * least recently used go first.
 */
#include "data/archive/archive_cache.hpp"

#include <new>

namespace ostwend::data {

namespace {

AssetError poisoned_error() { return AssetError::format("Lathrim archive: decoded cache lock was poisoned"); }

}  // namespace

// Map updates are the only things under the lock that can fail (by running out of memory); such a failure
// leaves the maps in doubt, so it breaks the lock for good, as a crash while holding it would.
std::expected<DecodedBytes, AssetError> DecodedCache::fetch(std::uint64_t ordinal, const Load& load) {
    std::shared_ptr<LoadSlot> slot;
    {
        std::lock_guard lock(mutex_);
        if (poisoned_) return std::unexpected(poisoned_error());
        try {
            const std::uint64_t now = ++tick_;
            if (const auto found = resident_.find(ordinal); found != resident_.end()) {
                found->second.stamp = now;
                ++counters_.hits;
                return found->second.bytes;
            }
            if (const auto found = retained_.find(ordinal); found != retained_.end()) {
                // Bytes evicted from the resident map may still be alive in a caller's hands; they
                // are taken back without a new load.
                if (DecodedBytes alive = found->second.lock()) {
                    ++counters_.hits;
                    keep_resident(ordinal, alive);
                    return alive;
                }
            }
            if (const auto found = loading_.find(ordinal); found != loading_.end()) {
                slot = found->second;
                ++counters_.hits;
            } else {
                slot = std::make_shared<LoadSlot>();
                loading_.emplace(ordinal, slot);
                ++counters_.loads;
            }
        } catch (const std::bad_alloc&) {
            poisoned_ = true;
            return std::unexpected(poisoned_error());
        }
    }

    // Runs without the mutex, so fetches of other ordinals go on meanwhile. Callers sharing the
    // slot wait here and then see the same bytes or failure. The load must not fetch its own
    // ordinal, as it would wait on itself.
    std::call_once(slot->once, [&] {
        try {
            auto loaded = load();
            if (loaded)
                slot->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*loaded));
            else
                slot->failure = loaded.error().text();
        } catch (const std::bad_alloc&) {
            slot->failure = "out of memory";
        }
    });

    {
        std::lock_guard lock(mutex_);
        if (poisoned_) return std::unexpected(poisoned_error());
        try {
            // The first sharer back removes the slot and publishes. The pointer comparison keeps a
            // late one from removing the slot of a newer load. Failed slots are removed too, so
            // the next fetch tries again.
            if (const auto found = loading_.find(ordinal); found != loading_.end() && found->second == slot) {
                loading_.erase(found);
                if (slot->bytes) keep_resident(ordinal, slot->bytes);
            }
        } catch (const std::bad_alloc&) {
            poisoned_ = true;
            return std::unexpected(poisoned_error());
        }
    }
    if (!slot->bytes) return std::unexpected(AssetError::format(slot->failure));
    return slot->bytes;
}

// Call with the mutex held. Sizes are capacities, not lengths, in both the additions and the
// subtractions, so the total stays balanced.
void DecodedCache::keep_resident(std::uint64_t ordinal, const DecodedBytes& bytes) {
    retained_[ordinal] = bytes;
    if (const auto already = resident_.find(ordinal); already != resident_.end()) {
        resident_bytes_ -= already->second.bytes->capacity();
        resident_.erase(already);
    }
    const std::uint64_t size = bytes->capacity();
    // Bytes larger than the whole budget evict nothing and stay reachable only through the weak
    // entry.
    if (size > budget_) return;
    // With a budget of 64 MiB and 40 and 20 resident, adding 10 makes 70, so the entry with the
    // lowest stamp goes.
    while (resident_bytes_ + size > budget_ && !resident_.empty()) {
        auto oldest = resident_.begin();
        for (auto it = resident_.begin(); it != resident_.end(); ++it)
            if (it->second.stamp < oldest->second.stamp) oldest = it;
        resident_bytes_ -= oldest->second.bytes->capacity();
        resident_.erase(oldest);
    }
    resident_bytes_ += size;
    resident_[ordinal] = Resident{bytes, tick_};
    counters_.resident_bytes = resident_bytes_;
}

// The copy is made before locking, so a large one does not hold up other threads.
std::expected<std::vector<std::uint8_t>, AssetError> DecodedCache::copy(const DecodedBytes& bytes) {
    std::vector<std::uint8_t> out(bytes->begin(), bytes->end());
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(poisoned_error());
    counters_.served_bytes += out.size();
    return out;
}

std::expected<CacheCounters, AssetError> DecodedCache::counters() const {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::unexpected(poisoned_error());
    CacheCounters out = counters_;
    // The running total replaces the stored figure, which is refreshed only when an entry is
    // added.
    out.resident_bytes = resident_bytes_;
    return out;
}

}  // namespace ostwend::data
