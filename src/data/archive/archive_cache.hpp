#pragma once

// The decoded-member cache of one archive: shared read-only decoded bytes, kept while they fit a resident
// budget, found again while a caller still holds them, and loaded at most once at a time.

#include "data/core/asset_error.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostwend::data {

/// Immutable decoded bytes, shared by the cache and its callers.
using DecodedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

inline constexpr std::uint64_t DECODED_CACHE_BUDGET = 64ull << 20;

struct CacheCounters {
    std::uint64_t loads = 0;         // loads started
    std::uint64_t hits = 0;          // requests answered from resident or retained bytes or a load under way
    std::uint64_t served_bytes = 0;  // bytes copied out
    std::uint64_t resident_bytes = 0;
    friend bool operator==(const CacheCounters&, const CacheCounters&) = default;
};

class DecodedCache {
public:
    using Load = std::function<std::expected<std::vector<std::uint8_t>, AssetError>()>;

    explicit DecodedCache(std::uint64_t resident_budget = DECODED_CACHE_BUDGET) : budget_(resident_budget) {}
    DecodedCache(const DecodedCache&) = delete;
    DecodedCache& operator=(const DecodedCache&) = delete;

    /// The member's decoded bytes: cached ones, or those of one run of `load` shared by every thread asking
    /// meanwhile. A failed load gives every waiter a Format error holding its display text, and is tried
    /// again on the next request. "Lathrim archive: decoded cache lock was poisoned" once the lock broke.
    std::expected<DecodedBytes, AssetError> fetch(std::uint64_t ordinal, const Load& load);
    /// An owned copy of bytes, counted as served.
    std::expected<std::vector<std::uint8_t>, AssetError> copy(const DecodedBytes& bytes);
    std::expected<CacheCounters, AssetError> counters() const;

private:
    struct LoadSlot {
        std::once_flag once;
        DecodedBytes bytes;   // written once under `once`
        std::string failure;  // the failed load's display text
    };
    struct Resident {
        DecodedBytes bytes;
        std::uint64_t stamp = 0;
    };

    void keep_resident(std::uint64_t ordinal, const DecodedBytes& bytes);  // with mutex_ held

    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, Resident> resident_;                                  // guarded by mutex_
    std::unordered_map<std::uint64_t, std::weak_ptr<const std::vector<std::uint8_t>>> retained_;  // guarded by mutex_
    std::unordered_map<std::uint64_t, std::shared_ptr<LoadSlot>> loading_;                  // guarded by mutex_
    std::uint64_t tick_ = 0;            // guarded by mutex_
    std::uint64_t resident_bytes_ = 0;  // guarded by mutex_
    CacheCounters counters_;            // guarded by mutex_
    bool poisoned_ = false;             // guarded by mutex_
    const std::uint64_t budget_;
};

}  // namespace ostwend::data
