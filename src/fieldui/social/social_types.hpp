#pragma once

// The records of the social windows: what a player's Card shows beside their name, the party call's states and
// the interaction menu's own state.

#include "fieldui/cells/cursor.hpp"
#include "protocol/social.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace ostwend::fieldui {

using PlayerId = std::array<std::uint8_t, 16>;

/// A player's Card as the session reports it, beside the name, id, online byte and member code.
struct CardProfile {
    std::array<std::int16_t, 4> status{};  // HP, maximum HP, SP, maximum SP
    std::uint64_t value = 0;
    std::array<std::uint8_t, 4> appearance{};  // the class in the first byte, 0..5
    std::uint32_t treasures = 0;
    std::int16_t level = 0;
    protocol::CardDescription description;
    friend bool operator==(const CardProfile&, const CardProfile&) = default;
};

// The party call's questions: an invitation from a member address, accepting an invitation, a Card offer.
inline constexpr std::uint8_t QUESTION_INVITE = 0;
inline constexpr std::uint8_t QUESTION_JOIN = 1;
inline constexpr std::uint8_t QUESTION_CARD = 2;

/// The loot-rule choice for a new party, before the player is invited.
struct ChooseLootRule {
    PlayerId player{};
    std::uint64_t position = 0;  // the list cursor the call came from
    std::uint8_t cursor = 0;     // 0..2
    bool direct = false;         // from the interaction menu
    friend bool operator==(const ChooseLootRule&, const ChooseLootRule&) = default;
};
/// A question waiting for the personal menu to finish hiding.
struct QuestionPending {
    std::string name;
    PlayerId player{};
    std::uint64_t position = 0;
    std::uint8_t kind = QUESTION_INVITE;
    friend bool operator==(const QuestionPending&, const QuestionPending&) = default;
};
/// The question on screen; cursor 0 OK, 1 Cancel.
struct QuestionShown {
    std::string name;
    PlayerId player{};
    std::uint64_t position = 0;
    std::uint8_t cursor = 0;
    std::uint8_t kind = QUESTION_INVITE;
    friend bool operator==(const QuestionShown&, const QuestionShown&) = default;
};
/// The answer is known; the window fades out before it is acted on.
struct QuestionAnswered {
    PlayerId player{};
    std::uint64_t position = 0;
    std::uint8_t cursor = 0;
    std::uint8_t kind = QUESTION_INVITE;
    bool yes = false;
    friend bool operator==(const QuestionAnswered&, const QuestionAnswered&) = default;
};
/// "Calling party member." after an invitation was sent.
struct Calling {
    bool waiting = true;
    friend bool operator==(const Calling&, const Calling&) = default;
};
/// A call to an offline member address waiting for the menu to hide.
struct OfflineCallPending {
    PlayerId player{};
    std::uint64_t position = 0;
    friend bool operator==(const OfflineCallPending&, const OfflineCallPending&) = default;
};
/// "Calling party member." while the countdown runs.
struct OfflineCalling {
    PlayerId player{};
    std::uint64_t position = 0;
    std::uint8_t countdown = 90;
    friend bool operator==(const OfflineCalling&, const OfflineCalling&) = default;
};
/// "No response." after an offline call.
struct NoResponse {
    PlayerId player{};
    std::uint64_t position = 0;
    bool waiting = true;
    friend bool operator==(const NoResponse&, const NoResponse&) = default;
};
/// The call is being cancelled; its window fades out.
struct Closing {
    friend bool operator==(const Closing&, const Closing&) = default;
};

/// The one modal dialog of invitations and Card offers; absent (in `UiWindowStates`) when none runs.
using PartyCall = std::variant<ChooseLootRule, QuestionPending, QuestionShown, QuestionAnswered, Calling,
                               OfflineCallPending, OfflineCalling, NoResponse, Closing>;

/// The interaction menu over the faced player; its open flag is `UiWindowStates::interaction_menu`.
struct InteractionMenu {
    CursorTrail trail;
    std::int32_t marker = CURSOR_NO_ROW;  // none
    PlayerId player{};
    std::uint8_t row = 0;  // 0 Card, 1 Party, 2 Trade
    std::int32_t alpha = 0;  // 0..128
    std::uint32_t value = 0;  // kept as it is by the step
    friend bool operator==(const InteractionMenu&, const InteractionMenu&) = default;
};

}  // namespace ostwend::fieldui
