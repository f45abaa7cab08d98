#pragma once

// The field's number pop-ups: the requests shared field events queue (amounts over characters and enemies), the
// per-target rings they become, and the numeric font they are drawn with.

#include "client/effects/overlays/fly_draw.hpp"
#include "client/effects/overlays/fly_font.hpp"
#include "client/records/numeric_texture.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/native_matrix.hpp"
#include "data/view/screen_projection.hpp"
#include "desktop/sprite.hpp"
#include "fieldui/hud/party_sync.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <span>
#include <expected>
#include <string>
#include <vector>

namespace ostwend::data {
struct SceneResource;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::client {

struct SharedFieldEvent;
struct FieldRemotePlayer;
using FieldPlayerTable = std::map<std::uint32_t, FieldRemotePlayer>;

/// A player by id (kind 0) or an object by handle (kind 1); the other id stays 0.
struct NumberTarget {
    std::uint8_t kind = 0;
    std::uint32_t player = 0;
    std::uint64_t object = 0;
    friend bool operator==(const NumberTarget&, const NumberTarget&) = default;
    friend auto operator<=>(const NumberTarget&, const NumberTarget&) = default;
};

/// Where a target stands this frame (ring-unwrapped near the view) and the height of its label.
struct NumberAnchorSource {
    data::NativeVec4 position{};
    data::NativeFloat label_height;
    friend bool operator==(const NumberAnchorSource&, const NumberAnchorSource&) = default;
};
using NumberAnchorSources = std::map<NumberTarget, NumberAnchorSource>;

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
    desktop::SpriteCursor pen;  // the numeric font's metrics while lines are added and laid out
    FlySpriteBatch glyphs;      // the frame's glyph packets, emptied by each push
    std::vector<FlyRingSpan> spans;
    std::uint32_t wide_margin = 0;  // 1/16 pixel
};

/// Where a target's numbers stand this frame.
struct NumberAnchor {
    std::uint32_t display_flags = 0;
    bool visible = false;
    std::int32_t x = 0;  // pixels of the 512 x 448 field screen
    std::int32_t y = 0;
    friend bool operator==(const NumberAnchor&, const NumberAnchor&) = default;
};
using NumberAnchors = std::map<NumberTarget, NumberAnchor>;

/// An enemy as the anchors read it.
struct NumberEnemy {
    std::uint64_t handle = 0;
    bool present = false;
    std::uint64_t status = 0;
    std::uint32_t display_flags = 0;
};

struct NumberAnchorContext {
    std::uint32_t display_flags = 0;  // the field's shared word, used for every player
    std::uint8_t wide_marker = 0;     // the field UI's
    std::uint32_t local_player = 0;
    std::uint64_t local_status = 0;
    const FieldPlayerTable* players = nullptr;
    std::span<const NumberEnemy> enemies;
    std::array<fieldui::PartyMatch, 3> party{};  // match_party_members
    data::ScreenTransform view{};
    std::uint32_t camera_mode = 0;  // the follow camera's
    std::uint32_t camera_state = 0;
};

/// The label height of remote players' numbers.
inline constexpr float NUMBER_REMOTE_HEIGHT = 160.0f;

/// The empty number state over the numeric texture of "xasc00", or `admit_numeric_texture`'s error text.
std::expected<FieldNumbers, std::string> build_event_numbers(const data::SceneResource& member);

/// Appends the requests one shared field event asks for; "mine" is a target that is the local player. A kind the
/// numeric font has no colour for (server data) drops the request with a log line.
void queue_event_numbers(FieldNumbers& numbers, const SharedFieldEvent& event, std::uint32_t local_player);

/// Every remote player's position, brought near the view's origin on the ring, with the remote label height.
void add_remote_anchor_sources(const FieldPlayerTable& players, const data::CoordinateSpace& origin,
                               NumberAnchorSources& sources);

/// The status conditions a party panel shows rows for.
std::uint32_t count_status_conditions(std::uint64_t status);

/// One anchor per target that resolves: over its party panel, or projected over its head and held on screen.
NumberAnchors collect_number_anchors(const NumberAnchorSources& sources, const NumberAnchorContext& context);

/// The glyph codes of a suffixed amount: the sign, the digits and the suffix.
std::vector<std::uint8_t> suffixed_number_text(std::int32_t value);

/// Turns the queued requests into lines of their targets' rings and advances every slot. Error: the ring's
/// ("unbound Lathrim fly-font ring index"), which ends the step.
std::expected<void, std::string> draw_field_numbers(FieldNumbers& numbers, const NumberAnchors& anchors);

/// Lays every visible slot out as glyph sprites and pushes them into the number layer, each slot scaled about its
/// anchor. Errors: the glyph layout's.
std::expected<void, std::string> draw_number_glyphs(FieldNumbers& numbers, desktop::Layers& layers, float scale);

}  // namespace ostwend::client
