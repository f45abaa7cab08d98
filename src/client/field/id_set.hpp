#pragma once

// The field's sets of server ids: seen keys and ids, waiting triggers.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace ostwend::client {

/// A set of 64-bit ids kept sorted in one vector, so that refilling it every page allocates nothing once warm.
class IdSet {
public:
    void clear() { ids_.clear(); }
    bool contains(std::uint64_t id) const { return std::binary_search(ids_.begin(), ids_.end(), id); }
    void insert(std::uint64_t id) {
        const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (at == ids_.end() || *at != id) ids_.insert(at, id);
    }
    bool erase(std::uint64_t id) {
        const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (at == ids_.end() || *at != id) return false;
        ids_.erase(at);
        return true;
    }
    /// Keeps only the ids the other set holds.
    void keep_only(const IdSet& other) { std::erase_if(ids_, [&](std::uint64_t id) { return !other.contains(id); }); }
    void insert_all(std::span<const std::uint64_t> ids) {
        for (const std::uint64_t id : ids) insert(id);
    }
    bool empty() const { return ids_.empty(); }
    std::size_t size() const { return ids_.size(); }

private:
    std::vector<std::uint64_t> ids_;
};

}  // namespace ostwend::client
