/*
 * Keeps a sorted set of portal circles in step with the record lists the server sends, and
 * converts portal keys to notices and map places. A list is validated whole before it touches the
 * items; then its keys join the seen set, a completing list removes items not seen, and each
 * record updates its item or creates one. Changes to existing items may also queue opening sounds
 * in the state. The scene word decides which records are valid and which may sound, so it and the
 * assets must be set before the first update.
 */
#include "client/field/portal_states.hpp"

#include "data/scene/scene_resource.hpp"
#include "protocol/admission/location.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace ostwend::client {
namespace {

constexpr std::string_view PRESENTATION_PREFIX = "Lathrim portal presentation: ";
constexpr std::uint16_t PORTAL_STATE_LAST = 5;
// State 5 has no animation kind of its own: it is shown as kind 4 with this fixed parameter.
constexpr std::uint16_t SETTLED_PARAMETER = 66;
constexpr std::uint32_t SOUND_OPENING = 216;
constexpr std::uint32_t SOUND_OPENING_RING = 217;
constexpr std::uint32_t SOUND_OPENED = 215;
constexpr std::uint8_t DUNGEON_LAST_FLOOR = 9;
constexpr std::uint8_t DUNGEON_LAST_ROOM = 14;
constexpr std::uint8_t DUNGEON_LAST_INDEX = 2;
constexpr std::uint8_t SURFACE_LAST_CELL = 39;
constexpr std::uint8_t HOLY_GROUND_SECTIONS = 2;
constexpr float SURFACE_EXTENT = 48000.0f;
constexpr float DUNGEON_EXTENT = 60000.0f;
constexpr float COORDINATE_LIMIT = 100000.0f;

// n runs from 0 to 3, lowest byte first: byte 0 is the scene kind, and the others hold what
// portal_scene_word packed there.
std::uint8_t scene_byte(std::uint32_t scene_word, int n) { return static_cast<std::uint8_t>(scene_word >> (8 * n)); }

bool dungeon_key(const PortalRecord& r) { return (r.key[0] & 1u) != 0; }

// The last four key bytes, lowest first: 1, 2, 0, 0 give 513.
std::uint32_t key_word(const PortalRecord& r) {
    return std::uint32_t{r.key[4]} | std::uint32_t{r.key[5]} << 8 | std::uint32_t{r.key[6]} << 16 |
           std::uint32_t{r.key[7]} << 24;
}

// Takes all eight bytes as sent, including the upper bits of key[0] and the last four bytes of a
// surface key, which identity_key leaves out. Duplicate checks and the seen set use this form;
// matching a record to its item uses the identity.
std::uint64_t raw_key(const PortalRecord& r) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < r.key.size(); ++i) key |= std::uint64_t{r.key[i]} << (8 * i);
    return key;
}

// The portal's identity; a surface portal is named by its cells alone.
std::uint64_t identity_key(const PortalRecord& r) {
    std::uint64_t key = std::uint64_t{r.key[0] & 1u} | std::uint64_t{r.key[1]} << 8 | std::uint64_t{r.key[2]} << 16 |
                        std::uint64_t{r.key[3]} << 24;
    // A dungeon portal also needs the u32 part, so the same room with another value there is a
    // different portal.
    if (dungeon_key(r)) key |= std::uint64_t{key_word(r)} << 32;
    return key;
}

// The sort order of the items: kind bit, the three key bytes, then the u32 part.
std::uint64_t order_key(const PortalRecord& r) {
    // The kind bit sits above everything else, so surface portals sort before dungeon ones. A
    // surface key with bytes 1, 5, 7 and a zero u32 part gives 0x0001050700000000.
    return std::uint64_t{r.key[0] & 1u} << 56 | std::uint64_t{r.key[1]} << 48 | std::uint64_t{r.key[2]} << 40 |
           std::uint64_t{r.key[3]} << 32 | key_word(r);
}

// std::isfinite is overloaded, so this plain function is what std::all_of can take by name.
bool finite(float v) { return std::isfinite(v); }
bool within(float v, float limit) { return std::fabs(v) <= limit; }

bool surface_key_form(const PortalRecord& r) {
    return !dungeon_key(r) && r.key[2] <= SURFACE_LAST_CELL && r.key[3] <= SURFACE_LAST_CELL;
}

