#include "support/road_server.hpp"

#include "data/tables/dungeon_styles.hpp"
#include "protocol/admission/message.hpp"
#include "protocol/admission/response.hpp"
#include "protocol/identity/member_code.hpp"
#include "protocol/identity/message.hpp"
#include "support/account_server_messages.hpp"
#include "support/disc_room_set.hpp"
#include "support/field_scene.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/surface_field_admission.hpp"
#include "support/tls_fixture.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fmt/format.h>
#include <utility>

namespace ostwend::support {

namespace {

using RoadBytes = std::vector<std::uint8_t>;

constexpr std::uint64_t ROAD_ACCOUNT = 9;
constexpr std::uint64_t ROAD_LEASE = 0x5150;
constexpr std::uint32_t ROAD_PLAYER = 52;
constexpr std::size_t ROAD_ANSWERS_PER_CONNECTION = 20000;
constexpr std::uint32_t ROAD_OTHER_PLAYER = 53;
constexpr std::uint64_t ROAD_HOLDINGS = 0x44;
// The first town's item shop, where the admission puts the player.
constexpr protocol::Pose ROAD_SHOP_SPOT{.x = -2400.0f, .y = 2450.0f, .z = 0.0f};
// Its magic shop, which sells the catalogue's one item.
constexpr protocol::Pose ROAD_MAGIC_SHOP_SPOT{.x = -2400.0f, .y = -2450.0f, .z = 0.0f};
// The outcome codes of a purchase and a sale, and what a sale brings.
constexpr std::uint16_t ROAD_SHOP_BOUGHT = 5;
constexpr std::uint16_t ROAD_SHOP_SOLD = 6;
constexpr std::uint64_t ROAD_SALE_PRICE = 15;
// What a purchase costs a piece: the catalogue's price of its one item.
constexpr std::uint64_t ROAD_ITEM_PRICE = 50;
// The trade the second client's character offers, some reports after a purchase (the shop has closed by then),
// and the GP it puts in.
constexpr std::uint64_t ROAD_TRADE = 0x3301;
constexpr int ROAD_TRADE_AFTER_REPORTS = 80;
constexpr std::uint32_t ROAD_PARTNER_GP = 300;
// The field's treasure chest: its id, how far in front of the standing player it is listed, and what it holds
// (the catalogue's one item); the outcome of an item received.
constexpr std::uint64_t ROAD_CHEST = 0x7001;
constexpr std::uint8_t ROAD_CHEST_KIND = 0;
constexpr float ROAD_CHEST_AHEAD = 70.0f;
constexpr protocol::ItemRef ROAD_CHEST_ITEM{.category = 11, .entry = 0};
constexpr std::uint16_t ROAD_ITEM_RECEIVED = 16;
// The field's enemy (the synthetic tables' enemy row): where it stands, ahead of the player where the field put
// it and aside of its walk, and the field reports whose answers first list it and no longer list it (it leaves
// before the player walks).
constexpr std::uint64_t ROAD_ENEMY = 0x8001;
constexpr float ROAD_ENEMY_AHEAD = 400.0f;
constexpr float ROAD_ENEMY_ASIDE = 250.0f;
constexpr int ROAD_ENEMY_LISTED = 40;
constexpr int ROAD_ENEMY_LEAVES = 130;
// While it stands there it strikes at the player (its action's serial and its attack sub-kind, whose clip slot
// carries the hit), and later casts the catalogue's earth spell of the first spray tier at the player (an event of
// its own id).
constexpr int ROAD_ENEMY_ATTACKS = 60;
constexpr int ROAD_ENEMY_CASTS = 90;
constexpr std::uint64_t ROAD_ENEMY_ATTACK_SERIAL = 2;
constexpr std::uint8_t ROAD_ENEMY_ATTACK_SUB_KIND = 2;
constexpr std::uint8_t ROAD_ENEMY_ATTACK_KIND = 6;
constexpr std::uint16_t ROAD_ENEMY_SPELL = 205;
constexpr std::uint64_t ROAD_ENEMY_CAST_EVENT = 0x9001;
// The party's second member, the second client's character, in the field: how far ahead of the arrived player it
// walks, the nearest and farthest it goes aside of the player's walk (the other side from the enemy), 20 units a
// tick; and its gauges.
constexpr float ROAD_OTHER_FIELD_AHEAD = 300.0f;
constexpr float ROAD_OTHER_FIELD_ASIDE = -150.0f;
constexpr float ROAD_OTHER_FIELD_STEP = 20.0f;
// The request result of a party joined or changed.
constexpr std::uint8_t ROAD_PARTY_JOINED = 13;
constexpr std::int16_t ROAD_OTHER_HP = 80;
constexpr std::int16_t ROAD_OTHER_SP = 30;
// The first session's reports after the player's return to the town until the member's session gives the member,
// still in the field, its Gate Out: the party follows its leader back.
constexpr std::uint64_t ROAD_MEMBER_FOLLOWS_AFTER = 30;
// An enemy update's value of no element, attack sub-kind or online effect (a character record's too), and the clip
// step of its stance.
constexpr std::uint8_t ROAD_NO_VALUE = 255;
constexpr std::uint16_t ROAD_ENEMY_STANCE_STEP = 256;

RoadBytes road_message(std::uint8_t kind, std::span<const std::uint8_t> body) {
    RoadBytes out;
    for (const char c : protocol::ACCOUNT_MAGIC) out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), {0x00, 0xA0, kind, static_cast<std::uint8_t>(protocol::ACCOUNT_RELEASE.size())});
    for (const char c : protocol::ACCOUNT_RELEASE) out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void road_entry(RoadBytes& out, const RoadCharacter& c, std::size_t slot, const protocol::Identity& identity) {
    protocol::append_u8(out, 0);
    protocol::append_bytes(out, identity);
    for (const char ch : protocol::format_member_code(protocol::MemberCode{})) out.push_back(static_cast<std::uint8_t>(ch));
    protocol::append_u64(out, ROAD_LEASE + slot);
    protocol::append_u8(out, static_cast<std::uint8_t>(c.name.size()));
    for (const char ch : c.name) out.push_back(static_cast<std::uint8_t>(ch));
    protocol::append_u16(out, c.number);
    protocol::append_bytes(out, c.appearance);
}

/// A 130 response carrying an identity reply of the kind, its account and nonce before the body.
RoadBytes road_identity_response(std::uint8_t kind, std::span<const std::uint8_t> nonce,
                                 std::span<const std::uint8_t> body) {
    RoadBytes identity = {'K', 'V', 'I', '2', 0x00, 0x05, kind};
    protocol::append_u64(identity, ROAD_ACCOUNT);
    protocol::append_bytes(identity, nonce);
    protocol::append_bytes(identity, body);
    RoadBytes out;
    protocol::append_u16(out, static_cast<std::uint16_t>(identity.size() + 4));
    protocol::append_u32(out, static_cast<std::uint32_t>(identity.size()));
    protocol::append_bytes(out, identity);
    return road_message(130, out);
}

RoadBytes road_area_response(const protocol::AccountResponse& response) {
    return *encode_area_response_message(response);
}

std::uint64_t road_wall_ms() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

/// The synthetic disc's surface field as the admission carries it (the wire form of `surface_field_admission`),
/// for the town and the words asked for.
protocol::GeneratedArea road_surface_area(std::uint16_t town, const std::array<std::uint32_t, 3>& words) {
    const data::KeywordArea keyword = field_scene_keyword(SURFACE_FIELD_TYPE);
    const auto& a = keyword.attrs;
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    protocol::GeneratedArea area{.town = town, .word_ids = words};
    area.area_word = SURFACE_DUNGEON_SEED;  // the first dungeon's, with its floor and base room counts
    area.area_params = {keyword.field_seed, 0, 0, SURFACE_DUNGEON_FLOORS, u(a.field_type), u(a.dungeon_size), 0,
                        u(a.ground), u(a.object), u(a.area_level), u(a.enemy_ofs), u(a.item_ofs), u(a.circle_ofs), 0};
    // The base room count, the normal area class, background 0 as the weather, the surface.
    area.area_params_b = {SURFACE_DUNGEON_ROOMS, 0, 0, 13, 0, 2};
    return area;
}

/// The words the road's warp names: the synthetic surface field's keyword.
std::array<std::uint32_t, 3> road_field_words() { return field_scene_keyword(SURFACE_FIELD_TYPE).word_ids; }

/// A second client's character in the town: it walks to and fro across the shop's front, 20 units a tick,
/// 400 units each way.
protocol::TownPlayer road_other_player(std::uint32_t tick, const protocol::Appearance& look) {
    const std::uint32_t leg = tick / 20 % 2, along = tick % 20;
    const float offset = 20.0f * static_cast<float>(leg == 0 ? along : 20 - along);
    protocol::TownPlayer other{.player = ROAD_OTHER_PLAYER, .appearance = look, .weapon = {.category = 0, .entry = 0}};
    other.identity = road_identity(7);
    other.pose = {.x = ROAD_SHOP_SPOT.x - 200.0f + offset, .y = ROAD_SHOP_SPOT.y - 300.0f, .z = 0.0f,
                  .facing = leg == 0 ? 1.5707964f : -1.5707964f, .pose_word = tick * 256,
                  .pose_mode = protocol::PoseMode::Walk};
    return other;
}

float road_distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

/// The chest in front of a character standing at `at` facing `facing` (a heading turns +y towards +x).
protocol::FieldEntity road_chest(const std::array<float, 3>& at, float facing) {
    protocol::FieldEntity chest{.entity_id = ROAD_CHEST, .entity_kind = ROAD_CHEST_KIND};
    chest.x = at[0] + ROAD_CHEST_AHEAD * std::sin(facing);
    chest.y = at[1] - ROAD_CHEST_AHEAD * std::cos(facing);
    chest.z = at[2];
    return chest;
}

/// The enemy standing at `at`, turned towards the player, in its stance (clip slot 0), or striking: its attack
/// sub-kind names the slot of the clip it plays.
protocol::FieldActor road_enemy(const std::array<float, 3>& at, bool attacking) {
    protocol::FieldActor enemy{.actor_id = ROAD_ENEMY, .actor_word = FIELD_ENEMY_ROW, .actor_class = ROAD_NO_VALUE};
    enemy.x = at[0];
    enemy.y = at[1];
    enemy.z = at[2];
    enemy.r = {0.0f, 0.0f, 3.1415927f, 0.0f, 0.0f};
    enemy.current = enemy.maximum = 100;
    enemy.actor_u64 = 1;  // the motion and action serials
    enemy.actor_ref = 1;
    enemy.class_b = ROAD_NO_VALUE;
    enemy.magnitude = ROAD_ENEMY_STANCE_STEP;
    enemy.code = ROAD_NO_VALUE;  // no online effect shows on it
    enemy.flag = true;  // alive
    if (attacking) {
        enemy.group = ROAD_ENEMY_ATTACK_KIND;
        enemy.class_b = enemy.sub_kind = ROAD_ENEMY_ATTACK_SUB_KIND;
        enemy.actor_ref = ROAD_ENEMY_ATTACK_SERIAL;
    }
    return enemy;
}

std::vector<std::string> road_bag_lines(const std::vector<protocol::HoldingsItem>& bag) {
    std::vector<std::string> out;
    for (const auto& item : bag) out.push_back(fmt::format("{} {}.{} x{}", item.slot, item.category, item.id, item.count));
    return out;
}

// The start room's door: the middle of its right edge (the synthetic dungeon's start room is 4 cells of 750
// wide), its clip's last frame, and the door script's arrival, this far from the room's centre towards the door and
// facing it (a heading turns +y towards +x). A player standing this near the door's middle stands against it.
constexpr float ROAD_DOOR_Y = SURFACE_DUNGEON_START[1] + 1500.0f;
constexpr float ROAD_DOOR_ARRIVAL = 600.0f;
constexpr float ROAD_FACING_DOOR = 3.1415927f;
constexpr float ROAD_DOOR_NEAR = 250.0f;
constexpr std::uint32_t ROAD_DOOR_END = (DISC_ROOM_DOOR_FRAMES - 1) * 256;
// The reports after the opening snapshot until the one giving the door open: more steps than the opening plays.
constexpr int ROAD_DOOR_OPEN_REPORTS = 50;

/// The room's door snapshot: its frame word, the door words (countdown, settled, requested, sounded) and the one
/// door at the frame.
void road_room_door(protocol::DungeonRoomAdmission& room, std::uint64_t frame_word,
                    const std::array<std::uint32_t, 4>& words, std::uint32_t door_frame) {
    room.room_value = frame_word;
    room.room_params = words;
    room.doors.assign(1, protocol::RoomDoor{.words = {door_frame, door_frame, door_frame}});
}

/// The admission into the first room of the surface field's first dungeon for the scene visit, its door shut: at
/// the room's centre, or with the door script near the door and facing it.
protocol::DungeonRoomAdmission road_room(std::uint32_t epoch, const RoadRoomScript& script) {
    protocol::DungeonRoomAdmission room;
    room.location = {protocol::Dungeon{0, 0, 0}, epoch};
    room.position = {SURFACE_DUNGEON_START[0], SURFACE_DUNGEON_START[1], SURFACE_DUNGEON_START[2]};
    if (script.door_opens) {
        room.position.y += ROAD_DOOR_ARRIVAL;
        room.facing = ROAD_FACING_DOOR;
    }
    room.room_kind = data::dungeon_styles_for_field_type(SURFACE_FIELD_TYPE).value().front();  // the doors' style
    road_room_door(room, 1, {0, 0, 0, 0}, 0);
    return room;
}

/// The admission into the room behind the start room's door (room 1, which the start room's one door leads to) for
/// the scene visit, the player standing at `at` facing `facing`: its first door, the one to the start room, open,
/// its second (to the room beyond) shut.
protocol::DungeonRoomAdmission road_next_room(std::uint32_t epoch, const std::array<float, 3>& at, float facing) {
    protocol::DungeonRoomAdmission room;
    room.location = {protocol::Dungeon{0, 0, 1}, epoch};
    room.position = {at[0], at[1], at[2]};
    room.facing = facing;
    room.room_kind = data::dungeon_styles_for_field_type(SURFACE_FIELD_TYPE).value().front();
    room.room_value = 1;
    room.room_params = {0, 0, 0, 1};
    room.doors = {protocol::RoomDoor{.words = {ROAD_DOOR_END, ROAD_DOOR_END, ROAD_DOOR_END}}, protocol::RoomDoor{}};
    room.room_word = 1;  // the start room's doors are open
    return room;
}

/// A reader of the request's bytes from an offset; short reads give zeros and mark the read failed.
struct RoadReader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool failed = false;
    std::uint64_t be(std::size_t n) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v << 8 | byte();
        return v;
    }
    std::uint8_t byte() {
        if (at >= bytes.size()) {
            failed = true;
            return 0;
        }
        return bytes[at++];
    }
    float f32() { return std::bit_cast<float>(static_cast<std::uint32_t>(be(4))); }
    template <std::size_t N>
    std::array<std::uint8_t, N> array() {
        std::array<std::uint8_t, N> out{};
        const std::size_t n = std::min(N, bytes.size() - std::min(at, bytes.size()));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
        at += n;
        if (n < N) failed = true;
        return out;
    }
};

