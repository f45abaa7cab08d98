/*
 * Reconciles the town with the player list that the server sends in pages. check_town_snapshot
 * validates a page, moves the local player when the server's pose calls for it, then updates or
 * rebuilds the remote players. A known player goes through update_known, which feeds its motion
 * and has sample_snapshot_motion choose gait and clip rate; a new or changed one gets a fresh
 * avatar. seen_players gathers numbers from the first page to the last, where unlisted players are
 * dropped, so the pages of one snapshot must come in that order.
 */
#include "client/town/town_snapshots.hpp"

#include "client/town/lathrim_town.hpp"
#include "client/town/town_presence.hpp"
#include "data/native/host_single.hpp"
#include "platform/logging.hpp"
#include "world/model/scene_cache.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace ostwend::client {

namespace {

constexpr float CORRECTION_DISTANCE = 240.0f;
constexpr float SPEED_CAP = 1700.0f;
// At or below this speed a moving player gets state 6, above it state 5.
constexpr float WALK_LIMIT = 400.0f;
constexpr float VERTICAL_CAP = 900.0f;
// One step of the pose word counts as 80 ms, so an advance of 3 stands for 0.24 s.
constexpr double POSE_WORD_SECONDS = 80.0 / 1000.0;

bool same_transfer(const protocol::PendingTransfer& a, const protocol::PendingTransfer& b) {
    // Has to come first: std::get on b below would throw if b held another alternative than a.
    if (a.index() != b.index()) return false;
    if (const auto* server = std::get_if<protocol::TransferToServer>(&a))
        return server->value == std::get<protocol::TransferToServer>(b).value;
    if (const auto* field = std::get_if<protocol::TransferWithPayload>(&a)) {
        const auto& other = std::get<protocol::TransferWithPayload>(b);
        return field->value == other.value && field->payload == other.payload;
    }
    return true;  // none, or a return: any return matches
}

bool has_transfer(const protocol::PendingTransfer& t) { return !std::holds_alternative<std::monostate>(t); }

// Starts the clip and the departure's age from zero and ends an arrival still under way, so that a
// player is not both appearing and leaving.
void start_leaving(RemotePlayer& p) {
    p.motion_state = REMOTE_STATE_LEAVING;
    p.rate = REMOTE_RATE_NORMAL;
    p.logical_time = p.shown_time = 0;
    p.leaving = true;
    p.leave_age = 0;
    p.appearing = false;
}

std::uint32_t gait_rate(std::uint16_t state) {
    if (state == 5) return 352;
    if (state == 6) return 768;
    return REMOTE_RATE_NORMAL;
}

void update_known(RemotePlayer& p, const protocol::TownPlayer& entry, std::uint32_t tick, double now) {
    // A transfer repeated page after page must not restart the departure, so only a changed one
    // calls start_leaving. Clearing the stored value lets the same transfer start it again if it
    // comes back later.
    if (!has_transfer(entry.transfer)) {
        p.transfer = std::monostate{};
    } else if (!same_transfer(entry.transfer, p.transfer)) {
        p.transfer = entry.transfer;
        start_leaving(p);
    }
    const protocol::Pose& pose = entry.pose;
    // A repeated or older pose word adds no motion sample. The test also makes advance at least 1,
    // so the interval below is at least 0.08 s and can be divided by.
    if (serial_after(pose.pose_word, p.advanced_pose_word)) {
        const auto advance = static_cast<std::uint32_t>(pose.pose_word - p.advanced_pose_word);
        const float pushed = push_remote_motion_sample(p.motion, now, pose.x, pose.y, pose.z, pose.facing);
        p.advanced_pose_word = pose.pose_word;
        if (!p.leaving) {
            const double interval = std::max<double>(pushed, advance * POSE_WORD_SECONDS);
            // p.pose still holds the previous position here, which is why it is overwritten only
            // at the end of the method.
            const SnapshotMotion m =
                sample_snapshot_motion({p.pose.x, p.pose.y, p.pose.z}, {pose.x, pose.y, pose.z},
                                       static_cast<float>(interval));
            p.rate = m.rate;
            // The clip times restart only on a change of state, so a steady gait plays on without
            // a jump. An appearing player keeps its state, and only its rate follows the movement.
            if (!p.appearing && m.motion_state != p.motion_state) {
                p.motion_state = m.motion_state;
                p.logical_time = p.shown_time = 0;
            }
        }
    }
    p.pose = pose;
    p.tick = tick;
}

}  // namespace

