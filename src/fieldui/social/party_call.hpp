#pragma once

// The party call: the one modal dialog of invitations and Card offers. It asks before an invitation, lets a new
// party's loot rule be chosen, shows the call after an invitation, plays the call to an offline member address,
// and asks "Join {}'s party?" and "Accept {}'s Card?". It speaks through the menu message window and draws its
// own choice box.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct WindowSkins;

/// The question line of a kind (0 invite, 1 join, 2 Card) with the name as plain text.
std::string party_question_line(std::uint8_t kind, std::string_view name);

/// Opens the loot-rule choice for inviting the player into a new party; `direct` when it comes from the
/// interaction menu.
void choose_loot_rules(FieldUi& ui, const std::array<std::uint8_t, 16>& player, std::uint64_t position, bool direct);

/// Notes the player as invited, sets request 13 with the rule and shows "Calling party member.".
void send_party_invite(FieldUi& ui, const std::array<std::uint8_t, 16>& player, std::uint8_t rule);

/// Opens a question once the menu has hidden; kinds 0 and 1 are refused (cue 20) under the party lock.
void start_party_question(FieldUi& ui, std::uint8_t kind, const std::array<std::uint8_t, 16>& player,
                          std::string name);

/// Opens the call to an offline member address once the menu has hidden.
void start_offline_call(FieldUi& ui, const std::array<std::uint8_t, 16>& player);

/// Reopens the personal menu on the list a call came from: kind 0 the book (the cursor on the player when
/// listed), 1 the party requests, 2 the Card requests; the cursor otherwise held to the list.
void return_to_member_list(FieldUi& ui, std::uint8_t kind, const std::array<std::uint8_t, 16>& player,
                           std::uint64_t position);

/// One step of the party call with the pressed and repeat pad words; nothing without one.
void update_party_call(FieldUi& ui, std::uint32_t pressed, std::uint32_t repeat);

/// Draws the loot-rule or OK/Cancel box while the call shows one; whether it drew.
bool draw_loot_rule_window(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

}  // namespace ostwend::fieldui