/// The second client's character as the town's nearby players list it, by the name the trade shows.
protocol::MemberCard road_partner_card(const protocol::Appearance& look) {
    return protocol::MemberCard{.identity = road_identity(7), .name = "Bo", .appearance = look};
}

/// The trade's answers the partner follows: accept (form 1), Offer OK (3), Trade OK (5), each moving it one phase.
bool road_trade_moves(std::uint8_t form, std::uint8_t stage) {
    return (form == 1 && stage == 0) || (form == 3 && stage == 1) || (form == 5 && stage == 2);
}

/// The party: the player leads it, the second client's character is its member; both online, with their gauges.
protocol::SnapshotParty road_party(const protocol::Identity& own, const std::string& own_name,
                                   const protocol::Appearance& look, protocol::MemberCard member) {
    protocol::MemberCard leader{.identity = own, .name = own_name, .appearance = look,
                                .pair_a_current = 100, .pair_a_max = 100, .pair_b_current = 50, .pair_b_max = 50,
                                .flag = true};
    member.pair_a_current = static_cast<std::uint16_t>(ROAD_OTHER_HP);
    member.pair_a_max = 100;
    member.pair_b_current = ROAD_OTHER_SP;
    member.pair_b_max = 50;
    member.flag = true;
    return protocol::SnapshotParty{.mode = 0, .members = {leader, member}};
}

