#pragma once

// The field effect state's table of animation binding keys: which actors have an effect animation bound to them.

#include "data/effect/actor_anchors.hpp"

#include <array>

namespace ostwend::client {

using BindingKey = data::ActorKey;

inline constexpr std::size_t BINDING_KEY_TABLE_SIZE = 20;

struct BindingKeyTable {
    std::array<BindingKey, BINDING_KEY_TABLE_SIZE> entries{};  // all empty at the start
};

/// Writes the key into the first empty entry; false (and a warning) when all entries are taken, the key is dropped.
bool add_binding_key(BindingKeyTable& table, const BindingKey& key);

/// Empties the first entry equal to the key; an empty key or one not in the table changes nothing.
void remove_binding_key(BindingKeyTable& table, const BindingKey& key);

}  // namespace ostwend::client
