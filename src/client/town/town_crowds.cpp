/*
 * Spawns, moves and draws two kinds of extra walkers: synthetic ones circling the place where the
 * player stood at spawning, and route ones walking planned routes between landmarks. A spawn
 * builds its whole new crowd before swapping colliders and storing it, so an error leaves the old
 * members in place. Each move goes through the collision world and keeps the member's collider in
 * step. Circle positions follow from the town's frame counter, while route destinations are drawn
 * from the town's seeded random stream. Presenting advances every clip but draws only members near
 * enough to the player.
 */
#include "client/town/town_crowds.hpp"
#include "client/town/town_draw_setup.hpp"

#include "client/town/lathrim_town.hpp"
#include "client/town/town_avatars.hpp"
#include "client/town/town_frame.hpp"
#include "client/town/town_route_data.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/random_streams.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/collision/collision_world.hpp"
#include "world/collision/dynamic_colliders.hpp"
#include "world/model/body.hpp"
#include "world/model/scene_cache.hpp"

#include <fmt/format.h>

#include <cmath>
#include <numbers>
#include <utility>

namespace ostwend::client {

namespace {

constexpr float CROWD_PI = std::numbers::pi_v<float>;
// Serves both as the arc covered per frame and as the longest step a member may take to catch up.
constexpr float CROWD_SYNTHETIC_STEP = 27.5f;
constexpr float CROWD_ROUTE_STEP = 10.5f;
// Ground distance at which a waypoint counts as reached, so a walker need not hit the exact point.
constexpr float CROWD_ARRIVAL = 100.0f;
constexpr float CROWD_STANDING_OFFSET = 200.0f;
// Displacements no longer than this are treated as standing still, since no dependable heading can
// be taken from them.
constexpr float CROWD_STILL = 1.1920929e-7f;
constexpr std::uint32_t CROWD_GROUND_MASK = 0x20000001u;
constexpr std::uint32_t CROWD_COLLIDER_MASK = 0x40000001u;
constexpr std::uint32_t CROWD_ROUTE_SEED = 4352;
constexpr std::uint32_t CROWD_ROUTE_APPEARANCE_BASE = 17;
// The three clip slots match the states of body_clip_names: 5 is the "run0" clip, 6 the "wal0"
// clip, and 2 has no clip of its own, so it is the standing one.
constexpr std::size_t CROWD_SYNTHETIC_CLIP = 5;
constexpr std::size_t CROWD_WALKING_CLIP = 6;
constexpr std::size_t CROWD_STANDING_CLIP = 2;
constexpr std::uint32_t CROWD_SYNTHETIC_RATE = 352;  // 1.375 frames a step
// Clip time counts 256 units to a frame, so this plays exactly one frame a step.
constexpr std::uint32_t CROWD_ROUTE_RATE = 256;
// Bounds the search for a new destination, which would otherwise not end when none of the
// candidates is usable.
constexpr int CROWD_DESTINATION_DRAWS = 16;

data::NativeVec4 crowd_point(float x, float y, float z) {
    return {data::native_word(x), data::native_word(y), data::native_word(z), data::NATIVE_ONE};
}

float crowd_x(const data::NativeVec4& p) { return data::host_single(p[0]); }
float crowd_y(const data::NativeVec4& p) { return data::host_single(p[1]); }

/// An angle wrapped into [-pi, pi]; a non-finite angle is 0.
float crowd_wrap_angle(float a) {
    // Tested first because the remainder of an infinite value is NaN. Otherwise the nearest whole
    // turn is subtracted, so 4.0 becomes about -2.28.
    if (!std::isfinite(a)) return 0.0f;
    a = std::remainder(a, 2.0f * CROWD_PI);
    return a;
}

// Synthetic members pass kind 7 and route members kind 8, each with its own id base, so the ids
// within one crowd differ.
world::DynamicCollider crowd_collider(float radius, float height, std::uint32_t kind, std::uint32_t id) {
    return world::DynamicCollider{.surface_found = 1,
                                  .radius = data::native_word(radius),
                                  .sweep_lift = data::native_word(height),
                                  .sweep_mask = CROWD_COLLIDER_MASK,
                                  .collide_mask = 0xFFFFFFFFu,
                                  .kind = kind,
                                  .id = id};
}

/// The member's position grounded, written into its collider.
void crowd_ground(world::CollisionWorld& world, data::NativeVec4& position, world::DynamicCollider& collider) {
    // Only the height changes; x and y stay. The collider is merely brought up to date here, so
    // the caller must still insert it into the world or update it there.
    position[2] = world::ground_height(world, position, CROWD_GROUND_MASK);
    collider.position = position;
}

struct CrowdAvatar {
    world::Avatar avatar;
    std::string body;
};

std::expected<CrowdAvatar, std::string> crowd_avatar(world::SceneResourceCache& cache, std::uint32_t k,
                                                     const char* label, std::uint64_t number) {
    // The four bytes come in the order class, colour, variant, model. The label and the number,
    // which counts from 1, only serve the error text.
    const auto bytes = crowd_appearance(k);
    const protocol::Appearance look{.character_class = bytes[0], .colour = bytes[1], .variant = bytes[2],
                                    .model = bytes[3]};
    auto names = avatar_asset_names(look);
    if (!names) return std::unexpected(std::move(names.error()));
    auto avatar = world::build_avatar(cache, names->model, names->clips, names->weapon, names->character_class);
    if (!avatar) return std::unexpected(fmt::format("{} {} ({}): {}", label, number, names->model, avatar.error().text()));
    return CrowdAvatar{std::move(*avatar), names->model};
}

// Dividing the step by the radius gives every ring the same ground speed: at radius 320 the angle
// changes by about 0.086 radians a frame. The speed is 1 or -1 and sets the direction. Because the
// angle depends on the frame counter alone, a delayed member does not shift its own schedule.
float synthetic_angle(const TownMode& town, const SyntheticCrowdMember& m) {
    return static_cast<float>(town.frame_counter) * m.speed * CROWD_SYNTHETIC_STEP / m.radius + m.phase;
}

/// Swaps the crowd's colliders: the old ones out of the world, the new ones in.
template <typename Member>
void crowd_swap_colliders(world::CollisionWorld& world, std::vector<Member>& old_members,
                          std::vector<Member>& new_members) {
    // Must run while the old members still exist, before the caller replaces their vector.
    for (Member& m : old_members) world::remove_dynamic_collider(world, m.collider);
    for (Member& m : new_members) world::insert_dynamic_collider(world, m.collider);
}

// The sign is tested before the cast, which would otherwise turn a negative index into a huge one.
// An index outside the list is treated as a broken invariant, not as an error to return.
const RouteLandmark& crowd_landmark(const TownRouteData& data, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= data.landmarks.size())
        data::invariant_failure("route landmark is outside the landmark list");
    return data.landmarks[static_cast<std::size_t>(index)];
}

data::NativeVec4 landmark_point(const RouteLandmark& landmark) {
    return {landmark.position[0], landmark.position[1], landmark.position[2], data::NATIVE_ONE};
}

/// Where a walker heads now: the landmark of its current waypoint, or the route's final point once past them.
data::NativeVec4 route_target(const TownRouteData& data, const RouteCrowdMember& m) {
    const auto step = static_cast<std::int16_t>(m.route.one);
    const auto length = static_cast<std::int16_t>(m.route.length);
    // Comes before the zero test on purpose: a route of length 0 at step 0 leads to its end point,
    // while step 0 of a longer route is the sentinel.
    if (step >= length) return m.route.end_point;
    if (step == 0) data::invariant_failure("route sentinel is not a destination");
    if (step < 0 || step >= static_cast<std::int16_t>(world::ROUTE_BYTES))
        data::invariant_failure("route step is outside the route");
    return landmark_point(crowd_landmark(data, m.route.route[static_cast<std::size_t>(step)]));
}

// Destinations count from 1, so 0 is refused, and so are the negative values that mark standing
// members. The landmark list must also reach that index, since the caller then reads it directly.
bool destination_plannable(const TownRouteData& data, std::int8_t destination) {
    return destination > 0 && destination <= data.destination_count &&
           static_cast<std::size_t>(destination) < data.landmarks.size();
}

// Draws up to 16 times among the four candidates and takes the first that is positive and not the
// current destination. With candidates 3, 5, 0 and -1 and destination 3, only 5 can be chosen. If
// no draw fits, the current destination stays and is planned again. Each draw advances the random
// stream shared by all route members.
void choose_next_destination(TownMode& town, RouteCrowdMember& m) {
    std::int8_t chosen = m.destination;
    for (int draw = 0; draw < CROWD_DESTINATION_DRAWS; ++draw) {
        const std::int8_t candidate = m.candidates[data::mt19937_next_u32(town.mt) & 3u];
        if (candidate > 0 && candidate != m.destination) {
            chosen = candidate;
            break;
        }
    }
    m.previous_destination = m.destination;
    m.destination = chosen;
    // When no route can be planned, the old one stays with its step at or past its length, so
    // route_target keeps returning its end point.
    if (destination_plannable(town.route_data, chosen))
        world::plan_town_route(m.route, town.route_network, m.position,
                               landmark_point(town.route_data.landmarks[static_cast<std::size_t>(chosen)]),
                               town.town.base.collision);
}

/// Moves a member along (dx, dy) by at most `limit` through the collision world and grounds it.
void crowd_walk(world::CollisionWorld& world, data::NativeVec4& position, world::DynamicCollider& collider,
                float dx, float dy, float length, float body_radius) {
    // The height part is zero because grounding sets z after the move. The given length must be
    // that of (dx, dy), as it is passed along as the limit.
    const data::NativeVec4 delta = crowd_point(dx, dy, 0.0f);
    const world::MoveResult moved = world::move_character(world, collider, position, delta, data::native_word(body_radius),
                                                          data::native_word(length), true);
    // Applies the delta returned by the collision world, not the requested one, so obstacles can
    // change the path.
    position[0] = data::native_word(crowd_x(position) + data::host_single(moved.delta[0]));
    position[1] = data::native_word(crowd_y(position) + data::host_single(moved.delta[1]));
    crowd_ground(world, position, collider);
    // The world is told last, once the collider holds the grounded position.
    world::update_dynamic_collider(world, collider);
}

// Heads for the member's scheduled point on its circle instead of jumping there, so a member held
// up by an obstacle returns at a limited pace.
void move_synthetic_member(TownMode& town, SyntheticCrowdMember& m) {
    const float angle = synthetic_angle(town, m);
    const float tx = crowd_x(m.centre) + m.radius * std::cos(angle);
    const float ty = crowd_y(m.centre) + m.radius * std::sin(angle);
    float dx = tx - crowd_x(m.position), dy = ty - crowd_y(m.position);
    float length = std::hypot(dx, dy);
    // Shortens the step but keeps its direction: (30, 40) has length 50 and becomes (16.5, 22).
    if (length > CROWD_SYNTHETIC_STEP) {
        dx = dx / length * CROWD_SYNTHETIC_STEP;
        dy = dy / length * CROWD_SYNTHETIC_STEP;
        length = CROWD_SYNTHETIC_STEP;
    }
    // Facing 0 points along negative y and a quarter turn along positive x. A member that barely
    // moves has no usable direction, so it gets the tangent of its circle: angle plus pi when the
    // angle grows, the angle itself when it shrinks.
    m.facing = length > CROWD_STILL ? std::atan2(dx, -dy) : crowd_wrap_angle(m.speed > 0.0f ? angle + CROWD_PI : angle);
    crowd_walk(town.town.base.collision, m.position, m.collider, dx, dy, length, 45.0f);
}

void move_route_member(TownMode& town, RouteCrowdMember& m) {
    world::CollisionWorld& world = town.town.base.collision;
    // A negative destination marks a standing member. It never walks, but its collider is still
    // refreshed in the world every step.
    if (m.destination < 0) {
        m.collider.position = m.position;
        world::update_dynamic_collider(world, m.collider);
        return;
    }
    data::NativeVec4 target = route_target(town.route_data, m);
    const auto ground_distance = [&] {
        return std::hypot(crowd_x(target) - crowd_x(m.position), crowd_y(target) - crowd_y(m.position));
    };
    // On arrival the step moves to the next waypoint. If that was the last one, a new destination
    // is chosen and its route planned at once, so the target must be read again before walking on.
    if (ground_distance() <= CROWD_ARRIVAL) {
        m.route.one = static_cast<std::uint16_t>(m.route.one + 1);
        if (static_cast<std::int16_t>(m.route.one) >= static_cast<std::int16_t>(m.route.length))
            choose_next_destination(town, m);
        target = route_target(town.route_data, m);
    }
    const float dx = crowd_x(target) - crowd_x(m.position), dy = crowd_y(target) - crowd_y(m.position);
    const float distance = std::hypot(dx, dy);
    // The negated test also stops on a NaN distance. It guards the divisions below against zero
    // and leaves the facing unchanged.
    if (!(distance > CROWD_STILL)) return;
    m.facing = std::atan2(dx, -dy);
    // Taking the smaller value keeps the walker from overshooting a target closer than one step.
    const float length = std::min(distance, CROWD_ROUTE_STEP);
    crowd_walk(world, m.position, m.collider, dx / distance * length, dy / distance * length, length, 35.0f);
}

/// The member's clip advanced one step; the shown time follows while it is visible and the throttle allows.
void present_crowd_member(TownMode& town, desktop::Layers& layers, const draw::Matrix4& view, float draw_distance,
                          float shadow_distance, world::Avatar& avatar, std::size_t clip_slot, std::uint32_t rate, const data::NativeVec4& at,
                          float facing, std::uint32_t& logical_time, std::uint32_t& shown_time) {
    if (!avatar.scene || clip_slot >= avatar.clip_bindings.size())
        data::invariant_failure("crowd clip is outside the avatar's clip table");
    // The slot leads to a binding, and the binding to a clip in the scene; both indexes are
    // checked before use.
    const std::uint64_t binding = avatar.clip_bindings[clip_slot];
    if (binding >= avatar.scene->clips.size()) data::invariant_failure("crowd clip is outside the avatar's scene");
    const data::AnimationClip& clip = avatar.scene->clips[binding];
    // Time of the last frame: 30 frames give 29 * 256 = 7424. Treating 0 frames as 1 keeps the
    // unsigned subtraction from wrapping.
    const std::uint32_t last = (std::max(clip.frame_count, 1u) - 1) * 256;
    // Must be computed before logical_time is overwritten below. It stops at the last frame, so
    // the time shown never lies beyond the clip's end.
    const std::uint32_t stepped = std::min(last, logical_time + rate);
    logical_time = step_clip_time(logical_time, rate, clip.frame_count, clip.ends_with_minus_two);
    const float x = crowd_x(at), y = crowd_y(at), z = data::host_single(at[2]);
    const data::NativeVec4& player = town.motion.position;
    const float px = x - crowd_x(player), py = y - crowd_y(player), pz = z - data::host_single(player[2]);
    // Squared distance to the player, not to the camera, compared with squared limits to avoid a
    // root.
    const float q = px * px + py * py + pz * pz;
    const float d2 = draw_distance * draw_distance;
    // Leaves only after the logical time has advanced, so a member that comes back into range
    // appears at the right point of its clip. A non-finite distance is not drawn either.
    if (!std::isfinite(q) || q > d2) return;
    // When no refresh is due, the member is still drawn, but with the clip time it showed before.
    if (far_actor_refreshes(town, q, draw_distance)) shown_time = stepped;
    const world::ClipCursor cursor{.clip = binding, .frame = shown_time, .sample_frame = shown_time, .step = rate};
    // Needs to be a named local: it then lives until the function returns and so covers the draw
    // call below.
    const TownShadowHold shadow(layers, !casts_town_shadow(q, shadow_distance));
    world::present_chara_at(avatar.body, layers, view, cursor, {x, y, z}, {0.0f, 0.0f, facing}, 1.0f,
                            town.town.base.light_rig, 0, {});
}

}  // namespace

