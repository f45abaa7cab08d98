/*
 * Checks how a pass over a presence snapshot refreshes the party part of the HUD state. Tests
 * build a FieldUi by hand, call sync_party_from_snapshot and read back slots, styles and status
 * blocks. The roster, or the local identity when there is no party, chooses the ids to look up,
 * and the entry found for an id supplies its slot. The slots left by the previous pass matter too:
 * styles are carried over by the presence ids stored there, so successive calls depend on each
 * other.
 */
#include "fieldui/hud/party_sync.hpp"

#include "fieldui/state/field_ui.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ostwend::fieldui {
namespace {

using Id = std::array<std::uint8_t, 16>;

Id sync_id(std::uint8_t n) { return Id{n}; }

// Status values are 16 bits wide, low byte first: hp, 100, 5 and 50, with the other eight bytes
// zero. Only hp varies, so it alone tells whose block was copied.
std::array<std::uint8_t, 16> sync_block(std::uint8_t hp) { return {hp, 0, 100, 0, 5, 0, 50, 0}; }

PresenceEntry sync_entry(std::uint32_t presence_id, std::uint8_t state, std::uint8_t hp) {
    return PresenceEntry{.status = sync_block(hp), .presence_id = presence_id, .state = state, .active = 1};
}

SlotStyle sync_style(std::int32_t offset) { return SlotStyle{.flash = 0x2A2A2A, .offset_y = offset, .shake_frames = 3}; }

// Emplacing the roster first makes an empty id list mean a party with nobody in it, which differs
// from having no roster. Roster and HUD entries are pushed in pairs, so an index means the same
// member in both.
FieldUi party_of(std::vector<std::uint8_t> ids) {
    FieldUi ui;
    ui.party_roster.emplace();
    for (std::uint8_t n : ids) {
        ui.party_roster->push_back(RosterMember{.player_id = sync_id(n)});
        ui.hud_members.push_back(HudMember{.name = std::string(1, static_cast<char>('A' + n))});
    }
    return ui;
}

TEST(PartySync, SlotsFollowTheRosterOrTheLocalIdentity) {
    const PresenceMap crowd{{sync_id(1), sync_entry(11, 0, 90)},
                            {sync_id(2), sync_entry(12, 5, 40)},
                            {sync_id(3), sync_entry(13, 0, 70)},
                            {sync_id(9), sync_entry(19, 3, 20)}};
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> roster;
        std::optional<std::uint8_t> local;
        PresenceMap presence;
        std::array<PartySlot, 3> slots;
        std::uint8_t local_state;
    };
    // Slots keep roster positions: with roster 1, 7, 2 and no entry for 7, slot 1 stays empty and
    // player 2 remains in slot 2. The local state is looked up apart from the slots, so identity 9
    // gives 3 even when the roster does not list it.
    const Case cases[] = {
        {"three members in roster order", std::vector<std::uint8_t>{3, 1, 2}, 9, crowd,
         {{{1, 13, 0}, {1, 11, 0}, {1, 12, 5}}}, 3},
        {"a roster of two leaves slot 2 empty", std::vector<std::uint8_t>{2, 1}, std::nullopt, crowd,
         {{{1, 12, 5}, {1, 11, 0}, {}}}, 0},
        {"a member away from the area", std::vector<std::uint8_t>{1, 7, 2}, 7, crowd,
         {{{1, 11, 0}, {}, {1, 12, 5}}}, 0},
        {"an empty roster matches nobody", std::vector<std::uint8_t>{}, 9, crowd, {}, 3},
        {"no party: the local identity in slot 0", std::nullopt, 9, crowd, {{{1, 19, 3}, {}, {}}}, 3},
        {"no party and no identity", std::nullopt, std::nullopt, crowd, {}, 0},
        {"an empty snapshot", std::vector<std::uint8_t>{1, 2}, 1, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = c.roster ? party_of(*c.roster) : FieldUi{};
        if (c.local) ui.local_identity = sync_id(*c.local);
        // Stale values that no expected row contains, so a slot or state which the sync fails to
        // overwrite or clear shows up as a mismatch.
        ui.local_presence_state = 77;
        ui.party_slots = {{{1, 99, 9}, {1, 98, 9}, {1, 97, 9}}};
        sync_party_from_snapshot(ui, c.presence);
        EXPECT_EQ(ui.party_slots, c.slots);
        EXPECT_EQ(ui.local_presence_state, c.local_state);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(match_party_members(ui, c.presence)[k], (PartyMatch{c.slots[k].present != 0, c.slots[k].presence_id}));
            if (c.slots[k].present == 0) EXPECT_EQ(ui.slot_styles[k], SlotStyle{}) << "slot " << k;
        }
    }
}