// Tests a record against the scene it was sent for. Finiteness comes first because some values get
// no other check, such as z on the surface.
bool valid_record(const PortalRecord& r, std::uint32_t scene_word) {
    const float x = r.position[0], y = r.position[1], z = r.position[2];
    if (!finite(x) || !finite(y) || !finite(z) || !finite(r.word)) return false;
    if (!std::all_of(r.words.begin(), r.words.end(), finite)) return false;
    if (r.position[3] != 1.0f) return false;
    // The animation tables know the codes 0..5 only.
    if (r.state > PORTAL_STATE_LAST) return false;
    switch (scene_byte(scene_word, 0)) {
        case PORTAL_SCENE_SURFACE:
            // The surface extent is inclusive, so exactly 48000 passes, while the dungeon extent
            // below excludes 60000.
            return surface_key_form(r) && x >= 0.0f && x <= SURFACE_EXTENT && y >= 0.0f && y <= SURFACE_EXTENT;
        case PORTAL_SCENE_DUNGEON:
            // The record must belong to the scene's dungeon index, but its floor and room may
            // differ from the player's; key_in_scene makes that narrower test for sounds. The
            // tighter extent on x and y leaves the wide limit to matter for z.
            return dungeon_key(r) && r.key[1] == scene_byte(scene_word, 1) && r.key[2] <= DUNGEON_LAST_FLOOR &&
                   r.key[3] <= DUNGEON_LAST_ROOM && within(x, COORDINATE_LIMIT) && within(y, COORDINATE_LIMIT) &&
                   within(z, COORDINATE_LIMIT) && scene_byte(scene_word, 1) <= DUNGEON_LAST_INDEX &&
                   scene_byte(scene_word, 2) <= DUNGEON_LAST_FLOOR && scene_byte(scene_word, 3) <= DUNGEON_LAST_ROOM &&
                   x >= 0.0f && x < DUNGEON_EXTENT && y >= 0.0f && y < DUNGEON_EXTENT;
        case PORTAL_SCENE_HOLY_GROUND:
            // A section keeps surface keys, with no ring bounds on its coordinates.
            return surface_key_form(r) && scene_byte(scene_word, 1) < HOLY_GROUND_SECTIONS &&
                   within(x, COORDINATE_LIMIT) && within(y, COORDINATE_LIMIT) && within(z, COORDINATE_LIMIT);
        // An unknown scene kind refuses each record, though an empty list still validates.
        default: return false;
    }
}