// Derives a varied but repeatable look from a number by dividing it at different rates. For k = 17
// it gives class 5, colour 2, variant 5 and model 2. The model counts equal the row lengths of the
// starter-weapon table, so each look has a weapon there.
std::array<std::uint8_t, 4> crowd_appearance(std::uint32_t k) {
    constexpr std::array<std::uint32_t, 6> CROWD_MODEL_COUNTS{8, 10, 6, 5, 6, 6};
    const std::uint32_t first = k % 6;
    return {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>((k / 2) % 6),
            static_cast<std::uint8_t>((k / 3) % 9), static_cast<std::uint8_t>((k / 6) % CROWD_MODEL_COUNTS[first])};
}

world::RouteNetwork route_network_of(const TownRouteData& data) {
    world::RouteNetwork network;
    network.landmark_count = static_cast<std::int32_t>(data.landmarks.size());
    network.nodes.reserve(data.landmarks.size());
    for (const RouteLandmark& l : data.landmarks) {
        // The 20 bytes after the position, as the overlay stores them: the neighbour list, the end value, two
        // unused bytes, the main-line node, three unused bytes and the line list.
        std::array<std::uint8_t, 20> raw{};
        // Takes the low byte first, so a word of 0x04030201 yields the neighbours 1, 2, 3 and 4.
        for (std::size_t i = 0; i < 4; ++i) raw[i] = static_cast<std::uint8_t>(l.word >> (8 * i));
        std::copy(l.bytes.begin(), l.bytes.end(), raw.begin() + 4);
        for (std::size_t v = 0; v < 2; ++v)
            for (std::size_t i = 0; i < 4; ++i) raw[12 + 4 * v + i] = static_cast<std::uint8_t>(l.values[v] >> (8 * i));
        world::RouteNode node;
        node.position = landmark_point(l);
        // The signed casts matter: a byte of 0xFF becomes -1 rather than 255.
        for (std::size_t i = 0; i < 8; ++i) node.neighbours[i] = static_cast<std::int8_t>(raw[i]);
        node.end_value = static_cast<std::uint16_t>(raw[8] | (raw[9] << 8));
        node.main_node = static_cast<std::int8_t>(raw[12]);
        for (std::size_t i = 0; i < 4; ++i) node.lines[i] = static_cast<std::int8_t>(raw[16 + i]);
        network.nodes.push_back(node);
    }
    network.lines = data.route_records;
    return network;
}

