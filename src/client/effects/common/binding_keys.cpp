#include "client/effects/common/binding_keys.hpp"

#include "platform/logging.hpp"

#include <algorithm>

namespace ostwend::client {

bool add_binding_key(BindingKeyTable& table, const BindingKey& key) {
    const auto slot = std::ranges::find_if(table.entries, [](const BindingKey& entry) { return entry.empty(); });
    if (slot == table.entries.end()) {
        // A dropped key lets a later block on the same target bind a second animation; say so.
        static const platform::Logger binding_keys_log{"ostwend::client::binding_keys"};
        binding_keys_log.warn("binding key table full: key (tag {}, value {}) dropped", key.tag, key.value);
        return false;
    }
    *slot = key;
    return true;
}

void remove_binding_key(BindingKeyTable& table, const BindingKey& key) {
    if (key.empty()) return;
    const auto slot = std::ranges::find(table.entries, key);
    if (slot != table.entries.end()) *slot = BindingKey{};
}

}  // namespace ostwend::client