TEST(PartySync, StylesTravelWithTheirMembersByPresenceId) {
    FieldUi ui = party_of({1, 2, 3});
    const PresenceMap presence{{sync_id(1), sync_entry(11, 0, 90)},
                               {sync_id(2), sync_entry(12, 0, 40)},
                               {sync_id(3), sync_entry(13, 0, 70)}};
    // This pass stores presence ids 11, 12 and 13 in the slots; the next one needs them to know
    // which style belonged to whom.
    sync_party_from_snapshot(ui, presence);
    ui.slot_styles = {sync_style(-1), sync_style(-2), sync_style(-3)};

    // A and B swap places in the roster: their styles swap with them, C keeps its own.
    std::swap((*ui.party_roster)[0], (*ui.party_roster)[1]);
    sync_party_from_snapshot(ui, presence);
    EXPECT_EQ(ui.slot_styles[0], sync_style(-2));
    EXPECT_EQ(ui.slot_styles[1], sync_style(-1));
    EXPECT_EQ(ui.slot_styles[2], sync_style(-3));

    // A new member in slot 2 starts from the default style; the one who left takes theirs away.
    (*ui.party_roster)[2].player_id = sync_id(4);
    // Player 3 still has an entry in this snapshot, so the style is dropped because the roster no
    // longer names that player, not because the presence vanished.
    PresenceMap joined = presence;
    joined[sync_id(4)] = sync_entry(14, 0, 10);
    sync_party_from_snapshot(ui, joined);
    EXPECT_EQ(ui.slot_styles[2], SlotStyle{});
}

TEST(PartySync, StatusBlocksAreCopiedOnlyFromEntriesFound) {
    FieldUi ui = party_of({1, 2, 3});
    ui.hud_members.pop_back();  // the HUD shows two entries: slot 2 has nowhere to copy to
    ui.player_slot = HudMember{.name = "Me", .status = sync_block(1)};
    const PresenceMap presence{{sync_id(1), sync_entry(11, 0, 90)}, {sync_id(3), sync_entry(13, 0, 70)}};
    ui.hud_members[1].status = sync_block(33);
    sync_party_from_snapshot(ui, presence);
    EXPECT_EQ(ui.hud_members[0].status, sync_block(90));
    EXPECT_EQ(ui.hud_members[1].status, sync_block(33));  // B is not in the snapshot
    EXPECT_EQ(ui.player_slot->status, sync_block(1));      // with a party the player's own slot is not used
    EXPECT_EQ(ui.party_slots[2], (PartySlot{1, 13, 0}));

    // An empty snapshot leaves every block as it was.
    sync_party_from_snapshot(ui, {});
    EXPECT_EQ(ui.hud_members[0].status, sync_block(90));
}

TEST(PartySync, WithoutAPartyThePlayersOwnBlockReachesThePlayerSlot) {
    FieldUi ui;
    ui.player_slot = HudMember{.name = "Me", .status = sync_block(1)};
    const PresenceMap presence{{sync_id(5), sync_entry(15, 2, 64)}};
    sync_party_from_snapshot(ui, presence);  // no identity yet: nothing matched, the block stays
    EXPECT_EQ(ui.player_slot->status, sync_block(1));
    // With an identity the same snapshot now matches: entry 15 fills slot 0, and its state 2
    // becomes the local state.
    ui.local_identity = sync_id(5);
    sync_party_from_snapshot(ui, presence);
    EXPECT_EQ(ui.player_slot->status, sync_block(64));
    EXPECT_EQ(ui.party_slots[0], (PartySlot{1, 15, 2}));
    EXPECT_EQ(ui.local_presence_state, 2);
}

}  // namespace
}  // namespace ostwend::fieldui
