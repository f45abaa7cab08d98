/*
 * Checks how a field moves its player to another area: choosing the kind of transfer, finding the
 * player's admission, and carrying out or refusing a room, cathedral or surface move.
 * transfer_field loads a field and installs a UI that records what it is asked. transfer_dirty
 * then fills the scene with leftovers, which a successful move must clear. Refusals are checked by
 * comparing a transfer_view taken before the call with one taken after it, so a move has to finish
 * its checks and build its new parts before it changes the scene. The admission must carry the
 * epoch directly after the current one.
 */
#include "client/field/transfer_admission.hpp"

#include "client/field/field_load.hpp"
#include "client/field/pond_state.hpp"
#include "data/tables/dungeon_styles.hpp"
#include "support/field_effect_fakes.hpp"
#include "support/field_load_disc.hpp"
#include "support/refusing_field_ui.hpp"

#include "dungeon_rooms_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace ostwend::client {
namespace {

// The archive's avatar members are chosen from this look and the load request carries it too, so
// the load finds the model and clips it asks for.
const protocol::Appearance TRANSFER_LOOK{.character_class = 0, .colour = 0, .variant = 4, .model = 0};
constexpr std::uint32_t TRANSFER_PLAYER = 61;
// Both the loaded character and the admission entries carry these bytes. Flipping a single bit in
// an entry is enough to have it refused as another character.
constexpr std::array<std::uint8_t, 16> TRANSFER_IDENTITY{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};

std::shared_ptr<const data::Archive> transfer_archive() {
    // Built on the first call and kept for the whole process, so the loads and transfers share one
    // archive.
    static const auto archive = [] {
        const auto clips = avatar_clip_set(TRANSFER_LOOK).value();
        const support::AvatarMembers player{
            .model = clips.names.model,
            .clips = {clips.clips.begin(), clips.clips.begin() + static_cast<std::ptrdiff_t>(clips.filled)},
            .weapon = "wpn01"};
        return support::field_load_archive("transfer_archive", support::field_load_members(player));
    }();
    return archive;
}

/// What the UI was asked to do by the transfers.
struct TransferUiLog {
    // Counts reset_field_ui calls. The refusal tests expect it to be still 0 after their last
    // case, which shows that a refused move does not reach the player's UI.
    int resets = 0;
    int dropped_items = 0;
    // Kept in call order, so back() is the place given by the latest transfer.
    std::vector<FieldUiPlace> places;
    std::vector<std::int32_t> closings;
};

// Holds the log by reference, so the log must outlive the scene that owns this UI. The tests
// declare the log before the scene, and locals are destroyed in reverse order.
class TransferUi final : public support::RefusingFieldUi {
public:
    explicit TransferUi(TransferUiLog& log, std::int32_t pond_state = -1) : log_(log), pond_(pond_state) {}
    void reset_field_ui() override { ++log_.resets; }
    void attach_field(const FieldUiPlace& place) override { log_.places.push_back(place); }
    void mark_outgoing_item_sent() override { ++log_.dropped_items; }
    std::int32_t pond_window_state() const override { return pond_; }
    // Stores the state as well as logging it, so a later pond_window_state call reports the window
    // as closing and no longer as open.
    void enter_pond_closing(std::int32_t state) override {
        log_.closings.push_back(state);
        pond_ = state;
    }

private:
    TransferUiLog& log_;
    std::int32_t pond_;
};

// The field type decides what the area can generate. Type 4 is used for the dungeon field and has
// no ordinary surface, which the last surface case relies on; type 3 is used for the Doze Rivero.
AreaAdmission transfer_area(std::uint32_t event, std::uint32_t field_type) {
    AreaAdmission a;
    a.words = {1, 14, 27};
    a.event = event;
    a.event_variant = 1;
    a.event_stage = 4;
    a.scene_kind = 2;
    a.area_class = 13;
    a.attrs.field_type = field_type;
    // Taken from the attributes so that the background agrees with the area's weather.
    a.background = static_cast<std::int32_t>(a.attrs.weather);
    return a;
}

// The index picks one of the area's dungeons and the epoch numbers the visit. Room 0 at epoch 0 is
// where the dungeon field starts, so epoch 1 is the next one it may accept.
protocol::DungeonRoomAdmission transfer_room(std::uint8_t index, std::uint32_t epoch) {
    protocol::DungeonRoomAdmission room = fixture::room_admission(index, 0, 0);
    room.location.epoch = epoch;
    room.facing = 0.25f;
    const auto styles = data::dungeon_styles_for_field_type(4).value();
    // An index past the list keeps the fixture's own kind. That lets a refusal test ask for
    // dungeon 5 without reading beyond the styles.
    if (index < styles.size()) room.room_kind = styles[index];  // the doors' style
    return room;
}

/// A loaded field with the recording UI installed: the first room of a dungeon area, or the Doze Rivero.
std::unique_ptr<FieldScene> transfer_field(bool dungeon, TransferUiLog& log) {
    FieldLoadRequest r;
    r.image_path = support::field_load_disc_path();
    r.archive = transfer_archive();
    r.admission = dungeon ? transfer_area(0, 4) : transfer_area(16, 3);
    // A dungeon load needs its first room along with the area. The other field is loaded without
    // one and starts in section 0 of the holy ground.
    if (dungeon) r.room = transfer_room(0, 0);
    r.player_id = TRANSFER_PLAYER;
    r.appearance = TRANSFER_LOOK;
    r.character_identity = TRANSFER_IDENTITY;
    r.loadout.equipment = {{.position = 4, .item = {0, 0}}};
    auto services = support::bare_effect_field_services();
    services->dungeon_generator = std::make_shared<fixture::StyleRoomGenerator>();
    services->dungeon_look = std::make_shared<fixture::StyleRoomLook>();
    auto loaded = load_field_scene(std::move(r), services);
    // GoogleTest evaluates the streamed message just when the check fails, so error() is not
    // called on a loaded scene. A failed load returns null, and the tests stop on that with
    // ASSERT_NE.
    EXPECT_TRUE(loaded.has_value()) << loaded.error();
    if (!loaded) return nullptr;
    (*loaded)->ui = std::make_unique<TransferUi>(log);
    // The recording UI is installed after the load, so the log contains nothing from the loading
    // itself.
    return std::move(*loaded);
}

/// The members a transfer replaces or resets, compared before and after a refused one.
struct TransferView {
    protocol::AreaLocation location;
    std::uint64_t area_kind = 0;
    // Kept as a bare address: a replaced object shows up as a different pointer, and the large
    // scene types need no comparison of their own. The other pointers here work in the same way.
    const void* room = nullptr;
    const void* holy_ground = nullptr;
    const void* surface = nullptr;
    bool surface_field = false;
    const void* resources = nullptr;
    std::uint32_t portal_word = 0;
    // The count grows if a refused room leaves newly generated data behind in the dungeon's
    // origin.
    std::size_t generated = 0;
    std::vector<SoundRequest> sounds;
    data::NativeVec4 position{};
    data::NativeVec4 rotation{};
    std::uint8_t entering = 0;
    FieldPhase phase;
    std::uint8_t changed = 0;
    std::uint8_t server_ui_byte = 0;
    FieldPendingId outgoing_action;
    FieldTarget target;
    std::size_t remote_players = 0;
    // The defaulted comparison takes in all the members, so a member added here is checked as soon
    // as transfer_view fills it.
    friend bool operator==(const TransferView&, const TransferView&) = default;
};

// Parts that a field may lack, such as the effects, portals and dungeon origin, are read as null
// or 0, so one snapshot function serves both the dungeon field and the Doze Rivero.
TransferView transfer_view(const FieldScene& s) {
    return {.location = s.location,
            .area_kind = s.area_kind,
            .room = s.room.get(),
            .holy_ground = s.holy_ground.get(),
            .surface = s.surface_area.get(),
            .surface_field = s.surface_field.has_value(),
            .resources = s.effects ? s.effects->scene_resources.get() : nullptr,
            .portal_word = s.portals ? s.portals->scene_word : 0,
            .generated = s.dungeon_origin ? s.dungeon_origin->generated.size() : 0,
            .sounds = s.sound_requests,
            .position = s.motion.position,
            .rotation = s.motion.rotation,
            .entering = s.entering,
            .phase = s.scene_phase,
            .changed = s.scene_changed,
            .server_ui_byte = s.server_ui_byte,
            .outgoing_action = s.outgoing_action,
            .target = s.current_target,
            .remote_players = s.remote_players.size()};
}

/// Per-scene state a page may have left, which every transfer clears.
void transfer_dirty(FieldScene& s) {
    // The values must differ from those a finished transfer leaves, or a forgotten reset would go
    // unnoticed. scene_changed, for example, is 0 here and 1 afterwards, and tail_bytes[1] is 0
    // here and 3 afterwards.
    s.scene_phase = {SCENE_SETTLED, 4};
    s.scene_changed = 0;
    s.server_ui_byte = 9;
    s.outgoing_action = {1, 77};
    s.pending_target_label = {1, 5};
    s.current_target = {.kind = 0, .character = 0, .object = 77};
    s.remote_players[90] = FieldRemotePlayer{};
    // Player 90 goes into both the remote players and the seen players, so clearing one without
    // the other fails the test.
    s.seen_players.insert(90);
    // Two requests left from earlier in the step. A transfer must drop them even when it queues no
    // music of its own.
    s.sound_requests = {SoundRequest{.kind = 1}, SoundRequest{.kind = 3}};
    s.warp_request = protocol::ItemUseRequest{};
    s.server_bind = 4;
    s.combat_state = 2;
    s.combat_proximity = 10.0f;
    s.report_action[0] = 0;
    s.tail_bytes[1] = 0;
    s.position_adopted = 1;
    // Together with the speed below this stands for an action in progress. The transfer has to end
    // the hold and bring the speed back to zero.
    s.action_hold = {1, 30};
    s.motion.speed = support::f(3.0f);
}

// Reinterprets the stored bits, so the expected values can be written as ordinary floats without
// any rounding.
float transfer_float(data::NativeFloat v) { return std::bit_cast<float>(v.bits); }

// Turning success into "ok" lets one comparison cover both outcomes, and a failing test then
// prints the reason for the refusal.
std::string transfer_error(const std::expected<void, std::string>& result) {
    return result ? std::string("ok") : result.error();
}

// The type of the requested scene names the kind of transfer, and None needs both the epoch and
// the scene to be equal. Dungeon{1, 2, 3} to itself is therefore still a Room transfer when the
// epoch goes from 3 to 5. A surface has no fields of its own, so between two surfaces the epoch
// alone decides.
TEST(SelectFieldTransfer, ComparesTheEpochAndTagFirstThenTheScene) {
    using protocol::Dungeon;
    using protocol::HolyGround;
    using protocol::Surface;
    const struct {
        protocol::AreaLocation current;
        protocol::AreaLocation requested;
        FieldTransferKind kind;
    } cases[] = {
        {{Surface{}, 3}, {Surface{}, 3}, FieldTransferKind::None},
        {{Surface{}, 3}, {Surface{}, 4}, FieldTransferKind::Surface},
        {{HolyGround{0}, 3}, {HolyGround{0}, 3}, FieldTransferKind::None},
        {{HolyGround{0}, 3}, {HolyGround{1}, 3}, FieldTransferKind::Cathedral},
        {{HolyGround{0}, 3}, {HolyGround{0}, 4}, FieldTransferKind::Cathedral},
        {{Dungeon{1, 2, 3}, 3}, {Dungeon{1, 2, 3}, 3}, FieldTransferKind::None},
        {{Dungeon{1, 2, 3}, 3}, {Dungeon{1, 2, 4}, 3}, FieldTransferKind::Room},
        {{Dungeon{1, 2, 3}, 3}, {Dungeon{1, 2, 3}, 5}, FieldTransferKind::Room},
        {{Dungeon{1, 2, 3}, 3}, {Surface{}, 3}, FieldTransferKind::Surface},
        {{Surface{}, 3}, {Dungeon{0, 0, 0}, 3}, FieldTransferKind::Room},
        {{Surface{}, 3}, {HolyGround{1}, 3}, FieldTransferKind::Cathedral},
    };
    for (const auto& c : cases)
        EXPECT_EQ(select_field_transfer(c.current, c.requested), c.kind)
            << protocol::describe_area_location(c.current) << " -> " << protocol::describe_area_location(c.requested);
}

// Player, epoch and scene must match together. Entry 0 belongs to another player, entry 1 to an
// older epoch and entry 2 to another scene. Entries 3 and 5 are equal, so comparing addresses is
// what proves that the first one wins.
TEST(FindTransferAdmission, TakesThePlayersFirstEntryAtTheRequestedEpochAndScene) {
    const auto entry = [](std::uint32_t player, protocol::AreaLocation location) {
        AdmissionEntry e;
        e.player_id = player;
        e.location = location;
        return e;
    };
    const std::vector<AdmissionEntry> entries{
        entry(8, {protocol::Surface{}, 4}),          entry(7, {protocol::Surface{}, 3}),
        entry(7, {protocol::HolyGround{0}, 4}),      entry(7, {protocol::Surface{}, 4}),
        entry(7, {protocol::HolyGround{1}, 4}),      entry(7, {protocol::Surface{}, 4}),
    };
    EXPECT_EQ(find_surface_admission(entries, 7, {protocol::Surface{}, 4}), &entries[3]);
    EXPECT_EQ(find_surface_admission(entries, 9, {protocol::Surface{}, 4}), nullptr);
    // The section is part of the match: entry 2 has the right player and epoch but section 0, so
    // the search must go on to entry 4.
    EXPECT_EQ(find_cathedral_admission(entries, 7, {protocol::HolyGround{1}, 4}), &entries[4]);
    EXPECT_EQ(find_cathedral_admission(entries, 7, {protocol::HolyGround{0}, 5}), nullptr);
}

// Makes two moves in a row, to room 0 at epoch 1 and to room 1 at epoch 2. The second is accepted
// because the first one advanced the scene's epoch.
TEST(AdmitRoomTransfer, MovesIntoTheRoomAndQueuesMusicOnlyForAnotherStyle) {
    TransferUiLog log;
    auto scene = transfer_field(true, log);
    ASSERT_NE(scene, nullptr);
    // Read before the move, because the move replaces the room and the scene resources.
    const std::uint8_t first_style = scene->room->dungeon->dungeon.style;
    const void* old_resources = scene->effects->scene_resources.get();
    transfer_dirty(*scene);

    // The same room again at the next visit: the style is kept, so no music request, and the step's earlier
    // requests are gone.
    ASSERT_EQ(transfer_error(admit_room_transfer(*scene, transfer_archive(), transfer_room(0, 1))), "ok");
    EXPECT_EQ(scene->location, transfer_room(0, 1).location);
    EXPECT_TRUE(scene->sound_requests.empty());
    EXPECT_NE(scene->effects->scene_resources.get(), old_resources);
    EXPECT_EQ(scene->area_kind, 1u);
    EXPECT_EQ(transfer_float(scene->motion.position[0]), 1000.0f);
    // The facing from the admission becomes the third component of the rotation.
    EXPECT_EQ(transfer_float(scene->motion.rotation[2]), 0.25f);
    // The action hold put the motion back to rest.
    EXPECT_EQ(scene->motion.speed, data::NATIVE_ZERO);
    EXPECT_EQ(scene->action_hold, FieldHold{});
    EXPECT_EQ(scene->scene_phase, (FieldPhase{SCENE_ENTERING, 0}));
    EXPECT_EQ(scene->entering, 1);
    EXPECT_EQ(scene->scene_changed, 1);
    EXPECT_EQ(scene->server_ui_byte, 0);
    EXPECT_EQ(scene->outgoing_action, FieldPendingId{});
    EXPECT_EQ(scene->pending_target_label, FieldPendingId{});
    EXPECT_EQ(scene->current_target, FieldTarget{});
    EXPECT_TRUE(scene->remote_players.empty());
    EXPECT_FALSE(scene->seen_players.contains(90));
    EXPECT_FALSE(scene->warp_request.has_value());
    EXPECT_FALSE(scene->server_bind.has_value());
    EXPECT_EQ(scene->combat_state, 0u);
    // Resets to the constant and not to zero; the leftover value was 10.
    EXPECT_EQ(scene->combat_proximity, FIELD_COMBAT_PROXIMITY);
    EXPECT_EQ(scene->report_action[0], NO_REPORT_ACTION);
    EXPECT_EQ(scene->tail_bytes[1], 3);
    EXPECT_EQ(scene->position_adopted, 0);
    // One transfer gives one UI reset, one dropped outgoing item and one attached place.
    EXPECT_EQ(log.resets, 1);
    EXPECT_EQ(log.dropped_items, 1);
    ASSERT_EQ(log.places.size(), 1u);
    EXPECT_TRUE(log.places[0].dungeon);
    EXPECT_EQ(log.places[0].style, first_style);

    // The second dungeon of the area has a style of its own.
    ASSERT_EQ(transfer_error(admit_room_transfer(*scene, transfer_archive(), transfer_room(1, 2))), "ok");
    // The styles of the two dungeons must differ here, since entering the same style again queues
    // no music.
    const std::uint8_t second_style = scene->room->dungeon->dungeon.style;
    ASSERT_NE(second_style, first_style);
    // The music word has 64 bits and the request's field takes its low 32. Comparing the whole
    // list also shows that the music is the single sound queued.
    const std::uint64_t music = dungeon_music_word(second_style);
    EXPECT_EQ(scene->sound_requests,
              (std::vector<SoundRequest>{SoundRequest{.kind = 9, .a = static_cast<std::uint32_t>(music)}}));
    EXPECT_EQ(log.places.back().style, second_style);
}

// One scene serves all the cases, which works because a refusal leaves it as it was. The epoch and
// the leftovers are set before the snapshot is taken, so the comparison covers just what the
// refused call did.
TEST(AdmitRoomTransfer, ARefusedRoomLeavesTheFieldAsItWas) {
    TransferUiLog log;
    auto scene = transfer_field(true, log);
    ASSERT_NE(scene, nullptr);
    // Epoch 1 is the right next visit, so the refusal comes from the position and not from the
    // epoch check.
    protocol::DungeonRoomAdmission outside = transfer_room(0, 1);
    outside.position = {40000.0f, 40000.0f, 0.0f};  // no room of the floor lies there
    const struct {
        std::string label;
        // The room's epoch must be this value plus one. At 0xFFFFFFFF the sum would wrap round to
        // 0, exactly the epoch that case asks for, so the last visit needs a check and a text of
        // its own.
        std::uint32_t current_epoch;
        protocol::DungeonRoomAdmission room;
        std::string text;  // the whole text, or its start when it ends in "..."
    } cases[] = {
        {"two visits ahead", 0, transfer_room(0, 2), std::string{TRANSFER_ROOM_NOT_NEXT}},
        {"the same visit", 0, transfer_room(0, 0), std::string{TRANSFER_ROOM_NOT_NEXT}},
        {"after the last visit", 0xFFFFFFFFu, transfer_room(0, 0), std::string{TRANSFER_EPOCH_EXHAUSTED}},
        {"an arrival outside every room", 0, outside, "format: ..."},
        {"a dungeon past the area's three", 0, transfer_room(5, 1), "format: invalid Lathrim room admission"},
    };
    for (const auto& c : cases) {
        scene->location.epoch = c.current_epoch;
        transfer_dirty(*scene);
        const TransferView before = transfer_view(*scene);
        const std::string text = transfer_error(admit_room_transfer(*scene, transfer_archive(), c.room));
        // The three dots are cut off and the rest is compared as a prefix, which leaves the
        // details of the format error free.
        if (c.text.ends_with("...")) {
            EXPECT_TRUE(text.starts_with(c.text.substr(0, c.text.size() - 3))) << c.label << ": " << text;
        } else {
            EXPECT_EQ(text, c.text) << c.label;
        }
        EXPECT_EQ(transfer_view(*scene), before) << c.label;
    }
    EXPECT_EQ(log.resets, 0);
}

// Carries the loaded player's id and identity, so with the next epoch and an allowed scene it
// passes the checks as it stands. The refusal tests start from it and spoil one field.
AdmissionEntry transfer_entry(protocol::AreaLocation location, std::array<float, 3> position) {
    AdmissionEntry e;
    e.location = location;
    e.position = position;
    e.facing = 1.0f;
    e.identity = TRANSFER_IDENTITY;
    e.player_id = TRANSFER_PLAYER;
    return e;
}

TEST(AdmitCathedralTransfer, MovesIntoTheOtherSectionWithoutMusic) {
    TransferUiLog log;
    auto scene = transfer_field(false, log);
    ASSERT_NE(scene, nullptr);
    // Swaps in a UI whose pond window state is 3 and which writes to the same log. The transfer
    // must send it to POND_CLOSING exactly once.
    scene->ui = std::make_unique<TransferUi>(log, 3);  // the pond window is open
    transfer_dirty(*scene);
    ASSERT_EQ(transfer_error(admit_cathedral_transfer(*scene, transfer_archive(),
                                                      transfer_entry({protocol::HolyGround{1}, 1}, {50, 60, 7}))),
              "ok");
    EXPECT_EQ(scene->area_kind, 2u);
    ASSERT_NE(scene->holy_ground, nullptr);
    EXPECT_EQ(scene->holy_ground->section, 1);
    EXPECT_EQ(scene->location, (protocol::AreaLocation{protocol::HolyGround{1}, 1}));
    // The shift binds tighter than the bar, so this is 0x102: section 1 in the second byte above a
    // 2, the same number as area_kind.
    EXPECT_EQ(scene->portals->scene_word, 2u | 1u << 8);
    // The two leftover requests are gone and no music takes their place, unlike a move into a room
    // of another style.
    EXPECT_TRUE(scene->sound_requests.empty());
    EXPECT_EQ(transfer_float(scene->motion.position[2]), 7.0f);
    EXPECT_EQ(log.closings, std::vector<std::int32_t>{POND_CLOSING});
    ASSERT_EQ(log.places.size(), 1u);
    EXPECT_FALSE(log.places[0].dungeon);
    EXPECT_EQ(log.places[0].style, 0);

    // And back to section 0 at the visit after.
    ASSERT_EQ(transfer_error(admit_cathedral_transfer(*scene, transfer_archive(),
                                                      transfer_entry({protocol::HolyGround{0}, 2}, {0, 0, 0}))),
              "ok");
    // The way back is admitted at epoch 2, because the first move set the scene's epoch to 1.
    EXPECT_EQ(scene->holy_ground->section, 0);
}

TEST(AdmitCathedralTransfer, EachRefusalLeavesTheFieldAsItWas) {
    TransferUiLog log;
    auto scene = transfer_field(false, log);
    ASSERT_NE(scene, nullptr);
    // Starts from an entry that would be admitted and applies one change, so the field named by
    // the case is the cause of the refusal.
    const auto next = [](std::function<void(AdmissionEntry&)> change) {
        AdmissionEntry e = transfer_entry({protocol::HolyGround{1}, 1}, {50, 60, 7});
        change(e);
        return e;
    };
    const std::string must_follow{TRANSFER_CATHEDRAL_NOT_NEXT};
    // A wrong type of scene and an exhausted epoch have texts of their own; the other cases share
    // must_follow. With the epoch at 0xFFFFFFFF the entry's epoch 1 does not follow either, yet
    // the exhausted text is expected, so that check has to come first. A facing that is not a
    // number compares false with any bound, so a plain comparison against a limit would let it
    // through.
    const struct {
        std::string label;
        std::uint32_t current_epoch;
        AdmissionEntry entry;
        std::string text;
    } cases[] = {
        {"a surface entry", 0, next([](AdmissionEntry& e) { e.location.scene = protocol::Surface{}; }),
         std::string{TRANSFER_INVALID_CATHEDRAL}},
        {"section 2", 0, next([](AdmissionEntry& e) { e.location.scene = protocol::HolyGround{2}; }), must_follow},
        {"another player", 0, next([](AdmissionEntry& e) { e.player_id += 1; }), must_follow},
        {"another character", 0, next([](AdmissionEntry& e) { e.identity[0] ^= 1; }), must_follow},
        {"after the last visit", 0xFFFFFFFFu, next([](AdmissionEntry&) {}), std::string{TRANSFER_EPOCH_EXHAUSTED}},
        {"two visits ahead", 0, next([](AdmissionEntry& e) { e.location.epoch = 2; }), must_follow},
        {"the section the player is in", 0, next([](AdmissionEntry& e) { e.location.scene = protocol::HolyGround{0}; }),
         must_follow},
        {"a position past the bound", 0, next([](AdmissionEntry& e) { e.position[1] = 100000.5f; }), must_follow},
        {"a facing that is not a number", 0,
         next([](AdmissionEntry& e) { e.facing = std::numeric_limits<float>::quiet_NaN(); }), must_follow},
    };
    for (const auto& c : cases) {
        scene->location.epoch = c.current_epoch;
        transfer_dirty(*scene);
        const TransferView before = transfer_view(*scene);
        EXPECT_EQ(transfer_error(admit_cathedral_transfer(*scene, transfer_archive(), c.entry)), c.text) << c.label;
        EXPECT_EQ(transfer_view(*scene), before) << c.label;
    }

    // A section the disc cannot build is refused after every check has passed.
    scene->location.epoch = 0;
    // The unchanged entry passes the checks, so the failure comes from building the new section
    // out of an archive without its scene. The view must still match, which means the old section
    // may be replaced just after the new one exists.
    const auto no_scene = support::field_load_archive(
        "transfer_no_se1_2", support::field_load_members({.model = "none", .clips = {}, .weapon = "none"}, {"se1_2"}));
    const TransferView before = transfer_view(*scene);
    EXPECT_TRUE(transfer_error(admit_cathedral_transfer(*scene, no_scene, next([](AdmissionEntry&) {})))
                    .starts_with("not found: "));
    EXPECT_EQ(transfer_view(*scene), before);
    EXPECT_EQ(log.resets, 0);
}

// Needs both fields, because the same valid entry gets as far as surface generation from a dungeon
// and is refused at once from the Doze Rivero.
TEST(AdmitSurfaceTransfer, RefusesAnythingButTheNextVisitFromADungeonOntoTheRing) {
    TransferUiLog log;
    auto room = transfer_field(true, log);
    auto doze = transfer_field(false, log);
    ASSERT_NE(room, nullptr);
    ASSERT_NE(doze, nullptr);
    const std::string must_follow{TRANSFER_SURFACE_NOT_NEXT};
    const auto entry = [](std::function<void(AdmissionEntry&)> change) {
        // x and y lie within the ring's 48000 and the epoch is the next one, so this entry passes
        // the checks when left unchanged.
        AdmissionEntry e = transfer_entry({protocol::Surface{}, 1}, {24000.0f, 100.0f, 0.0f});
        change(e);
        return e;
    };
    // The bounds are tested just outside: x = 48000.5 against the ring's 48000, y = -0.5 against
    // 0, and z = -100001 against a bound that allows negative heights. The last case fails late,
    // after the new effects are built, so they must be discarded while the scene still holds its
    // old ones.
    const struct {
        std::string label;
        // Points to one of the two fields above without owning it; the epoch and leftovers are set
        // on that field alone.
        FieldScene* scene;
        std::uint32_t current_epoch;
        AdmissionEntry entry;
        std::string text;
    } cases[] = {
        {"another player", room.get(), 0, entry([](AdmissionEntry& e) { e.player_id = 1; }), must_follow},
        {"a dungeon entry", room.get(), 0, entry([](AdmissionEntry& e) { e.location.scene = protocol::Dungeon{}; }),
         must_follow},
        {"after the last visit", room.get(), 0xFFFFFFFFu, entry([](AdmissionEntry&) {}),
         std::string{TRANSFER_EPOCH_EXHAUSTED}},
        {"from the Doze Rivero", doze.get(), 0, entry([](AdmissionEntry&) {}), must_follow},
        {"two visits ahead", room.get(), 0, entry([](AdmissionEntry& e) { e.location.epoch = 2; }), must_follow},
        {"x past the ring", room.get(), 0, entry([](AdmissionEntry& e) { e.position[0] = 48000.5f; }), must_follow},
        {"y below the ring", room.get(), 0, entry([](AdmissionEntry& e) { e.position[1] = -0.5f; }), must_follow},
        {"z past the bound", room.get(), 0, entry([](AdmissionEntry& e) { e.position[2] = -100001.0f; }), must_follow},
        {"an infinite facing", room.get(), 0,
         entry([](AdmissionEntry& e) { e.facing = std::numeric_limits<float>::infinity(); }), must_follow},
        // Every check passes; the area is a jungle, which generation refuses after the new effects are built.
        {"a jungle without a surface", room.get(), 0, entry([](AdmissionEntry&) {}),
         "jungle area has no ordinary surface"},
    };
    for (const auto& c : cases) {
        c.scene->location.epoch = c.current_epoch;
        transfer_dirty(*c.scene);
        const TransferView before = transfer_view(*c.scene);
        const std::string text = transfer_error(admit_surface_transfer(*c.scene, transfer_archive(), c.entry));
        if (c.text.ends_with("...")) {
            EXPECT_TRUE(text.starts_with(c.text.substr(0, c.text.size() - 3))) << c.label << ": " << text;
        } else {
            EXPECT_EQ(text, c.text) << c.label;
        }
        EXPECT_EQ(transfer_view(*c.scene), before) << c.label;
    }
    // Both fields write to this log, so the zero covers the refusals from the dungeon and from the
    // Doze Rivero.
    EXPECT_EQ(log.resets, 0);
}

// transfer_player_ui requires an installed UI and stops the process without one, which is why
// transfer_field installs one. GoogleTest runs the call in a child process and looks for the text
// in its error output. A suite name ending in DeathTest makes it run before the ordinary suites.
TEST(TransferPlayerUiDeathTest, AFieldWithoutItsUiStops) {
    FieldScene scene;
    EXPECT_DEATH(transfer_player_ui(scene, {protocol::Surface{}, 1}, {0, 0, 0}, 0.0f, TRANSFER_NO_MUSIC),
                 "admitted player UI");
}

}  // namespace
}  // namespace ostwend::client