// Replaces the whole crowd when the count changes, and a count of 0 removes it. Asking for the
// current size does nothing, so the circles then keep their old centre even if the player has
// moved away.
std::optional<std::string> spawn_synthetic_crowd(TownMode& town, std::uint64_t count) {
    if (count > SYNTHETIC_CROWD_MAX)
        return fmt::format("crowd supports 0 to {} synthetic players", SYNTHETIC_CROWD_MAX);
    if (count == town.synthetic_crowd.size()) return std::nullopt;
    std::vector<SyntheticCrowdMember> built;
    built.reserve(count);
    if (count > 0) {
        if (!town.archive) return std::string("the Lathrim town archive is not loaded");
        // One cache serves all members of this spawn, and it ends with the block.
        world::SceneResourceCache cache(world::archive_scene_source(town.archive));
        const data::NativeVec4 centre = town.motion.position;
        for (std::uint32_t k = 0; k < count; ++k) {
            auto avatar = crowd_avatar(cache, k, "stress player", std::uint64_t{k} + 1);
            if (!avatar) return std::move(avatar.error());
            // Members fall on five rings with radii from 320 to 1000, and neighbours in the list
            // circle in opposite directions. With 10 members, k = 3 gets radius 830, speed -1 and
            // a phase of about 1.885 + 0.39 = 2.275.
            SyntheticCrowdMember m{.avatar = std::move(avatar->avatar),
                                   .collider = crowd_collider(45.0f, 95.0f, 7, SYNTHETIC_CROWD_ID_BASE + k),
                                   .centre = centre,
                                   .radius = 320.0f + 170.0f * static_cast<float>(k % 5),
                                   .phase = static_cast<float>(k) * 2.0f * CROWD_PI / static_cast<float>(count) +
                                            static_cast<float>(k % 5) * 0.13f,
                                   .speed = k % 2 == 0 ? 1.0f : -1.0f};
            const float angle = synthetic_angle(town, m);
            m.position = crowd_point(crowd_x(centre) + m.radius * std::cos(angle),
                                     crowd_y(centre) + m.radius * std::sin(angle), data::host_single(centre[2]));
            // Matches the tangent rule of move_synthetic_member, because even members have speed 1
            // and odd ones -1.
            m.facing = crowd_wrap_angle(k % 2 == 0 ? angle + CROWD_PI : angle);
            m.collider.position = m.position;
            built.push_back(std::move(m));
        }
    }
    world::CollisionWorld& world = town.town.base.collision;
    // Grounded while the new colliders are still outside the world, so the swap inserts them at
    // their final height.
    for (SyntheticCrowdMember& m : built) crowd_ground(world, m.position, m.collider);
    crowd_swap_colliders(world, town.synthetic_crowd, built);
    // Moving the vector hands over its buffer, so the members stay at the addresses they had when
    // their colliders were inserted.
    town.synthetic_crowd = std::move(built);
    return std::nullopt;
}