// The interval is in seconds and must be above zero, which update_known ensures.
SnapshotMotion sample_snapshot_motion(const std::array<float, 3>& previous, const std::array<float, 3>& next,
                                      float interval) {
    float vx = (next[0] - previous[0]) / interval;
    float vy = (next[1] - previous[1]) / interval;
    const float speed = std::hypot(vx, vy);
    // Scaling both components by the same factor keeps the direction: (3400, 0) becomes (1700, 0).
    if (speed > SPEED_CAP) {
        vx = vx / speed * SPEED_CAP;
        vy = vy / speed * SPEED_CAP;
    }
    const float capped = std::hypot(vx, vy);
    std::uint16_t state = capped <= WALK_LIMIT ? 6 : 5;
    // Takes the uncapped speed, so that the product is the horizontal distance covered. Under 0.01
    // units the player stands, even if its height changed.
    if (speed * interval < 0.01f) state = 2;
    std::uint32_t rate = REMOTE_RATE_NORMAL;
    if (state != 2) {
        // A speed of 600 gives state 5 and 600 / 29.97 * 12.8, rounded to 256. A speed of 200
        // gives state 6 and 200 / 29.97 * 93.86667, rounded to 626; state 6 reaches the limit of
        // 768 at a speed of about 245.
        const float scale = state == 5 ? 12.8f : 93.86667f;
        const float held = std::clamp(std::round(capped / 29.97f * scale), 64.0f, 768.0f);
        // After the clamp only a NaN fails this test, and converting one to an integer would be
        // undefined.
        rate = held > 0.0f ? static_cast<std::uint32_t>(held) : 0u;
    }
    const float vertical = std::clamp((next[2] - previous[2]) / interval, -VERTICAL_CAP, VERTICAL_CAP);
    return SnapshotMotion{.velocity_x = vx, .velocity_y = vy, .vertical_speed = vertical, .rate = rate,
                          .motion_state = state};
}

// Height does not count towards the distance, and the town is read only for the log. Offsets of
// 180 and 240 make 300 and call for a correction; a distance of exactly 240, or a NaN, does not.
bool town_movement_correction(const protocol::Pose& server, const TownMode& town, const SentPose& sent) {
    const float distance = std::hypot(server.x - sent.x, server.y - sent.y);
    if (!(distance > CORRECTION_DISTANCE)) return false;
    platform::Logger("ostwend_client::town")
        .warn("town movement correction sequence={} sent=[{}, {}, {}] current=[{}, {}, {}] authoritative=[{}, {}, "
              "{}] distance={}",
              sent.sequence, sent.x, sent.y, sent.z, data::host_single(town.motion.position[0]),
              data::host_single(town.motion.position[1]), data::host_single(town.motion.position[2]), server.x,
              server.y, server.z, distance);
    return true;
}