/// A heading held to the wire's range (-pi..pi).
float road_heading(float f) {
    constexpr float PI = 3.1415927f;
    while (f > PI) f -= 2.0f * PI;
    while (f < -PI) f += 2.0f * PI;
    return f;
}

/// The party's second member in the field at the tick: it walks to and fro aside of the player's walk, `ahead` in
/// front of where the player arrived facing `facing`, 20 steps each way.
protocol::CharacterRecord road_other_field_player(const protocol::AreaLocation& location,
                                                  const std::array<float, 3>& arrived, float facing,
                                                  std::uint32_t tick, const protocol::Appearance& look) {
    const std::uint32_t leg = tick / 20 % 2, along = tick % 20;
    const float aside = ROAD_OTHER_FIELD_ASIDE -
                        ROAD_OTHER_FIELD_STEP * static_cast<float>(leg == 0 ? along : 20 - along);
    const float x = arrived[0] + ROAD_OTHER_FIELD_AHEAD * std::sin(facing) + aside * std::cos(facing);
    const float y = arrived[1] - ROAD_OTHER_FIELD_AHEAD * std::cos(facing) + aside * std::sin(facing);
    // Walking away from the player's line, then back to it.
    const float heading = road_heading(leg == 0 ? facing - 1.5707964f : facing + 1.5707964f);
    return protocol::CharacterRecord{.location = location, .identity = road_identity(7),
                                     .player = ROAD_OTHER_PLAYER, .appearance = look,
                                     .weapon = {.category = 0, .entry = 0},
                                     .pose = {.x = x, .y = y, .z = arrived[2], .facing = heading,
                                              .pose_word = tick * 256, .pose_mode = protocol::PoseMode::Walk},
                                     .hp = ROAD_OTHER_HP, .hp_max = 100, .sp = ROAD_OTHER_SP, .sp_max = 50,
                                     .code = ROAD_NO_VALUE};
}

std::vector<std::string> road_party_lines(const protocol::SnapshotParty& party) {
    std::vector<std::string> out;
    for (const auto& m : party.members) out.push_back(m.name);
    return out;
}

}  // namespace

std::array<std::uint8_t, 16> road_identity(std::size_t slot) {
    protocol::Identity id{};
    id.fill(static_cast<std::uint8_t>(0x40 + slot));
    return id;
}

std::array<std::uint8_t, 16> road_member_identity(std::size_t slot) {
    protocol::Identity id{};
    id.fill(static_cast<std::uint8_t>(0x50 + slot));
    return id;
}

/// What one session's client tells the other's: the member's character in the town, as its latest report put it.
struct RoadMemberRelay {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<protocol::TownPlayer> town;
    std::string name;
    // The member in the field, as its latest field report put it; whether its latest report was the field's, and
    // whether it has come back to the town from the field.
    std::optional<protocol::CharacterRecord> field;
    bool in_field = false;
    bool back_from_field = false;
    // The first session's answers so far, and how many of them the member's answers have been paced by: once the
    // first client has come, the member answers no faster than it, so that the two programs, each as fast as
    // its answers let it, keep step.
    std::uint64_t first_answers = 0;
    std::uint64_t paced_to = 0;
    // The reports each session has answered, when the two keep step report for report.
    std::uint64_t first_reports = 0;
    std::uint64_t member_reports = 0;
    // The first session's reports when its player came back to the town from the field.
    std::optional<std::uint64_t> first_back_at;
};