// Refuses the list if one record is invalid or two share a raw key. The sorted keys stay in
// list_keys, where update_portal_states picks them up for the seen set, and the vector's storage
// is reused from call to call.
bool validate_list(PortalState& state, std::span<const PortalRecord> records) {
    std::vector<std::uint64_t>& keys = state.list_keys;
    keys.clear();
    for (const PortalRecord& r : records) {
        if (!valid_record(r, state.scene_word)) return false;
        keys.push_back(raw_key(r));
    }
    std::sort(keys.begin(), keys.end());
    // Sorting puts equal keys side by side, so 5, 3, 5 becomes 3, 5, 5 and the pair is found.
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// Sounds play only for portals of the room or field the player is in.
bool key_in_scene(const PortalRecord& r, std::uint32_t scene_word) {
    switch (scene_byte(scene_word, 0)) {
        case PORTAL_SCENE_SURFACE: return !dungeon_key(r);
        case PORTAL_SCENE_DUNGEON:
            return dungeon_key(r) && r.key[1] == scene_byte(scene_word, 1) && r.key[2] == scene_byte(scene_word, 2) &&
                   r.key[3] == scene_byte(scene_word, 3);
        // Holy ground ends here as well, so its portals change state silently.
        default: return false;
    }
}

// Only a rise in state sounds. From 0 to 1 plays the two opening sounds, 0 to 3 adds the opened
// sound, 2 to 4 plays the opened sound alone, and 1 to 2 or 3 to 4 plays nothing.
void queue_opening_sounds(std::vector<PortalSound>& sounds, std::uint16_t from, const PortalRecord& r) {
    if (from >= r.state) return;
    const auto queue = [&](std::uint32_t id) {
        sounds.push_back({id, {r.position[0], r.position[1], r.position[2], 1.0f}});
    };
    if (from == 0) {
        queue(SOUND_OPENING);
        queue(SOUND_OPENING_RING);
    }
    if (from <= 2 && r.state > 2) queue(SOUND_OPENED);
}

struct Animation {
    std::uint32_t kind = 0;
    std::uint32_t parameter = 0;
    bool open = false;
};

// Animation for an item that already exists; open stays at its default because it only matters
// when a circle is made. Records have passed valid_record by now, so the default case is state 1.
Animation existing_animation(const PortalRecord& r) {
    switch (r.state) {
        case 0: return {0, 0};
        case 2: return {2, r.parameter};
        case 3: return {3, 0};
        case 4: return {4, r.parameter};
        case 5: return {4, SETTLED_PARAMETER};
        default: return {1, r.parameter};
    }
}

// Animation for a portal seen for the first time. State 1 starts at parameter 0 whatever the
// record says, whereas an existing item takes the record's parameter. States 2 to 5 use the open
// animation set; the default case is state 0.
Animation new_animation(const PortalRecord& r) {
    switch (r.state) {
        case 1: return {1, 0, false};
        case 2: return {2, r.parameter, true};
        case 3: return {3, 0, true};
        case 4: return {4, r.parameter, true};
        case 5: return {4, SETTLED_PARAMETER, true};
        default: return {r.state, r.state, false};
    }
}

data::NativeVec4 native_position(const PortalRecord& r) {
    data::NativeVec4 out{};
    // Copies the bit patterns, so no value is converted or rounded.
    for (std::size_t i = 0; i < 4; ++i) out[i].bits = std::bit_cast<std::uint32_t>(r.position[i]);
    return out;
}

// The circle's own step and draw follow the animation whenever a state change moved its clip.
void follow_animation(PortalItem& item) {
    item.circle.clip = item.animation.cursor.clip;
    item.circle.time = item.animation.cursor.frame;
    item.circle.reached_time = item.animation.cursor.sample_frame;
    item.circle.step = item.animation.cursor.step;
}

void place_circle(PortalItem& item) {
    item.circle.position = native_position(item.record);
    item.circle.particle_mode = item.animation.state;
}

// Updates the item with the record's identity, or adds one if there is none. A new portal queues
// no sound, and a new item joins the list only once its animation has been set.
std::expected<void, std::string> apply_record(PortalState& state, const PortalRecord& r) {
    const data::SceneResource& scene = *state.assets.scene;
    const std::uint64_t identity = identity_key(r);
    for (PortalItem& item : state.items) {
        if (identity_key(item.record) != identity) continue;
        // Has to run before the record is replaced below, since it compares the item's old state
        // with the new one.
        if (key_in_scene(r, state.scene_word)) queue_opening_sounds(state.sounds, item.record.state, r);
        const Animation a = existing_animation(r);
        const world::ClipCursor before = item.animation.cursor;
        if (auto set = world::apply_portal_state(item.animation, scene, a.kind, a.parameter); !set)
            return std::unexpected(set.error().text());
        // If the cursor did not move, the circle keeps its own clip and time, so a repeated record
        // does not disturb a running animation.
        if (item.animation.cursor != before) follow_animation(item);
        item.record = r;
        place_circle(item);
        return {};
    }
    const Animation a = new_animation(r);
    auto made = world::new_portal_circle(scene, a.open);
    if (!made) return std::unexpected(made.error().text());
    PortalItem item{.animation = std::move(*made), .circle = {}, .record = r};
    if (auto set = world::apply_portal_state(item.animation, scene, a.kind, a.parameter); !set)
        return std::unexpected(set.error().text());
    follow_animation(item);
    place_circle(item);
    state.items.push_back(std::move(item));
    return {};
}

// Insertion keeps equal keys in order and, on a list that is nearly always sorted already, allocates nothing.
void sort_items(std::vector<PortalItem>& items) {
    // With keys 10, 30, 20, the last element finds its place at index 1 and the rotation gives 10,
    // 20, 30.
    for (std::size_t i = 1; i < items.size(); ++i) {
        const std::uint64_t key = order_key(items[i].record);
        std::size_t j = i;
        while (j > 0 && order_key(items[j - 1].record) > key) --j;
        if (j == i) continue;
        std::rotate(items.begin() + static_cast<std::ptrdiff_t>(j), items.begin() + static_cast<std::ptrdiff_t>(i),
                    items.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

// Cannot clash with a real portal, because portal_notice masks the first byte down to 0 or 1.
constexpr std::uint8_t NO_PORTAL_NOTICE = 2;

}  // namespace

std::uint32_t portal_scene_word(const protocol::Surface&) { return PORTAL_SCENE_SURFACE; }

std::uint32_t portal_scene_word(const protocol::HolyGround& section) {
    return PORTAL_SCENE_HOLY_GROUND | std::uint32_t{section.section} << 8;
}

// Index 1, floor 2 and room 3 fill the upper bytes as 0x030201, with the scene kind in the lowest.
// valid_record and key_in_scene read them back in this order.
std::uint32_t portal_scene_word(const protocol::Dungeon& room) {
    return PORTAL_SCENE_DUNGEON | std::uint32_t{room.index} << 8 | std::uint32_t{room.floor} << 16 |
           std::uint32_t{room.room} << 24;
}

std::expected<PortalState, std::string> new_portal_state(const data::Archive& archive, std::uint32_t scene_word,
                                                         std::span<const PortalRecord> records) {
    auto assets = world::load_magic_circle_assets(archive);
    if (!assets) return std::unexpected(std::string{PRESENTATION_PREFIX} + assets.error().text());
    return new_portal_state(std::move(*assets), scene_word, records);
}

std::expected<PortalState, std::string> new_portal_state(world::MagicCircleAssets assets, std::uint32_t scene_word,
                                                         std::span<const PortalRecord> records) {
    // Both animation sets are checked here once, so that applying a list cannot stop half way for a missing one.
    for (const bool open : {false, true}) {
        if (auto circle = world::new_portal_circle(*assets.scene, open); !circle)
            return std::unexpected(std::string{PRESENTATION_PREFIX} + circle.error().text());
    }
    // Assets and scene word go in before the update, which validates against the word and
    // dereferences the assets' scene.
    PortalState state;
    state.assets = std::move(assets);
    state.scene_word = scene_word;
    if (auto applied = update_portal_states(state, true, true, records); !applied)
        return std::unexpected(std::move(applied.error()));
    return state;
}

// A list may come in several calls: the first with reset, the last with complete. Seen keys add up
// in between, so the final removal keeps items named by any of the parts. An empty list with both
// flags set removes every item.
std::expected<void, std::string> update_portal_states(PortalState& state, bool reset, bool complete,
                                                      std::span<const PortalRecord> records) {
    // Nothing but the list_keys scratch has changed at this point, so a refused list leaves items
    // and seen keys as they were.
    if (!validate_list(state, records)) return std::unexpected(std::string{PORTAL_LIST_REFUSED});
    if (reset) state.seen.clear();
    state.seen.insert_all(state.list_keys);
    if (complete) {
        std::erase_if(state.items, [&](const PortalItem& item) { return !state.seen.contains(raw_key(item.record)); });
    }
    std::expected<void, std::string> result;
    for (const PortalRecord& r : records) {
        // The end mark stops the applying only; the marked record and those after it were still
        // validated, and their keys count as seen.
        if (r.end == -1) break;
        result = apply_record(state, r);
        if (!result) break;
    }
    // Runs after a failure too, because records applied before it may have added items at the end.
    sort_items(state.items);
    return result;
}

std::array<std::uint8_t, 8> portal_notice(const PortalRecord& record) {
    std::array<std::uint8_t, 8> notice = record.key;
    notice[0] &= 1u;
    return notice;
}

std::optional<protocol::ObjectPlace> notice_map_point(const std::array<std::uint8_t, 8>& notice) {
    // Must come before the kind bit is tested: 2 has that bit clear and would otherwise be read as
    // a surface cell.
    if (notice[0] == NO_PORTAL_NOTICE) return std::nullopt;
    if ((notice[0] & 1u) == 0) return protocol::SurfaceCell{.cell_area = notice[1], .cell_x = notice[2], .cell_y = notice[3]};
    const std::uint32_t part = std::uint32_t{notice[4]} | std::uint32_t{notice[5]} << 8 |
                               std::uint32_t{notice[6]} << 16 | std::uint32_t{notice[7]} << 24;
    return protocol::DungeonRoomPlace{.epoch = part, .index = notice[1], .floor = notice[2], .room = notice[3]};
}

}  // namespace ostwend::client
