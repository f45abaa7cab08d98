/*
 * Turns shared field events into numbers that float over players and objects. Events become
 * requests that wait in FieldNumbers, while each frame's anchors are worked out apart from them,
 * from target positions and the camera view. draw_field_numbers takes the waiting requests, adds
 * their text to one font ring per target and steps the rings; draw_number_glyphs then lays out the
 * visible slots and flushes their sprites. The glyph pass reads the positions and visibility that
 * the step leaves in the slots, so it has to come second.
 */
#include "client/effects/numbers/field_numbers.hpp"

#include "client/field/field_event_types.hpp"
#include "client/field/field_snapshot_types.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "platform/logging.hpp"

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
constexpr std::uint32_t NUMBERS_LAST_COLOUR = 23;
constexpr std::uint16_t NUMBERS_STYLE = 3;
// Two single-precision 1.0 words, low and high, in the same packing draw_field_numbers uses for a
// formatted text's scale.
constexpr std::uint64_t NUMBERS_UNIT_SCALE = 0x3F8000003F800000ull;
constexpr std::uint32_t NUMBERS_WIDE_MARGIN = 1376;  // 86 pixels in 12.4
constexpr std::uint32_t NUMBERS_PANEL_FLAG = 0x2;     // display flag: numbers stand over party panels

const platform::Logger& numbers_log() {
    static const platform::Logger log("ostwend_client::lathrim_field");
    return log;
}

NumberTarget numbers_player(std::uint32_t id) { return {.kind = NUMBER_TARGET_PLAYER, .player = id}; }
NumberTarget numbers_object(std::uint64_t handle) { return {.kind = NUMBER_TARGET_OBJECT, .object = handle}; }

// The tag decides which half of the event's target is read: the character id for a character, the
// object handle for anything else.
NumberTarget numbers_event_target(const SharedFieldEvent& event) {
    return event.target.tag == EVENT_TARGET_CHARACTER ? numbers_player(event.target.character)
                                                      : numbers_object(event.target.id);
}

bool numbers_is_mine(const NumberTarget& target, std::uint32_t local_player) {
    return target.kind == NUMBER_TARGET_PLAYER && target.player == local_player;
}

// An absent amount becomes a marker value, so it stays distinct from an amount of 0.
std::int32_t numbers_amount_or_none(const SharedFieldEvent& event) {
    return event.amount_absent ? NUMBER_NO_AMOUNT : std::int32_t{event.amount};
}

