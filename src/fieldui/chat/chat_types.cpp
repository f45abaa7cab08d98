/*
 * Adds, drops and compares chat lines while keeping two lists in step, the pool that holds the
 * lines and the order that holds their slot numbers; freed slots are used again before the pool
 * grows.
 */
#include "fieldui/chat/chat_types.hpp"

#include <algorithm>

namespace ostwend::fieldui {

void ChatLines::push_back(ChatLine line) {
    if (free_.empty()) {
        order_.push_back(static_cast<std::uint32_t>(pool_.size()));
        pool_.push_back(std::move(line));
        return;
    }
    const std::uint32_t slot = free_.back();
    free_.pop_back();
    pool_[slot] = std::move(line);
    order_.push_back(slot);
}

void ChatLines::erase_at(std::size_t i) {
    const std::uint32_t slot = order_[i];
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(i));
    // The texts go with the line; the slot waits for the next one.
    pool_[slot] = ChatLine{};
    free_.push_back(slot);
}

void ChatLines::clear() {
    pool_.clear();
    free_.clear();
    order_.clear();
}

// Compares in display order, so two logs holding equal lines match even when their slots differ.
bool operator==(const ChatLines& a, const ChatLines& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace ostwend::fieldui
