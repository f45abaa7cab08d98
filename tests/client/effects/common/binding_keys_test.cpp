/*
 * Checks a key table of fixed size. Adding puts a key in the lowest empty entry and returns false
 * when there is none, and removing empties the first match without moving the entries after it. A
 * key is its tag and value together.
 */
#include "client/effects/common/binding_keys.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

// Entry i ends up holding narrow key 100 + i, so a test can tell from a key which entry it
// occupies.
BindingKeyTable binding_full_table() {
    BindingKeyTable table;
    for (std::uint32_t i = 0; i < BINDING_KEY_TABLE_SIZE; ++i) EXPECT_TRUE(add_binding_key(table, BindingKey::narrow(100 + i)));
    return table;
}

TEST(BindingKeys, FillsTheLowestEmptyEntryAndDropsOnAFullTable) {
    BindingKeyTable table = binding_full_table();
    const BindingKeyTable before = table;
    EXPECT_FALSE(add_binding_key(table, BindingKey::wide(7)));
    EXPECT_EQ(table.entries, before.entries);

    // Key 102 is in entry 2, which becomes the only gap for the next key.
    remove_binding_key(table, BindingKey::narrow(102));
    EXPECT_TRUE(table.entries[2].empty());
    EXPECT_TRUE(add_binding_key(table, BindingKey::wide(7)));
    EXPECT_EQ(table.entries[2], BindingKey::wide(7));
}

TEST(BindingKeys, RemovesOnlyTheFirstEqualKeyOfTheSameTag) {
    BindingKeyTable table;
    add_binding_key(table, BindingKey::narrow(7));
    add_binding_key(table, BindingKey::wide(7));
    add_binding_key(table, BindingKey::wide(7));

    remove_binding_key(table, BindingKey::wide(7));
    EXPECT_EQ(table.entries[0], BindingKey::narrow(7));  // same value, other tag: a different key
    EXPECT_TRUE(table.entries[1].empty());
    EXPECT_EQ(table.entries[2], BindingKey::wide(7));

    const BindingKeyTable before = table;
    remove_binding_key(table, BindingKey::wide(8));
    remove_binding_key(table, BindingKey{});  // an empty key never matches the empty entries
    EXPECT_EQ(table.entries, before.entries);
}

}  // namespace
}  // namespace ostwend::client