// Maps an event variant to one number, or to none for variants that show nothing. Where colour
// depends on the owner, the local player's is 8 above the one for others, as in 18 against 10.
std::optional<NumberRequest> numbers_request_for(const SharedFieldEvent& event, std::uint32_t local_player) {
    const auto by_owner = [&](const NumberTarget& target, std::uint32_t own, std::uint32_t other, std::int32_t value) {
        return NumberRequest{.target = target, .kind = numbers_is_mine(target, local_player) ? own : other,
                             .value = value};
    };
    // Built from the character field without a look at the tag. Variants that may also hit objects
    // call numbers_event_target instead.
    const NumberTarget player = numbers_player(event.target.character);
    switch (shared_event_variant(event.kind)) {
    case 9:
        // A clear first flag shows the amount. With it set, the second flag chooses between
        // nothing and a request that carries the no-amount marker.
        if (event.flags[0] == 0) return by_owner(player, 18, 10, event.amount);
        if (event.flags[1] == 0) return std::nullopt;
        return by_owner(player, 18, 10, NUMBER_NO_AMOUNT);
    case 13: {
        const NumberTarget target = numbers_event_target(event);
        const bool other_player = target.kind == NUMBER_TARGET_PLAYER && !numbers_is_mine(target, local_player);
        // For another player the code is lowered by 8, so 20 becomes 12. A code below 8 wraps to a
        // huge unsigned value, which queue_event_numbers then drops as an unknown colour.
        return NumberRequest{.target = target,
                             .kind = other_player ? std::uint32_t{event.code} - NUMBERS_OTHER_OFFSET : event.code,
                             .value = static_cast<std::int16_t>(event.amount)};
    }
    case 21: return by_owner(player, 18, 10, numbers_amount_or_none(event));
    case 23:
        return NumberRequest{.target = numbers_object(event.target.id), .kind = NUMBERS_OWN_DAMAGE,
                             .value = numbers_amount_or_none(event)};
    case 24:
        // The same colour for every player, and the value goes through suffixed_number_text rather
        // than the ordinary formatter.
        return NumberRequest{.target = player, .kind = NUMBERS_EXPERIENCE,
                             .value = static_cast<std::int32_t>(event.value), .suffixed = true};
    case 28: {
        const NumberTarget target = numbers_event_target(event);
        // Objects take the upper colour just as the local player does; only other players get the
        // lower one.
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
        // Only three codes show a number, and the target is an object whatever the event's tag
        // says.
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
        // The unsigned value is capped before the signed cast, or one above 2147483647 would come
        // out negative.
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
    // The glyph batch names its texture by the font's source, texture and palette, so the font has
    // to be in place first.
    numbers.glyphs.texture = draw::DiscTexture{.member = numbers.font.source,
                                               .texture = static_cast<std::int32_t>(numbers.font.texture),
                                               .palette = static_cast<std::int32_t>(numbers.font.palette)};
    numbers.pen.fade = data::NATIVE_ONE;
    return numbers;
}

void queue_event_numbers(FieldNumbers& numbers, const SharedFieldEvent& event, std::uint32_t local_player) {
    const auto request = numbers_request_for(event, local_player);
    if (!request) return;
    // Variant 13 carries its colour from the server; one the font lacks would stop the field when drawn.
    if (request->kind > NUMBERS_LAST_COLOUR) {
        numbers_log().warn("dropped a number of colour {} from a shared field event: the numeric font has 24",
                           static_cast<std::int32_t>(request->kind));
        return;
    }
    // Requests pile up here in arrival order until the next draw_field_numbers takes them all.
    numbers.requests.push_back(*request);
}

void add_remote_anchor_sources(const FieldPlayerTable& players, const data::CoordinateSpace& origin,
                               NumberAnchorSources& sources) {
    for (const auto& [id, player] : players) {
        // The stored words become a point with w 1.0, which is then unwrapped against the view's
        // origin so that it can be projected with it.
        const data::NativeVec4 stored{data::native_word(player.shown[0]), data::native_word(player.shown[1]),
                                      data::native_word(player.shown[2]), data::NATIVE_ONE};
        sources[numbers_player(id)] = {.position = data::unwrap_near_origin(origin, stored),
                                       .label_height = data::native_word(NUMBER_REMOTE_HEIGHT)};
    }
}

// Gives 0 to 21: eight conditions with a single bit and thirteen with a pair. Bits 7 and 23
// together count once, bits 3 and 22 count twice, and bits 19 and 35 upward are ignored.
std::uint32_t count_status_conditions(std::uint64_t status) {
    const auto bit = [&](unsigned b) { return (status >> b) & 1u; };
    std::uint32_t count = 0;
    for (const unsigned b : {0u, 1u, 3u, 4u, 5u, 6u, 20u, 21u}) count += static_cast<std::uint32_t>(bit(b));
    // Bits 22 to 34 repeat conditions 2 and 7 to 18: a condition counts once whichever of its pair is set.
    for (const unsigned b : {2u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u})
        count += static_cast<std::uint32_t>(bit(b) | bit(b == 2 ? 22u : b + 16u));
    return count;
}

// Gives each source an anchor in screen pixels. A target whose player or enemy can't be found gets
// none, which makes draw_field_numbers drop its new requests and let its old numbers run out.
NumberAnchors collect_number_anchors(const NumberAnchorSources& sources, const NumberAnchorContext& context) {
    NumberAnchors anchors;
    const std::int32_t m = context.wide_marker == 1 ? 85 : 0;
    const bool panels = context.camera_mode == 1 && context.camera_state == 1;
    for (const auto& [target, source] : sources) {
        std::uint64_t status = 0;
        std::uint32_t flags = 0;
        std::optional<std::uint32_t> slot;
        if (target.kind == NUMBER_TARGET_PLAYER) {
            if (target.player == context.local_player) {
                status = context.local_status;
            } else {
                if (context.players == nullptr) continue;
                const auto player = context.players->find(target.player);
                if (player == context.players->end()) continue;
                status = player->second.conditions;
            }
            // Players share the context's display flags, whereas an enemy brings its own.
            flags = context.display_flags;
            for (std::uint32_t q = 0; q < context.party.size(); ++q)
                if (context.party[q].found && context.party[q].presence_id == target.player) {
                    slot = q;
                    break;
                }
        } else {
            const auto enemy = std::ranges::find_if(
                context.enemies, [&](const NumberEnemy& e) { return e.present && e.handle == target.object; });
            if (enemy == context.enemies.end()) continue;
            status = enemy->status;
            flags = enemy->display_flags;
        }
        // Party members get a fixed place over their panel, always visible and with no projection,
        // but only when the flag and both camera values agree.
        if (slot && (flags & NUMBERS_PANEL_FLAG) != 0 && panels) {
            // Rounds up to rows of five conditions, each row lifting the number 32 pixels. Slot 1
            // with six conditions has two rows, which gives x = 230 and y = 296.
            const auto rows = static_cast<std::int32_t>((count_status_conditions(status) + 4) / 5);
            anchors[target] = {.display_flags = flags, .visible = true,
                               .x = 60 + 170 * static_cast<std::int32_t>(*slot), .y = 360 - 32 * rows};
            continue;
        }
        data::NativeVec4 label = source.position;
        std::int32_t dy = 0;
        // Without the panel flag the label point rises by 0.9 of the label height, and the
        // finished anchor moves down 16 pixels.
        if ((flags & NUMBERS_PANEL_FLAG) == 0) {
            label[2] = data::native_plus(label[2], data::native_mul(source.label_height, data::native_word(0.9f)));
            dy = 16;
        }
        data::NativeVec4 test = source.position;
        const data::ScreenPoint head = data::project_to_screen(context.view, test, {data::NATIVE_ZERO, data::NATIVE_ZERO,
                                                                                     data::native_word(160.0f)});
        // Visibility is judged from the head point, not the label, with some slack past the screen
        // edges; the wide marker adds 85 pixels on both sides.
        const bool visible = head.valid != 0 && head.x >= -19 - m && head.x <= 531 + m && head.y >= -15 &&
                             head.y <= 463;
        NumberAnchor anchor{.display_flags = flags, .visible = visible};
        if (visible) {
            const data::ScreenPoint at = data::project_to_screen(context.view, label, {});
            // A visible target near an edge keeps its number on screen: without the wide marker x
            // = 500 becomes 486. dy comes after the clamp, so y = 80 becomes 90 and then 106, and
            // y can reach 452.
            anchor.x = std::clamp(at.x, 26 - m, 486 + m);
            anchor.y = std::clamp(at.y, 90, 436) + dy;
        }
        anchors[target] = anchor;
    }
    return anchors;
}

// Writes the value as glyph codes without leading zeros, then three fixed suffix codes. 1050 gives
// the digits 1, 0, 5, 0, and 0 gives a single zero.
std::vector<std::uint8_t> suffixed_number_text(std::int32_t value) {
    std::vector<std::uint8_t> codes;
    if (value < 0) codes.push_back(FLY_MINUS);
    // Widened before the sign is turned, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    std::int64_t rest = value < 0 ? -std::int64_t{value} : std::int64_t{value};
    // The ten-thousands place takes whatever lies above it, kept to a byte.
    const std::int64_t top = rest / 10000;
    rest %= 10000;
    bool started = top != 0;
    if (started) codes.push_back(static_cast<std::uint8_t>(FLY_DIGIT_ZERO + top));
    for (const std::int64_t place : {1000, 100, 10, 1}) {
        const std::int64_t q = rest / place;
        rest %= place;
        // The first digit other than zero starts the output, and later zeros are kept. The ones
        // place is written regardless, so the text is never without a digit.
        if (q != 0) started = true;
        if (started || place == 1) codes.push_back(static_cast<std::uint8_t>(FLY_DIGIT_ZERO + q));
    }
    for (const std::uint8_t suffix : {46, 47, 48}) codes.push_back(suffix);
    return codes;
}

std::expected<void, std::string> draw_field_numbers(FieldNumbers& numbers, const NumberAnchors& anchors) {
    std::vector<NumberRequest> requests;
    // Swapping empties the queue at once, so a request is handled in one call only, even when it
    // is dropped for want of an anchor.
    requests.swap(numbers.requests);
    for (const NumberRequest& request : requests) {
        const auto anchor = anchors.find(request.target);
        if (anchor == anchors.end()) continue;
        std::vector<std::uint8_t> text;
        std::int32_t colour = static_cast<std::int32_t>(request.kind);
        std::uint16_t style = NUMBERS_STYLE;
        std::uint64_t scale = NUMBERS_UNIT_SCALE;
        if (request.suffixed) {
            text = suffixed_number_text(request.value);
        } else {
            // The formatter's fields cross over here: its `style` becomes the colour handed to the
            // ring and its `kind` becomes the style.
            FlyText t = format_fly_number(colour, request.value, 1, static_cast<std::int32_t>(anchor->second.display_flags));
            text = std::move(t.glyphs);
            colour = t.style;
            style = static_cast<std::uint16_t>(t.kind);
            scale = t.scale[0].bits | (std::uint64_t{t.scale[1].bits} << 32);
        }
        // Each target has one slot, and its later numbers join the same ring. A new slot goes to
        // the front, and insert returns a valid iterator to it.
        auto slot = std::ranges::find(numbers.slots, request.target, &NumberSlot::target);
        if (slot == numbers.slots.end())
            slot = numbers.slots.insert(numbers.slots.begin(), NumberSlot{.target = request.target, .ring = new_fly_font_ring()});
        if (auto added = fly_font_ring_slot(slot->ring, text, colour, style, scale, numbers.pen); !added)
            return std::unexpected(std::move(added.error()));
        slot->visible = false;
    }
    // A slot whose anchor has gone keeps its last place and visibility while its ring still has
    // live numbers, and is erased once there are none. Erasing yields the next slot, hence the
    // continue without an increment.
    for (auto slot = numbers.slots.begin(); slot != numbers.slots.end();) {
        const auto anchor = anchors.find(slot->target);
        if (anchor != anchors.end()) {
            slot->x = static_cast<std::int16_t>(anchor->second.x);
            slot->y = static_cast<std::int16_t>(anchor->second.y);
            slot->visible = anchor->second.visible;
        } else if (slot->ring.live == 0) {
            slot = numbers.slots.erase(slot);
            continue;
        }
        // Place and visibility are copied into the ring before the step, so the step works with
        // this frame's values.
        slot->ring.anchor_x = slot->x;
        slot->ring.anchor_y = slot->y;
        slot->ring.enabled = slot->visible ? 1 : 0;
        step_fly_font_ring(slot->ring);
        ++slot;
    }
    return {};
}

std::expected<void, std::string> draw_number_glyphs(FieldNumbers& numbers, desktop::Layers& layers, float scale) {
    numbers.wide_margin = layers.widescreen ? NUMBERS_WIDE_MARGIN : 0;
    numbers.pen.margin = numbers.wide_margin;
    numbers.pen.count = 0;
    numbers.spans.clear();
    // Pixels to GS 12.4 with the screen offsets, plus half a pixel.
    data::NativeMat4 transform{};
    // Each pixel is 16 units, and the fourth row adds the offsets: x = 100 becomes 1600 + 28672.5
    // = 30272.5.
    transform[0][0] = data::native_word(16.0f);
    transform[1][1] = data::native_word(16.0f);
    transform[2][2] = data::NATIVE_ONE;
    transform[3] = {data::native_word(28672.5f), data::native_word(29184.5f), data::NATIVE_ZERO, data::NATIVE_ONE};
    FlyDrawContext context{.pen = numbers.pen, .matrix = transform, .texture_word = FLY_NUMBER_TEX0,
                           .sprites = numbers.glyphs.sprites};
    for (const NumberSlot& slot : numbers.slots) {
        if (slot.visible) {
            if (auto laid = draw_fly_numeric_string(slot.ring, context); !laid)
                return std::unexpected(std::move(laid.error()));
        }
        // Hidden slots get a span too, an empty one ending where the previous span ended, so spans
        // stay in step with slots.
        numbers.spans.push_back({.end = numbers.glyphs.sprites.size(), .anchor_x = slot.x, .anchor_y = slot.y});
    }
    numbers.glyphs.header = {.pending = 1, .changed = 1};
    flush_fly_sprites(numbers.glyphs, layers, numbers.spans, scale);
    return {};
}

}  // namespace ostwend::client
