#pragma once

// The field's number pop-ups: the requests shared field events queue (amounts over characters and enemies), the
// per-target rings they become, and the numeric font they are drawn with.

#include "client/effects/overlays/fly_font.hpp"
#include "client/records/numeric_texture.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}

namespace ostwend::client {

struct SharedFieldEvent;

/// A player by id (kind 0) or an object by handle (kind 1); the other id stays 0.
struct NumberTarget {
    std::uint8_t kind = 0;
    std::uint32_t player = 0;
    std::uint64_t object = 0;
    friend bool operator==(const NumberTarget&, const NumberTarget&) = default;
};

inline constexpr std::uint8_t NUMBER_TARGET_PLAYER = 0;
inline constexpr std::uint8_t NUMBER_TARGET_OBJECT = 1;
inline constexpr std::int32_t NUMBER_NO_AMOUNT = -1;

struct NumberRequest {
    NumberTarget target;
    std::uint32_t kind = 0;  // a colour of the numeric font
    std::int32_t value = NUMBER_NO_AMOUNT;
    bool suffixed = false;   // the value is followed by the experience suffix
    friend bool operator==(const NumberRequest&, const NumberRequest&) = default;
};

struct NumberSlot {
    NumberTarget target;
    FlyFontRing ring;
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool visible = false;
};

struct FieldNumbers {
    std::vector<NumberSlot> slots;  // newest target first
    std::vector<NumberRequest> requests;
    TextureReference font;
    std::uint32_t wide_margin = 0;  // 1/16 pixel
};

/// The empty number state over the numeric texture of "xasc00", or `admit_numeric_texture`'s error text.
std::expected<FieldNumbers, std::string> build_event_numbers(const data::SceneResource& member);

/// Appends the requests one shared field event asks for; "mine" is a target that is the local player.
void queue_event_numbers(FieldNumbers& numbers, const SharedFieldEvent& event, std::uint32_t local_player);

}  // namespace ostwend::client