struct RoadAccountServer::State {
    std::mutex mutex;
    // The session's own player id and its characters' identities (the second client's session has its own),
    // and the relay between the two sessions, when a second client plays the member.
    std::uint32_t player = ROAD_PLAYER;
    std::uint8_t identity_base = 0x40;
    bool member_session = false;
    std::shared_ptr<RoadMemberRelay> relay;
    std::array<std::optional<RoadCharacter>, 3> slots;
    std::uint64_t list_version = 1;
    std::optional<std::size_t> selected;
    std::uint32_t tick = 0;
    std::uint16_t area_server = 1;  // the one the last entry named
    protocol::Pose town_pose;  // the town's last reported one
    bool town_walk_open = false;  // the current town visit has reported
    bool warp_sent = false;
    std::uint64_t money = 0;
    std::vector<protocol::HoldingsItem> bag{{.slot = 0, .category = 11, .id = 0, .count = 1}};
    std::optional<protocol::FieldEntity> chest;  // listed in the field answers until opened
    bool chest_opened = false;
    RoadCommerce commerce;
    RoadEnemyScript enemy_script;
    RoadPartyScript party;
    std::optional<std::pair<std::array<float, 3>, float>> field_arrival;  // where and facing how the player arrived
    std::optional<int> reports_since_purchase;
    std::optional<protocol::TradeState> trade;
    std::optional<std::array<float, 3>> enemy_at;  // listed in the field answers from then on
    // The dungeon room's leg: the scene the field answers hold the player in, where it stood when the chest
    // opened, the surface spot it left from, where the last transfer put it, where it first reported in the room,
    // and the room it is in.
    std::optional<protocol::AreaLocation> field_location;
    std::optional<std::array<float, 3>> chest_stand;
    std::optional<protocol::Pose> surface_spot;
    std::optional<protocol::Pose> placed;  // where the last transfer put the player
    std::optional<std::array<float, 3>> room_arrival;
    std::optional<protocol::DungeonRoomAdmission> room;
    // The door script: the reports since the opening snapshot (none before it), the door open, and the farthest the
    // player went towards the shut door.
    RoadRoomScript room_script;
    std::optional<int> door_reports;
    bool door_open = false;
    std::optional<float> door_held;
    RoadFaults faults;
    RoadLog log;
};

/// The identity the session gives the character of a slot.
static protocol::Identity session_identity(const RoadAccountServer::State& s, std::size_t slot) {
    protocol::Identity id{};
    id.fill(static_cast<std::uint8_t>(s.identity_base + slot));
    return id;
}

// A pose of the member's as the first session shows it: walking when it moved from the pose before, its clip word
// at the tick.
static protocol::Pose road_relayed_pose(protocol::Pose pose, const protocol::Pose* before, std::uint32_t tick) {
    const bool moved = before && (before->x != pose.x || before->y != pose.y);
    pose.pose_mode = moved ? protocol::PoseMode::Walk : protocol::PoseMode::Idle;
    pose.pose_word = tick * 256;
    return pose;
}

// The town's other player and its party card. The second client's session hands its player, as each report puts
// it (walking while it moves), to the relay and lists no other; the first session lists the relayed member where
// the member's latest report put it (none before its first, and none while the member is in the field, though its
// card stays), or, without a second client, the scripted walker.
static std::optional<std::pair<std::optional<protocol::TownPlayer>, protocol::MemberCard>> road_town_member(
    RoadAccountServer::State& s, const protocol::TownPlayer& own, bool reported) {
    if (s.member_session) {
        if (!reported || !s.selected) return std::nullopt;
        std::unique_lock lock(s.relay->mutex);
        if (s.relay->first_answers > 0 && !s.party.member_to_field) {
            s.relay->answered.wait_for(lock, std::chrono::seconds(1),
                                       [&] { return s.relay->first_answers > s.relay->paced_to; });
            s.relay->paced_to = s.relay->first_answers;
        }
        protocol::TownPlayer shown = own;
        // Back from the field, its first town pose is where it arrived, not a step from where it left the town.
        const bool before = s.relay->town && !s.relay->in_field;
        shown.pose = road_relayed_pose(own.pose, before ? &s.relay->town->pose : nullptr, s.tick);
        s.relay->town = shown;
        if (s.relay->in_field) s.relay->back_from_field = true;
        s.relay->in_field = false;
        s.relay->name = s.slots[*s.selected]->name;
        return std::nullopt;
    }
    if (s.relay) {
        std::lock_guard lock(s.relay->mutex);
        if (!s.relay->town) return std::nullopt;
        const protocol::TownPlayer& member = *s.relay->town;
        const protocol::MemberCard card{.identity = member.identity, .name = s.relay->name,
                                        .appearance = member.appearance};
        if (s.relay->in_field) return std::pair{std::nullopt, card};
        const std::array<float, 3> at{member.pose.x, member.pose.y, member.pose.z};
        if (s.log.relayed_member.empty() || s.log.relayed_member.back() != at) s.log.relayed_member.push_back(at);
        auto& returned = s.log.relayed_returned_member;
        if (s.relay->back_from_field && (returned.empty() || returned.back() != at)) returned.push_back(at);
        return std::pair{member, card};
    }
    return std::pair{road_other_player(s.tick, own.appearance), road_partner_card(own.appearance)};
}

// The member in the field. The second client's session hands its character, as each field report puts it, to the
// relay; the first session gets the member's record where its latest field report put it, in the first's own
// location (the same field), and none while the member is elsewhere.
static std::optional<protocol::CharacterRecord> road_field_member(RoadAccountServer::State& s,
                                                                  const protocol::CharacterRecord& own) {
    if (!s.relay) return std::nullopt;
    std::lock_guard lock(s.relay->mutex);
    if (s.member_session) {
        protocol::CharacterRecord shown = own;
        shown.pose = road_relayed_pose(own.pose, s.relay->field ? &s.relay->field->pose : nullptr, s.tick);
        s.relay->field = shown;
        s.relay->in_field = true;
        return std::nullopt;
    }
    if (!s.relay->in_field || !s.relay->field) return std::nullopt;
    protocol::CharacterRecord member = *s.relay->field;
    member.location = own.location;
    const std::array<float, 3> at{member.pose.x, member.pose.y, member.pose.z};
    if (s.log.relayed_field_member.empty() || s.log.relayed_field_member.back() != at)
        s.log.relayed_field_member.push_back(at);
    return member;
}

// With the member following the player, the two sessions keep step: a session that has answered more reports than
// the other waits (at most a second) for it before it answers the next. The member's session waits from its first
// report (its program may come to the town before the first's), the first's only once the member has come.
static void road_keep_step(RoadAccountServer::State& s) {
    if (!s.relay || !s.party.member_to_field) return;
    std::unique_lock lock(s.relay->mutex);
    std::uint64_t& own = s.member_session ? s.relay->member_reports : s.relay->first_reports;
    const std::uint64_t& other = s.member_session ? s.relay->first_reports : s.relay->member_reports;
    if (s.member_session || other > 0)
        s.relay->answered.wait_for(lock, std::chrono::seconds(1), [&] { return own <= other; });
    ++own;
    lock.unlock();
    s.relay->answered.notify_all();
}

// The party follows its leader back: once the first session has answered some reports since its player came back
// to the town, the member's session gives the member, still in the field, its Gate Out to the area server it came
// from, once.
static bool road_member_follows_back(RoadAccountServer::State& s) {
    if (!s.member_session || !s.relay || s.log.gate_out_server) return false;
    std::lock_guard lock(s.relay->mutex);
    return s.relay->first_back_at && s.relay->first_reports >= *s.relay->first_back_at + ROAD_MEMBER_FOLLOWS_AFTER;
}