std::optional<std::string> spawn_route_crowd(TownMode& town, std::uint64_t count) {
    if (count > ROUTE_CROWD_MAX) return fmt::format("Lathrim route crowd supports 0 to {} actors", ROUTE_CROWD_MAX);
    if (count == town.route_crowd.size()) return std::nullopt;
    const TownRouteData& data = town.route_data;
    // Built locally and used for planning below; the town receives it only once every member has
    // succeeded.
    world::RouteNetwork network = route_network_of(data);
    world::CollisionWorld& world = town.town.base.collision;
    std::vector<RouteCrowdMember> built;
    built.reserve(count);
    if (count > 0) {
        if (!town.archive) return std::string("the Lathrim town archive is not loaded");
        world::SceneResourceCache cache(world::archive_scene_source(town.archive));
        for (std::uint32_t j = 0; j < count; ++j) {
            // The first 13 members take slots 3 to 15, and the ones after them start again at slot
            // 0.
            const std::uint32_t slot = j < 13 ? j + 3 : j - 13;
            auto avatar = crowd_avatar(cache, j + CROWD_ROUTE_APPEARANCE_BASE, "route player", std::uint64_t{j} + 1);
            if (!avatar) return std::move(avatar.error());
            const auto& word = data.spawn_words[slot];
            const auto start = static_cast<std::int8_t>(word[0]);
            if (start < 1 || start > data.destination_count)
                return fmt::format("Lathrim route slot {} has invalid start landmark {}", slot, start);
            const data::NativeVec4 start_point = landmark_point(crowd_landmark(data, start));
            RouteCrowdMember m{.avatar = std::move(avatar->avatar),
                               .collider = crowd_collider(35.0f, 120.0f, 8, ROUTE_CROWD_ID_BASE + slot)};
            // The high bit of the second byte means that the member stands beside its start
            // landmark instead of walking.
            if ((word[1] & 0x80) != 0) {
                // Each slot turns the offset by a quarter circle, where 65536 units are a full
                // turn. Slot 1 gives pi/2 and stands 200 units along positive x; slot 2 wraps to
                // -32768 and gives -pi.
                const float a = static_cast<float>(static_cast<std::int16_t>(slot * 16384)) * 2.0f * CROWD_PI / 65536.0f;
                m.position = crowd_point(crowd_x(start_point) + CROWD_STANDING_OFFSET * std::sin(a),
                                         crowd_y(start_point) - CROWD_STANDING_OFFSET * std::cos(a),
                                         data::host_single(start_point[2]));
                // Turns the standing member towards its start landmark.
                m.facing = std::atan2(crowd_x(start_point) - crowd_x(m.position),
                                      -(crowd_y(start_point) - crowd_y(m.position)));
            } else {
                const auto target = static_cast<std::int8_t>(word[1] & 0x7F);
                if (target == 0 || target > data.destination_count)
                    return fmt::format("Lathrim route slot {} has invalid target landmark {}", slot, target);
                const data::NativeVec4 target_point = landmark_point(crowd_landmark(data, target));
                m.position = start_point;
                world::plan_town_route(m.route, network, start_point, target_point, world);
            }
            crowd_ground(world, m.position, m.collider);
            // The signed cast carries the standing mark over: 0x85 becomes -123, which the moving
            // and drawing code reads as standing.
            m.destination = static_cast<std::int8_t>(word[1]);
            m.previous_destination = start;
            // All four bytes become candidates, including the start and the first destination;
            // those that are zero or negative are skipped when choosing.
            for (std::size_t i = 0; i < 4; ++i) m.candidates[i] = static_cast<std::int8_t>(word[i]);
            built.push_back(std::move(m));
        }
    }
    crowd_swap_colliders(world, town.route_crowd, built);
    // Restarts the stream and discards one number per elapsed frame, so its position depends on
    // the frame counter and not on earlier draws. At frame 600 the next draw is the 601st.
    town.mt = data::mt19937_seed(CROWD_ROUTE_SEED);
    for (std::uint32_t i = static_cast<std::uint32_t>(town.frame_counter); i > 0; --i) (void)data::mt19937_next_u32(town.mt);
    town.route_network = std::move(network);
    town.route_crowd = std::move(built);
    return std::nullopt;
}

