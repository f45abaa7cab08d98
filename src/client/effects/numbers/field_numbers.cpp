#include "client/effects/numbers/field_numbers.hpp"

#include "client/field/field_event_types.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace ostwend::client {

namespace {

// Colours of the numeric font: the local player's numbers use the upper four, everyone else's the lower.
constexpr std::uint32_t NUMBERS_OWN_DAMAGE = 18;
constexpr std::uint32_t NUMBERS_OTHER_DAMAGE = 10;
constexpr std::uint32_t NUMBERS_EXPERIENCE = 19;
constexpr std::uint32_t NUMBERS_OTHER_OFFSET = 8;

NumberTarget numbers_player(std::uint32_t id) { return {.kind = NUMBER_TARGET_PLAYER, .player = id}; }
NumberTarget numbers_object(std::uint64_t handle) { return {.kind = NUMBER_TARGET_OBJECT, .object = handle}; }

NumberTarget numbers_event_target(const SharedFieldEvent& event) {
    return event.target.tag == EVENT_TARGET_CHARACTER ? numbers_player(event.target.character)
                                                      : numbers_object(event.target.id);
}

bool numbers_is_mine(const NumberTarget& target, std::uint32_t local_player) {
    return target.kind == NUMBER_TARGET_PLAYER && target.player == local_player;
}

std::int32_t numbers_amount_or_none(const SharedFieldEvent& event) {
    return event.amount_absent ? NUMBER_NO_AMOUNT : std::int32_t{event.amount};
}

std::optional<NumberRequest> numbers_request_for(const SharedFieldEvent& event, std::uint32_t local_player) {
    const auto by_owner = [&](const NumberTarget& target, std::uint32_t own, std::uint32_t other, std::int32_t value) {
        return NumberRequest{.target = target, .kind = numbers_is_mine(target, local_player) ? own : other,
                             .value = value};
    };
    const NumberTarget player = numbers_player(event.target.character);
    switch (shared_event_variant(event.kind)) {
    case 9:
        if (event.flags[0] == 0) return by_owner(player, 18, 10, event.amount);
        if (event.flags[1] == 0) return std::nullopt;
        return by_owner(player, 18, 10, NUMBER_NO_AMOUNT);
    case 13: {
        const NumberTarget target = numbers_event_target(event);
        const bool other_player = target.kind == NUMBER_TARGET_PLAYER && !numbers_is_mine(target, local_player);
        return NumberRequest{.target = target,
                             .kind = other_player ? std::uint32_t{event.code} - NUMBERS_OTHER_OFFSET : event.code,
                             .value = static_cast<std::int16_t>(event.amount)};
    }
    case 21: return by_owner(player, 18, 10, numbers_amount_or_none(event));
    case 23:
        return NumberRequest{.target = numbers_object(event.target.id), .kind = NUMBERS_OWN_DAMAGE,
                             .value = numbers_amount_or_none(event)};
    case 24:
        return NumberRequest{.target = player, .kind = NUMBERS_EXPERIENCE,
                             .value = static_cast<std::int32_t>(event.value), .suffixed = true};
    case 28: {
        const NumberTarget target = numbers_event_target(event);
        const bool own = target.kind == NUMBER_TARGET_OBJECT || numbers_is_mine(target, local_player);
        return NumberRequest{.target = target, .kind = own ? NUMBERS_OWN_DAMAGE : NUMBERS_OTHER_DAMAGE,
                             .value = numbers_amount_or_none(event)};
    }
    case 29:
        if (event.flags[0] != 0) return std::nullopt;
        return NumberRequest{.target = numbers_event_target(event), .kind = NUMBERS_OWN_DAMAGE};
    case 30: return by_owner(player, 18, 10, event.amount);
    case 31: return by_owner(player, 19, 11, event.amount);
    case 33: return by_owner(player, 20, 12, event.amount);
    case 34: return by_owner(player, 21, 13, event.amount);
    case 37: {
        std::uint32_t kind = 0;
        switch (event.code) {
        case 3: kind = 18; break;
        case 4: kind = 19; break;
        case 10: kind = 21; break;
        default: return std::nullopt;
        }
        return NumberRequest{.target = numbers_object(event.target.id), .kind = kind, .value = event.amount};
    }
    case 38: {
        const NumberTarget target = numbers_event_target(event);
        const bool own = target.kind == NUMBER_TARGET_OBJECT || numbers_is_mine(target, local_player);
        const auto capped = std::min<std::uint32_t>(event.value, std::numeric_limits<std::int32_t>::max());
        return NumberRequest{.target = target, .kind = own ? 20u : 12u, .value = static_cast<std::int32_t>(capped)};
    }
    default: return std::nullopt;
    }
}

}  // namespace

std::expected<FieldNumbers, std::string> build_event_numbers(const data::SceneResource& member) {
    auto font = admit_numeric_texture(member);
    if (!font) return std::unexpected(std::move(font.error()));
    FieldNumbers numbers;
    numbers.font = std::move(*font);
    return numbers;
}

void queue_event_numbers(FieldNumbers& numbers, const SharedFieldEvent& event, std::uint32_t local_player) {
    if (const auto request = numbers_request_for(event, local_player)) numbers.requests.push_back(*request);
}

}  // namespace ostwend::client