// The commerce run's town answer: the trade the partner plays once a purchase is some reports old, then the
// player's own character record with the money.
static void road_town_commerce(RoadAccountServer::State& s, const protocol::requests::TownStateReport* report,
                               protocol::responses::TownState& state, const protocol::TownPlayer& own) {
    if (s.commerce.trade && s.reports_since_purchase && ++*s.reports_since_purchase >= ROAD_TRADE_AFTER_REPORTS) {
        if (!s.trade) {
            s.trade = protocol::TradeState{.trade_value = ROAD_TRADE, .other = road_identity(7), .flag = true,
                                           .value2 = 1};
        }
        protocol::TradeState& trade = *s.trade;
        if (report && report->request.kind == 2) {
            const std::uint8_t form = report->request.kind2.form;
            if (road_trade_moves(form, trade.stage)) {
                ++trade.stage;
                ++trade.value2;
                if (trade.stage == 1) trade.offer_b.gp = ROAD_PARTNER_GP;
                if (trade.stage == 2) trade.flags = {true, true, false, false};
                if (trade.stage == 3) {
                    trade.flags[2] = true;
                    s.money += trade.offer_b.gp;
                }
            }
            s.log.trade_answers.push_back(fmt::format("form {} phase {}", form, trade.stage));
        }
        state.snapshot.cards_a = {road_partner_card(own.appearance)};
        state.snapshot.trade = trade;
    }
    protocol::SnapshotStatus record{.level = 1, .value_c = s.money};
    record.holdings.identity = own.identity;
    record.holdings.value = ROAD_HOLDINGS;
    state.snapshot.status = record;
    s.log.money = s.money;
}

// The door script's part of a report in the room: while the door is shut the player walks up to it; standing
// against it, the next snapshot asks the door to open; some reports later the next gives it open; the player leaves
// once it stands beyond the door.
static bool road_room_door_leg(RoadAccountServer::State& s, const std::array<float, 3>& at, bool standing) {
    protocol::DungeonRoomAdmission& room = *s.room;
    if (!s.door_reports) {
        s.door_held = std::max(s.door_held.value_or(at[1]), at[1]);
        if (standing && std::abs(at[1] - ROAD_DOOR_Y) < ROAD_DOOR_NEAR) {
            s.log.door.push_back(fmt::format("held at {:.0f}", *s.door_held));
            road_room_door(room, 2, {DISC_ROOM_DOOR_FRAMES, 0, 1, 0}, 0);
            s.log.door.push_back("opening");
            s.door_reports = 0;
        }
        return false;
    }
    if (!s.door_open && ++*s.door_reports >= ROAD_DOOR_OPEN_REPORTS) {
        // What the opening leaves when its countdown ends: every frame at the clip's end, nothing requested.
        road_room_door(room, 3, {0, 0, 0, 1}, ROAD_DOOR_END);
        room.room_word = 1;  // the room's doors are open
        s.door_open = true;
        s.log.door.push_back("open");
    }
    if (s.door_open && standing && at[1] > ROAD_DOOR_Y + ROAD_DOOR_NEAR) {
        s.log.door.push_back(fmt::format("passed to {:.0f}", at[1]));
        return true;
    }
    return false;
}

// The dungeon room's leg of a field answer. Once the chest has opened, the player walks on and stands: the answer
// moves it into the first room of the field's first dungeon (the next scene visit, its room admission). In the
// room it walks and stands again: the answer moves it back to the surface where it left (the visit after). Every
// answer while it is in the room carries the room again and no other player; until a report comes from the new
// scene, the player's own record puts it where the transfer did.
static void road_room_leg(RoadAccountServer::State& s, const protocol::requests::FieldStateReport& report,
                          const std::array<float, 3>& at, bool standing, protocol::responses::FieldState& state) {
    if (!s.field_location) s.field_location = report.location;
    const bool here = report.location == *s.field_location;
    const std::uint32_t epoch = s.field_location->epoch;
    if (here && s.chest_opened && !s.chest_stand) s.chest_stand = at;
    if (here && !s.room && !s.room_arrival && s.chest_stand && standing && road_distance(*s.chest_stand, at) > 50.0f) {
        s.surface_spot = protocol::Pose{.x = at[0], .y = at[1], .z = at[2], .facing = report.facing};
        s.room = road_room(epoch + 1, s.room_script);
        s.field_location = s.room->location;
        s.placed = protocol::Pose{.x = s.room->position.x, .y = s.room->position.y, .z = s.room->position.z,
                                  .facing = s.room->facing};
        s.log.room.push_back("entered 0.0.0");
    } else if (here && s.room) {
        const bool next = std::get<protocol::Dungeon>(s.room->location.scene).room != 0;
        if (!s.room_arrival) {
            s.room_arrival = at;
            if (next) s.log.door.push_back(fmt::format("next room at {:.0f} {:.0f}", at[0], at[1]));
        }
        const bool leaves = s.room_script.door_opens && !next ? road_room_door_leg(s, at, standing)
                                                              : standing && road_distance(*s.room_arrival, at) > 50.0f;
        if (leaves && s.room_script.next_room && !next) {
            // Through the door: into the room behind it, where the player stands.
            s.log.room.push_back(fmt::format("walked {:.0f}", road_distance(*s.room_arrival, at)));
            s.room = road_next_room(epoch + 1, at, report.facing);
            s.field_location = s.room->location;
            s.placed = protocol::Pose{.x = at[0], .y = at[1], .z = at[2], .facing = report.facing};
            s.room_arrival.reset();
            s.log.room.push_back("entered 0.0.1");
        } else if (leaves) {
            s.room.reset();
            s.field_location = protocol::AreaLocation{protocol::Surface{}, epoch + 1};
            s.placed = s.surface_spot;
            s.log.room.push_back(fmt::format("walked {:.0f}", road_distance(*s.room_arrival, at)));
            s.log.room.push_back("left to the surface");
        }
    }
    state.location = *s.field_location;
    state.room = s.room;
    // The other players stay on the surface: a room's answers list none of them.
    if (s.room) std::erase_if(state.characters, [&](const auto& record) { return record.player != s.player; });
    const bool moved = report.location != *s.field_location;
    for (protocol::CharacterRecord& record : state.characters) {
        record.location = *s.field_location;
        if (record.player == s.player && moved && s.placed) record.pose = *s.placed;
    }
}