std::expected<bool, std::string> check_town_snapshot(TownMode& town,
                                                     const std::shared_ptr<const data::Archive>& archive,
                                                     const TownSnapshotPage& page) {
    if (town.local_player_id != page.local_player)
        return std::unexpected(std::string("authenticated town snapshot changed the admitted player identity"));
    std::unordered_set<std::uint32_t> numbers;
    numbers.reserve(page.players.size());
    const protocol::TownPlayer* local = nullptr;
    for (const protocol::TownPlayer& entry : page.players) {
        if (!numbers.insert(entry.player).second)
            return std::unexpected(std::string("authenticated town snapshot repeated a player identity"));
        if (entry.player == page.local_player) local = &entry;
    }
    if (local == nullptr) return std::unexpected(std::string("authenticated town snapshot omitted the local player"));
    if (local->appearance != town.appearance)
        return std::unexpected(std::string("authenticated town snapshot changed the selected character appearance"));
    // Leaves before the first write to the town, so a page refused here has no effect.
    if (local->word != 0 && !local->option) return false;

    std::unordered_set<std::uint32_t> new_serials;
    // A word of 0 is left out, so a player carrying it is never taken for a new arrival below.
    for (const protocol::TownPlayer& entry : page.players)
        if (entry.word != 0 && !town.arrival_serials.contains(entry.word)) new_serials.insert(entry.word);

    // Must be read before the next line overwrites it. NO_POSE_MODE marks a town that has had no
    // server pose yet; the first one is adopted whatever the distance.
    const bool first_server_pose = static_cast<std::uint8_t>(town.server_pose.pose_mode) == NO_POSE_MODE;
    town.server_pose = local->pose;
    bool move = first_server_pose;
    // Clearing the flag makes one sent pose count for one comparison. The call stands left of the
    // || so that its warning is logged even when move is already true.
    if (town.sent_pose.pending) {
        town.sent_pose.pending = false;
        move = town_movement_correction(local->pose, town, town.sent_pose) || move;
    }
    if (move) {
        town.motion.position[0] = data::NativeFloat{std::bit_cast<std::uint32_t>(local->pose.x)};
        town.motion.position[1] = data::NativeFloat{std::bit_cast<std::uint32_t>(local->pose.y)};
        town.motion.position[2] = data::NativeFloat{std::bit_cast<std::uint32_t>(local->pose.z)};
    }
    if (page.first_page) town.seen_players.clear();
    const double now = town.clock->now();

    for (const protocol::TownPlayer& entry : page.players) {
        if (&entry == local) continue;
        town.seen_players.insert(entry.player);
        const auto found = town.remote_players.find(entry.player);
        if (found != town.remote_players.end() && found->second.identity == entry.identity &&
            found->second.appearance == entry.appearance && found->second.weapon == entry.weapon) {
            // A page no newer than the stored tick changes nothing here, yet the player already
            // counts as seen and is not dropped for it. The comparison holds across the wrap: tick
            // 2 is after 0xFFFFFFFE.
            if (serial_after(page.tick, found->second.tick)) update_known(found->second, entry, page.tick, now);
            continue;
        }

        auto names = avatar_asset_names(entry.appearance);
        if (!names) return std::unexpected(std::move(names.error()));
        auto resource = equipped_weapon_resource(entry.weapon.entry, entry.weapon.category);
        if (!resource) return std::unexpected(std::move(resource.error()));
        names->weapon = std::move(*resource);
        world::SceneResourceCache cache(world::archive_scene_source(archive));
        auto avatar = world::build_avatar(cache, names->model, names->clips, names->weapon, names->character_class);
        if (!avatar) return std::unexpected(fmt::format("authenticated peer {}: {}", entry.player, avatar.error().text()));

        RemotePlayer player;
        player.avatar = std::move(*avatar);
        player.names = std::move(*names);
        player.identity = entry.identity;
        player.appearance = entry.appearance;
        player.weapon = entry.weapon;
        player.transfer = entry.transfer;
        player.pose = entry.pose;
        player.advanced_pose_word = entry.pose.pose_word;
        player.tick = page.tick;
        // Points into the map, so it must be used before insert_or_assign overwrites the entry. A
        // player who changes weapon at a leave_age of 10 goes on from 10 instead of starting the
        // departure over; an arrival is carried on in the same way.
        const RemotePlayer* replaced = found != town.remote_players.end() ? &found->second : nullptr;
        if (has_transfer(entry.transfer) || (replaced != nullptr && replaced->leaving)) {
            player.leaving = true;
            player.leave_age = replaced != nullptr && replaced->leaving ? replaced->leave_age : 0;
        } else if (replaced != nullptr && replaced->appearing) {
            player.appearing = true;
            player.appear_age = replaced->appear_age;
        } else {
            player.appearing = new_serials.contains(entry.word);
        }
        player.motion_state = player.leaving     ? REMOTE_STATE_LEAVING
                              : player.appearing ? REMOTE_STATE_APPEARING
                                                 : motion_state_of_pose_mode(entry.pose.pose_mode);
        player.rate = gait_rate(player.motion_state);
        player.motion = new_remote_motion(now, entry.pose.x, entry.pose.y, entry.pose.z, entry.pose.facing, false);
        player.shown = player.motion.shown;
        town.remote_players.insert_or_assign(entry.player, std::move(player));
    }

    // Earlier pages may list only part of the town, so removal has to wait for the last one.
    if (page.last_page)
        std::erase_if(town.remote_players, [&](const auto& item) { return !town.seen_players.contains(item.first); });
    // A player that fails to build returns before this line, which leaves arrival_serials as it
    // was.
    town.arrival_serials = std::move(new_serials);
    return true;
}

}  // namespace ostwend::client