// The order is part of the result: each member updates its collider before the next one moves, and
// route members take their random numbers from one stream in list order.
void move_town_crowds(TownMode& town) {
    for (SyntheticCrowdMember& m : town.synthetic_crowd) move_synthetic_member(town, m);
    for (RouteCrowdMember& m : town.route_crowd) move_route_member(town, m);
}

void present_town_crowds(TownMode& town, desktop::Layers& layers, const draw::Matrix4& view, float draw_distance,
                         float shadow_distance) {
    // Synthetic members always use the running slot, whereas route members below switch between
    // walking and standing by the sign of their destination.
    for (SyntheticCrowdMember& m : town.synthetic_crowd)
        present_crowd_member(town, layers, view, draw_distance, shadow_distance, m.avatar, CROWD_SYNTHETIC_CLIP, CROWD_SYNTHETIC_RATE,
                             m.position, m.facing, m.logical_time, m.shown_time);
    for (RouteCrowdMember& m : town.route_crowd)
        present_crowd_member(town, layers, view, draw_distance, shadow_distance, m.avatar,
                             m.destination >= 0 ? CROWD_WALKING_CLIP : CROWD_STANDING_CLIP, CROWD_ROUTE_RATE,
                             m.position, m.facing, m.logical_time, m.shown_time);
}

}  // namespace ostwend::client