static std::vector<std::vector<std::uint8_t>> road_answers(RoadAccountServer::State& s, std::span<const std::uint8_t> request) {
    std::lock_guard lock(s.mutex);
    if (request.size() < protocol::ACCOUNT_HEADER_BYTES) return {};
    const std::uint8_t kind = request[6];
    RoadReader in{request, protocol::ACCOUNT_HEADER_BYTES};
    std::string seen = std::to_string(kind);
    std::vector<RoadBytes> out;
    const auto area = [](std::uint16_t server) -> std::uint16_t { return server == 0 ? 1 : server; };
    switch (kind) {
        case 19: out.push_back(road_message(147, RoadBytes{0, 0, 0, 7})); break;
        case 1: {
            RoadBytes body(16, 0xE1);
            protocol::append_u64(body, ROAD_ACCOUNT);
            body.insert(body.end(), 32, 0xE2);
            body.insert(body.end(), 17, 0);  // session value, account serial, flag
            out.push_back(road_message(129, body));
            break;
        }
        case 12: out.push_back(road_message(139, RoadBytes{0})); break;
        case 3: {
            (void)in.be(2);  // the operation's length
            (void)in.be(4);  // the identity message's length
            const auto magic = in.array<4>();
            (void)in.be(2);
            const std::uint8_t op = in.byte();
            (void)in.be(8);
            const auto nonce = in.array<16>();
            if (in.failed || !std::ranges::equal(magic, std::string_view("KVI2"))) break;
            seen += "." + std::to_string(op);
            RoadBytes body;
            if (op == 1) {  // the list
                protocol::append_u64(body, s.list_version);
                for (std::size_t i = 0; i < s.slots.size(); ++i) {
                    protocol::append_u8(body, s.slots[i] ? 1 : 0);
                    if (s.slots[i]) road_entry(body, *s.slots[i], i, session_identity(s, i));
                }
                out.push_back(road_identity_response(129, nonce, body));
            } else if (op == 2) {  // a save of a new character
                (void)in.be(8);
                const std::uint8_t slot = in.byte();
                RoadCharacter c;
                const std::uint8_t length = in.byte();
                for (std::uint8_t i = 0; i < length; ++i) c.name.push_back(static_cast<char>(in.byte()));
                c.appearance = in.array<4>();
                c.number = static_cast<std::uint16_t>(in.be(2));
                if (in.failed || slot >= s.slots.size()) break;
                s.slots[slot] = c;
                ++s.list_version;
                s.log.characters.push_back(c.name);
                road_entry(body, c, slot, session_identity(s, slot));
                protocol::append_u64(body, slot);
                out.push_back(road_identity_response(130, nonce, body));
            } else if (op == 3) {  // the start of a listed character
                const auto who = in.array<16>();
                std::optional<std::size_t> slot;
                for (std::size_t i = 0; i < s.slots.size(); ++i)
                    if (s.slots[i] && session_identity(s, i) == who) slot = i;
                if (!slot) break;
                s.selected = slot;
                protocol::identity::RetainedCharacter retained;
                retained.character.identity = who;
                retained.character.value = ROAD_LEASE + *slot;
                retained.character.name = s.slots[*slot]->name;
                retained.character.number = s.slots[*slot]->number;
                const auto& a = s.slots[*slot]->appearance;
                retained.character.appearance = {.character_class = a[0], .colour = a[3], .variant = a[2], .model = a[1]};
                retained.value = ROAD_LEASE + *slot;
                retained.slot = 1;
                protocol::Nonce n{};
                std::ranges::copy(nonce, n.begin());
                const RoadBytes identity = encode_retained_identity_reply(ROAD_ACCOUNT, n, retained);
                RoadBytes wrapped;
                protocol::append_u16(wrapped, static_cast<std::uint16_t>(identity.size()));
                protocol::append_bytes(wrapped, identity);
                out.push_back(road_message(130, wrapped));
            } else if (op == 7) {  // the release
                s.selected.reset();
                out.push_back(road_identity_response(135, nonce, {}));
            }
            break;
        }
        case 5: {  // the area server switch
            (void)in.be(8);
            (void)in.array<16>();
            const auto who = in.array<16>();
            (void)in.be(8);
            const auto server = static_cast<std::uint16_t>(in.be(2));
            if (in.failed) break;
            if (s.faults.refuse_area_server) {
                out.push_back(road_message(255, RoadBytes{*s.faults.refuse_area_server, 0, 0, 0, 0}));
                break;
            }
            protocol::responses::AreaServerTicket ticket{.area_server = area(server), .character = who,
                                                         .expires_at = road_wall_ms() + 600'000};
            ticket.ticket.fill(0x7A);
            RoadBytes body(ticket.ticket.begin(), ticket.ticket.end());
            protocol::append_u16(body, ticket.area_server);
            protocol::append_bytes(body, ticket.character);
            protocol::append_u64(body, ticket.expires_at);
            out.push_back(road_message(132, body));
            break;
        }
        case 6: {  // the entry with the ticket
            (void)in.array<32>();
            const auto server = static_cast<std::uint16_t>(in.be(2));
            if (in.failed || !s.selected) break;
            ++s.log.town_entries;
            s.area_server = area(server);
            if (s.relay && !s.member_session && s.log.field_reports > 0) {  // the player is back from the field
                std::lock_guard lock(s.relay->mutex);
                if (!s.relay->first_back_at) s.relay->first_back_at = s.relay->first_reports;
            }
            s.town_pose = {};
            s.town_walk_open = false;
            // The player arrives at the root town's item shop.
            protocol::responses::RootTownAdmission admission{.player = s.player,
                                                             .character = session_identity(s, *s.selected),
                                                             .area_server = server,
                                                             .pose = s.commerce.at_magic_shop
                                                                         ? ROAD_MAGIC_SHOP_SPOT
                                                                         : ROAD_SHOP_SPOT};
            admission.holdings.identity = admission.character;
            admission.holdings.value = ROAD_HOLDINGS;
            // The starter weapon, equipped: the catalog's first piece of equipment; in the bag its one item.
            admission.holdings.equipment.push_back({.position = 4, .item = {.category = 0, .entry = 0}});
            admission.holdings.items = s.bag;
            s.log.bag = road_bag_lines(s.bag);
            out.push_back(road_area_response(admission));
            break;
        }
        case 9: {  // a town report
            road_keep_step(s);
            ++s.log.town_reports;
            const auto decoded = decode_state_report_message(request);
            const auto* report = decoded ? std::get_if<protocol::requests::TownStateReport>(&*decoded) : nullptr;
            bool standing = false;
            if (report) {
                const std::array<float, 3> at{report->position.x, report->position.y, report->position.z};
                if (!std::exchange(s.town_walk_open, true)) s.log.town_walks.push_back({.first = at, .last = at});
                auto& walk = s.log.town_walks.back();
                standing = road_distance(walk.last, at) == 0.0f;
                walk.last = at;
                walk.farthest = std::max(walk.farthest, road_distance(walk.first, at));
                s.town_pose = {.x = at[0], .y = at[1], .z = at[2], .facing = report->facing};
            }
            if (s.faults.drop_at_town_report != 0 && s.log.town_reports >= s.faults.drop_at_town_report) {
                s.faults.drop_at_town_report = 0;
                ++s.log.connections_dropped;
                out.push_back({});
                break;
            }
            protocol::responses::TownState state;
            state.page = {.snapshot_tick = ++s.tick, .player = s.player, .first_page = true, .last_page = true};
            // The town's one player: the admitted character, with its look and weapon.
            // The server takes the reported position as the player's own.
            protocol::TownPlayer own{.player = s.player, .weapon = {.category = 0, .entry = 0}, .pose = s.town_pose};
            if (s.selected) {
                own.identity = session_identity(s, *s.selected);
                const auto& a = s.slots[*s.selected]->appearance;
                own.appearance = {.character_class = a[0], .colour = a[3], .variant = a[2], .model = a[1]};
            }
            state.players.push_back(own);
            // The town's other player: the second client's character where its session last put it, or the
            // scripted walker; the second client's own session lists only its player.
            const auto member = road_town_member(s, own, report != nullptr);
            if (member && member->first) state.players.push_back(*member->first);
            if (s.party.with_other_player && s.selected && (!s.relay || member)) {
                state.snapshot.party = road_party(own.identity, s.slots[*s.selected]->name, own.appearance,
                                                  member ? member->second : road_partner_card(own.appearance));
                s.log.party = road_party_lines(*state.snapshot.party);
                // The first answer with the party is the member's joining: its result says so.
                if (s.log.party_joins.empty()) {
                    state.snapshot.outcome.outcome = ROAD_PARTY_JOINED;
                    s.log.party_joins.push_back(s.log.town_reports);
                }
            }
            // A shop's purchase or sale: done, with the money it leaves.
            if (report && report->item_use.form != -1) {
                const auto& use = report->item_use;
                s.log.shop_requests.push_back(fmt::format("{} {}.{} shop {} x{}{}", use.form, use.bytes[0], use.value,
                                                          use.bytes[1], use.bytes[2], use.second ? " sold" : ""));
                s.money = use.second ? s.money + ROAD_SALE_PRICE : s.money;
                if (use.second)
                    std::erase_if(s.bag, [&](const protocol::HoldingsItem& item) {
                        return item.category == use.bytes[0] && item.id == use.value;
                    });
                if (!use.second && s.commerce.money) {  // a purchase costs its price and goes into the bag
                    s.money -= std::min<std::uint64_t>(s.money, ROAD_ITEM_PRICE * use.bytes[2]);
                    auto held = std::ranges::find_if(s.bag, [&](const protocol::HoldingsItem& item) {
                        return item.category == use.bytes[0] && item.id == use.value;
                    });
                    if (held != s.bag.end()) held->count = static_cast<std::uint8_t>(held->count + use.bytes[2]);
                    s.log.bag = road_bag_lines(s.bag);
                    s.reports_since_purchase = 0;
                }
                state.outcome = {.kind = static_cast<std::uint16_t>(use.second ? ROAD_SHOP_SOLD : ROAD_SHOP_BOUGHT),
                                 .outcome_value = s.money};
            }
            if (s.commerce.money) road_town_commerce(s, report, state, own);
            // Walked away from the arrival and standing: the warp into the field is allowed, once (the second
            // client's character stays in the town unless it follows the player).
            if ((!s.member_session || s.party.member_to_field) && !s.warp_sent && standing && !s.log.town_walks.empty() &&
                road_distance(s.log.town_walks.back().first, s.log.town_walks.back().last) > 100.0f) {
                s.warp_sent = true;
                s.log.warp_words = road_field_words();
                const auto town = static_cast<std::uint16_t>(std::min<std::uint16_t>(s.area_server, 5));
                state.snapshot.extra_values = protocol::ExtraValues{.value = town, .numbers = *s.log.warp_words};
            }
            out.push_back(road_area_response(state));
            break;
        }
        case 10: {  // a field transfer from the town
            const auto town = static_cast<std::uint16_t>(in.be(2));
            std::array<std::uint32_t, 3> words{};
            for (auto& w : words) w = static_cast<std::uint32_t>(in.be(4));
            if (in.failed) break;
            s.log.field_words = words;
            s.field_arrival.reset();
            protocol::responses::GeneratedFieldAdmission admission;
            admission.area = road_surface_area(area(town), words);
            out.push_back(road_area_response(admission));
            break;
        }
        case 11: {  // a field report
            road_keep_step(s);
            ++s.log.field_reports;
            const auto decoded = decode_state_report_message(request);
            const auto* report = decoded ? std::get_if<protocol::requests::FieldStateReport>(&*decoded) : nullptr;
            if (s.faults.drop_at_field_report != 0 && s.log.field_reports >= s.faults.drop_at_field_report) {
                s.faults.drop_at_field_report = 0;
                ++s.log.connections_dropped;
                out.push_back({});
                break;
            }
            protocol::responses::FieldState state;
            state.page = {.snapshot_tick = ++s.tick, .player = s.player, .first_page = true, .last_page = true};
            if (report) {
                const std::array<float, 3> at{report->position.x, report->position.y, report->position.z};
                const bool standing = s.log.last_field_position && road_distance(*s.log.last_field_position, at) == 0.0f;
                if (!s.log.first_field_position) s.log.first_field_position = at;
                s.log.last_field_position = at;
                const bool walked = road_distance(*s.log.first_field_position, at) > 50.0f;
                state.location = report->location;  // the player stays where the field is
                // Every answer closes the field's simulation frames up to its tick: the events of a frame play
                // once it is closed.
                state.state_c = s.tick;
                // The field's one player: the admitted character where it reported itself.
                protocol::CharacterRecord own{.location = report->location, .player = s.player,
                                              .weapon = {.category = 0, .entry = 0},
                                              .pose = {.x = at[0], .y = at[1], .z = at[2], .facing = report->facing},
                                              .hp = 100, .hp_max = 100, .sp = 50, .sp_max = 50,
                                              .code = ROAD_NO_VALUE};  // no online effect shows on it
                if (s.selected) {
                    own.identity = session_identity(s, *s.selected);
                    const auto& a = s.slots[*s.selected]->appearance;
                    own.appearance = {.character_class = a[0], .colour = a[3], .variant = a[2], .model = a[1]};
                }
                state.characters.push_back(own);
                // The second client's own session lists its character alone: no party, chest, enemy or room; its
                // Gate Out comes from the server when it follows the player back.
                if (s.member_session) {
                    (void)road_field_member(s, own);
                    if (road_member_follows_back(s)) {
                        s.log.gate_out_server = s.area_server;
                        state.snapshot.party_value = s.area_server;
                    }
                    out.push_back(road_area_response(state));
                    break;
                }
                // The party's second member, scripted here: in the snapshot's party and walking in the field. A
                // second client's member gives the field's party card, and is listed where it walks if it came.
                std::optional<protocol::MemberCard> relayed;
                if (s.relay) {
                    std::lock_guard lock(s.relay->mutex);
                    if (s.relay->town)
                        relayed = protocol::MemberCard{.identity = s.relay->town->identity, .name = s.relay->name,
                                                       .appearance = s.relay->town->appearance};
                }
                if (const auto member = road_field_member(s, own)) state.characters.push_back(*member);
                if (s.party.with_other_player && s.selected && relayed) {
                    state.snapshot.party =
                        road_party(own.identity, s.slots[*s.selected]->name, own.appearance, *relayed);
                    s.log.party = road_party_lines(*state.snapshot.party);
                } else if (s.party.with_other_player && s.selected && !s.relay) {
                    state.snapshot.party = road_party(own.identity, s.slots[*s.selected]->name, own.appearance,
                                                      road_partner_card(own.appearance));
                    s.log.party = road_party_lines(*state.snapshot.party);
                    if (!s.field_arrival) s.field_arrival = std::pair{at, report->facing};
                    const auto other = road_other_field_player(report->location, s.field_arrival->first,
                                                               s.field_arrival->second, s.tick, own.appearance);
                    const std::array<float, 3> there{other.pose.x, other.pose.y, other.pose.z};
                    if (!s.log.first_other_field_position) s.log.first_other_field_position = there;
                    s.log.last_other_field_position = there;
                    ++s.log.other_field_answers;
                    state.characters.push_back(other);
                }
                // Walked and standing, the player finds a chest in front of it, listed until a report asks to
                // open it; then the answer leaves it out (it opens), its item goes into the bag and is received.
                if (!s.chest && walked && standing) {
                    s.chest = road_chest(at, report->facing);
                    s.log.chest_position = std::array<float, 3>{s.chest->x, s.chest->y, s.chest->z};
                }
                if (s.chest && !s.chest_opened && report->id_i) {
                    s.log.pickups.push_back(fmt::format("open {}", *report->id_i));
                    if (*report->id_i == ROAD_CHEST) {
                        s.chest_opened = true;
                        const std::uint8_t slot = s.bag.empty() ? 0 : static_cast<std::uint8_t>(s.bag.back().slot + 1);
                        s.bag.push_back({.slot = slot, .category = ROAD_CHEST_ITEM.category,
                                         .id = ROAD_CHEST_ITEM.entry, .count = 1});
                        state.outcome = {.kind = ROAD_ITEM_RECEIVED, .item = ROAD_CHEST_ITEM};
                        protocol::Holdings holdings{.identity = own.identity, .value = ROAD_HOLDINGS, .items = s.bag};
                        holdings.equipment.push_back({.position = 4, .item = {.category = 0, .entry = 0}});
                        state.holdings = std::move(holdings);
                        s.log.pickups.push_back(fmt::format("gave {}.{}", ROAD_CHEST_ITEM.category, ROAD_CHEST_ITEM.entry));
                        s.log.bag = road_bag_lines(s.bag);
                    }
                }
                if (s.chest && !s.chest_opened) state.entities.push_back(*s.chest);
                // An enemy stands ahead of the arrived player, aside of its walk, for a while.
                if (s.log.field_reports == ROAD_ENEMY_LISTED && !s.enemy_at) {
                    const float f = report->facing;
                    s.enemy_at = {at[0] + ROAD_ENEMY_AHEAD * std::sin(f) + ROAD_ENEMY_ASIDE * std::cos(f),
                                  at[1] - ROAD_ENEMY_AHEAD * std::cos(f) + ROAD_ENEMY_ASIDE * std::sin(f), at[2]};
                    s.log.enemy.push_back(fmt::format("listed {}", ROAD_ENEMY));
                }
                if (s.enemy_at && s.log.field_reports == ROAD_ENEMY_LEAVES) s.log.enemy.push_back(fmt::format("left {}", ROAD_ENEMY));
                if (s.enemy_at && s.log.field_reports < ROAD_ENEMY_LEAVES) {
                    const bool attacking = s.log.field_reports >= ROAD_ENEMY_ATTACKS;
                    if (s.log.field_reports == ROAD_ENEMY_ATTACKS) s.log.enemy.push_back(fmt::format("attacked {}", ROAD_ENEMY));
                    state.actors.push_back(road_enemy(*s.enemy_at, attacking));
                }
                if (s.enemy_script.casts && s.enemy_at && s.log.field_reports == ROAD_ENEMY_CASTS) {
                    const protocol::field_events::Kind9 cast{.entity = protocol::EntityId{ROAD_ENEMY},
                                                             .actor = protocol::EntityId{ROAD_ENEMY},
                                                             .other_actor = protocol::PlayerId{ROAD_PLAYER},
                                                             .placement = {at[0], at[1], at[2], 1.0f},
                                                             .skill = ROAD_ENEMY_SPELL};
                    state.events.push_back({.id = ROAD_ENEMY_CAST_EVENT, .frame = s.tick, .body = cast});
                    s.log.enemy.push_back(fmt::format("cast {} at {}", ROAD_ENEMY_SPELL, ROAD_PLAYER));
                }
                road_room_leg(s, *report, at, standing, state);
                // The Gate Out asks to go back to the field's area server: allowed.
                if (report->request.kind == 22) {
                    s.log.gate_out_server = report->request.area_server;
                    state.snapshot.party_value = report->request.area_server;
                }
            }
            out.push_back(road_area_response(state));
            break;
        }
        default: break;
    }
    if (s.log.requests.empty() || s.log.requests.back() != seen || (kind != 9 && kind != 11))
        s.log.requests.push_back(seen);
    if (s.relay && !s.member_session) {
        {
            std::lock_guard lock(s.relay->mutex);
            ++s.relay->first_answers;
        }
        s.relay->answered.notify_all();
    }
    return out;
}

RoadAccountServer::RoadAccountServer(std::vector<RoadCharacter> characters, RoadFaults faults, int connections,
                                     RoadCommerce commerce, RoadEnemyScript enemy, RoadPartyScript party,
                                     RoadRoomScript room)
    : state_(std::make_shared<State>()) {
    state_->enemy_script = enemy;
    state_->room_script = room;
    state_->party = party;
    for (std::size_t i = 0; i < characters.size() && i < state_->slots.size(); ++i) state_->slots[i] = characters[i];
    state_->faults = faults;
    state_->commerce = commerce;
    state_->money = commerce.money.value_or(0);
    const auto serve = [connections](const std::shared_ptr<State>& state) {
        const auto& certs = TlsCertificates::shared();
        std::vector<AccountServerStep> script;
        script.reserve(ROAD_ANSWERS_PER_CONNECTION);
        const AccountServerStep answer = account_server_answer(
            [state](std::span<const std::uint8_t> request) { return road_answers(*state, request); });
        script.assign(ROAD_ANSWERS_PER_CONNECTION, answer);
        return std::make_unique<AccountTestServer>(
            AccountServerOptions{.cert = certs.server_cert,
                                 .key = certs.server_key,
                                 .connections = connections,
                                 .read_timeout = std::chrono::seconds(600),
                                 // The program starts slowly on a loaded machine (its disc is checked first),
                                 // and between two connections it may step for a long while.
                                 .first_wait = std::chrono::seconds(300),
                                 .later_wait = std::chrono::seconds(300)},
            std::move(script));
    };
    if (party.member_client) {
        // The second client's session: an account of its own, which its client fills, and its own player.
        state_->relay = std::make_shared<RoadMemberRelay>();
        member_state_ = std::make_shared<State>();
        member_state_->player = ROAD_OTHER_PLAYER;
        member_state_->identity_base = 0x50;
        member_state_->member_session = true;
        member_state_->party.member_to_field = party.member_to_field;
        member_state_->relay = state_->relay;
        member_server_ = serve(member_state_);
    }
    server_ = serve(state_);
}

RoadAccountServer::~RoadAccountServer() = default;

RoadLog RoadAccountServer::log() const {
    std::lock_guard lock(state_->mutex);
    return state_->log;
}

RoadLog RoadAccountServer::member_log() const {
    if (!member_state_) return {};
    std::lock_guard lock(member_state_->mutex);
    return member_state_->log;
}

void RoadAccountServer::set_faults(const RoadFaults& faults) {
    std::lock_guard lock(state_->mutex);
    state_->faults = faults;
}

}  // namespace ostwend::support
