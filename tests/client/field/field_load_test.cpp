/*
 * Loads field scenes from an archive and a disc image built for the tests, and checks what a good
 * load leaves in the scene and the text a bad one ends with. A fresh load starts from
 * field_load_request, which is valid for the Doze Rivero, and a test changes the part it is about.
 * A resume instead hands resume_field_scene a stored entry and the front end's UI settings. The
 * ordinary archive is built once and shared, so a test that needs other members builds its own
 * under another name. The profiling test runs its loads in child processes.
 */
#include "client/field/field_load.hpp"

#include "client/field/field_ui_bridge.hpp"
#include "data/tables/dungeon_styles.hpp"
#include "support/account_records.hpp"
#include "support/effect_scene.hpp"
#include "support/field_effect_fakes.hpp"
#include "support/doze_rivero_admission.hpp"
#include "support/field_load_disc.hpp"
#include "support/font_bundle.hpp"
#include "support/test_paths.hpp"
#include "support/town_disc.hpp"

#include "dungeon_rooms_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <functional>
#include <set>

namespace ostwend::client {
namespace {

// The two looks differ in their variant alone. The shared archive has the bodies of both, so a
// request for either can load from it.
const protocol::Appearance FIELD_LOAD_LOOK{.character_class = 0, .colour = 0, .variant = 4, .model = 0};
const protocol::Appearance FIELD_LOAD_SMALL_LOOK{.character_class = 0, .colour = 0, .variant = 2, .model = 0};
constexpr std::uint32_t FIELD_LOAD_PLAYER = 52;
constexpr std::array<std::uint8_t, 16> FIELD_LOAD_IDENTITY{7, 7, 7, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Takes the member names from the same clip set the client uses, so the archive follows that
// table. The clip storage is larger than its content may be: the first filled entries count, and
// the rest must not be turned into members.
support::AvatarMembers field_load_player(const protocol::Appearance& look) {
    const auto clips = avatar_clip_set(look);
    EXPECT_TRUE(clips.has_value()) << clips.error();
    return {.model = clips->names.model,
            .clips = {clips->clips.begin(), clips->clips.begin() + static_cast<std::ptrdiff_t>(clips->filled)},
            .weapon = "wpn01"};
}

std::shared_ptr<const data::Archive> field_load_shared_archive() {
    // Built on the first call and kept for the whole run, since several tests and each table case
    // ask for it. It is handed out as const, so one test cannot change what the next one loads.
    static const auto archive = [] {
        support::FieldLoadMembers members = support::field_load_members(field_load_player(FIELD_LOAD_LOOK));
        // The second look adds just its members named ct and something; the rest of its set stays
        // out, so members the first look already brought are not entered twice.
        for (auto& member : support::field_load_members(field_load_player(FIELD_LOAD_SMALL_LOOK)))
            if (member.first.starts_with("ct")) members.push_back(std::move(member));
        // The player's portraits, which a resumed field's player UI shows.
        const auto& look = FIELD_LOAD_LOOK;
        // The portrait helper gives bare names, so the extension is put on here.
        for (auto& [name, bytes] : support::portrait_members(look.character_class, look.model, look.variant, look.colour))
            members.emplace_back(name + ".wbx", std::move(bytes));
        return support::field_load_archive("field_load_archive", members);
    }();
    return archive;
}

using support::doze_rivero_admission;

// Gives each load its own services. The room generator and look are replaced by fixtures that the
// dungeon loads below work with.
std::shared_ptr<FieldLoadServices> field_load_services() {
    auto services = support::bare_effect_field_services();
    services->dungeon_generator = std::make_shared<fixture::StyleRoomGenerator>();
    services->dungeon_look = std::make_shared<fixture::StyleRoomLook>();
    return services;
}

// The baseline is a first arrival: no room and no retained state are set. The single piece of
// equipment sits at position 4, which is where the load looks for the weapon; the table below
// shows position 3 being refused as a loadout without one.
FieldLoadRequest field_load_request(const AreaAdmission& admission) {
    FieldLoadRequest r;
    r.image_path = support::field_load_disc_path();
    r.archive = field_load_shared_archive();
    r.admission = admission;
    r.player_id = FIELD_LOAD_PLAYER;
    r.appearance = FIELD_LOAD_LOOK;
    r.character_identity = FIELD_LOAD_IDENTITY;
    r.loadout.equipment = {{.position = 4, .item = {0, 0}}};
    r.server_ui_byte = 3;
    return r;
}

/// The native first room of a dungeon field, at epoch 0.
protocol::DungeonRoomAdmission field_load_first_room() {
    // Starts from the fixture's room and then sets what the load checks. The epoch must be 0,
    // because without a retained state a later one is refused.
    protocol::DungeonRoomAdmission room = fixture::room_admission(0, 0, 0);
    room.location.epoch = 0;
    room.facing = 0.5f;
    // Takes the first style listed for field type 4, so a test using this room must also set the
    // admission's field type to 4. value() throws if the type has no styles, which ends the test
    // at once.
    room.room_kind = data::dungeon_styles_for_field_type(4).value().front();  // the doors' style
    return room;
}

// The position and facing differ from the first room's own, 1200 against 1000 and -1 against 0.5,
// so a test can tell which of the two the load used. Identity and player match the baseline
// request, as the load requires.
AdmissionEntry field_load_retained(const protocol::AreaLocation& location) {
    AdmissionEntry e;
    e.location = location;
    e.position = {1200.0f, 1800.0f, 5.0f};
    e.facing = -1.0f;
    e.identity = FIELD_LOAD_IDENTITY;
    e.player_id = FIELD_LOAD_PLAYER;
    e.appearance = protocol::appearance_wire_bytes(FIELD_LOAD_LOOK);
    return e;
}

// Splits a music word into the two fields of the request: the low 32 bits go to a and the high 32
// to b. The word 0x0000000200000001 would give a = 1 and b = 2.
SoundRequest field_load_music_request(std::uint64_t word) {
    return SoundRequest{.kind = 9, .a = static_cast<std::uint32_t>(word), .b = static_cast<std::int64_t>(word >> 32)};
}

// Reinterprets the stored bits instead of converting a number, so the comparisons below are exact.
float field_load_float(data::NativeFloat v) { return std::bit_cast<float>(v.bits); }

// A load that succeeds where it should fail gives "ok", which then shows up in the mismatch
// message.
std::string field_load_error(const std::expected<std::unique_ptr<FieldScene>, std::string>& loaded) {
    return loaded ? std::string("ok") : loaded.error();
}

TEST(FieldLoad, TheDozeRiveroLoadsItsFirstSectionWithItsMusicAndTheArrival) {
    const auto loaded = load_field_scene(field_load_request(doze_rivero_admission()), field_load_services());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    const FieldScene& scene = **loaded;
    EXPECT_EQ(scene.area_kind, 2u);
    ASSERT_NE(scene.holy_ground, nullptr);
    EXPECT_EQ(scene.holy_ground->section, 0);
    // The area forms exclude one another: with the holy ground set, the room and both surface
    // members must stay empty.
    EXPECT_EQ(scene.room, nullptr);
    EXPECT_EQ(scene.surface_area, nullptr);
    EXPECT_FALSE(scene.surface_field.has_value());
    EXPECT_EQ(scene.location, (protocol::AreaLocation{protocol::HolyGround{0}, 0}));
    // Compares the whole list, so the order counts and a third request would fail.
    EXPECT_EQ(scene.sound_requests,
              (std::vector<SoundRequest>{field_load_music_request(DOZE_RIVERO_MUSIC), SoundRequest{.kind = 11}}));
    ASSERT_TRUE(scene.portals.has_value());
    EXPECT_EQ(scene.portals->scene_word, 2u);
    // No retained state: the character arrives, facing up the field.
    EXPECT_EQ(scene.motion.clock.state, 13u);
    EXPECT_EQ(scene.motion.camera_heading[1], data::NATIVE_ONE);
    EXPECT_EQ(field_load_float(scene.motion.camera_height), 140.0f);
    EXPECT_EQ(scene.scene_phase, (FieldPhase{SCENE_LEFT, 0}));
    // Still 0 after a plain load; the resumed scene further down starts with 1.
    EXPECT_EQ(scene.arrival_released, 0);
    EXPECT_EQ(scene.resumed, 0);
    EXPECT_EQ(scene.ui, nullptr);
    EXPECT_EQ(scene.player_id, FIELD_LOAD_PLAYER);
    EXPECT_EQ(scene.character_identity, FIELD_LOAD_IDENTITY);
    EXPECT_EQ(scene.server_ui_byte, 3);
    EXPECT_EQ(scene.origin_server, 1);
    EXPECT_EQ(scene.appearance, protocol::appearance_wire_bytes(FIELD_LOAD_LOOK));
    EXPECT_FALSE(scene.avatar.clip_bindings.empty());
    EXPECT_NE(scene.load_services, nullptr);
    ASSERT_TRUE(scene.effects.has_value());
    EXPECT_NE(scene.effects->tables, nullptr);
}

// Each case breaks one thing in an otherwise valid request. The texts matter as much as the
// failure, since they show which step of the load refused it.
TEST(FieldLoad, EachBrokenInputEndsTheLoadWithItsText) {
    // Builds the archive without the named member, in a directory named after it, so the cases do
    // not overwrite one another or the shared archive.
    const auto archive_without = [](const std::string& name) {
        return support::field_load_archive("field_load_without_" + name,
                                           support::field_load_members(field_load_player(FIELD_LOAD_LOOK), {name}));
    };
    const auto missing = support::scratch_dir("field_load_missing") / "absent.iso";
    const struct {
        std::string label;
        std::function<void(FieldLoadRequest&)> change;
        std::string text;  // the whole text, or its start when it ends in "..."
    } cases[] = {
        {"no disc image", [&](FieldLoadRequest& r) { r.image_path = missing; }, missing.string() + ": ..."},
        {"another overlay", [](FieldLoadRequest& r) { r.image_path = support::field_load_changed_disc("DATA/GCMNF.PRG"); },
         "format: Lathrim disc: unrecognized DATA/GCMNF.PRG SHA-256 ..."},
        {"a descriptor of another class", [](FieldLoadRequest& r) { r.admission.area_class = 12; },
         std::string{INVALID_NORMAL_FIELD_DESCRIPTOR}},
        {"another offline program", [](FieldLoadRequest& r) { r.image_path = support::field_load_changed_disc("QUIL_01.ELF"); },
         "authenticated Lathrim Offline area tables: format: unsupported Lathrim QUIL_01.ELF: ..."},
        {"no number sheet", [&](FieldLoadRequest& r) { r.archive = archive_without("xasc00"); }, "not found: ..."},
        {"an origin outside the five", [](FieldLoadRequest& r) {
             r.admission = doze_rivero_admission();
             // Event 0 takes the admission off the Doze Rivero; the dungeon and surface cases
             // below do the same. Variant 6 then lies outside the five origins.
             r.admission.event = 0;
             r.admission.event_variant = 6;
         }, "format: unsupported Lathrim dungeon origin"},
        {"an area type past the last", [](FieldLoadRequest& r) {
             // The event is left as the Doze Rivero's, so this and the next case also show that
             // the area type is checked there, at both ends of its range.
             r.admission.attrs.field_type = 12;
         }, std::string{FIELD_INVALID_AREA_TYPE}},
        {"a negative area type", [](FieldLoadRequest& r) {
             r.admission.attrs.field_type = -1;
         }, std::string{FIELD_INVALID_AREA_TYPE}},
        {"a dungeon area without a room", [](FieldLoadRequest& r) {
             r.admission.event = 0;
             // Field type 4 makes this a dungeon, which cannot load without a room admission.
             r.admission.attrs.field_type = 4;
         }, std::string{FIELD_NOT_NATIVE_SCENE}},
        {"a first room at epoch 1", [](FieldLoadRequest& r) {
             r.admission.event = 0;
             r.admission.attrs.field_type = 4;
             r.room = field_load_first_room();
             // A later epoch is accepted only together with a retained state at the same location,
             // and none is given here.
             r.room->location.epoch = 1;
         }, std::string{FIELD_NOT_NATIVE_SCENE}},
        {"a first room past room 0", [](FieldLoadRequest& r) {
             r.admission.event = 0;
             r.admission.attrs.field_type = 4;
             r.room = field_load_first_room();
             // The epoch is left at the braces' default and the third number of the scene is 1,
             // where a first entry must be at room 0.
             r.room->location.scene = protocol::Dungeon{0, 0, 1};
         }, std::string{FIELD_NOT_NATIVE_SCENE}},
        {"a room in a surface area", [](FieldLoadRequest& r) {
             // The field type is not changed, so the area is a surface one, and a room that would
             // suit a dungeon is refused.
             r.admission.event = 0;
             r.room = field_load_first_room();
         }, std::string{FIELD_NOT_NATIVE_SCENE}},
        {"no Doze Rivero scene", [&](FieldLoadRequest& r) { r.archive = archive_without("se1_2"); }, "not found: ..."},
        {"a Doze Rivero resume from a dungeon", [](FieldLoadRequest& r) {
             // Player and identity are right here, so the refusal comes from the location: a Doze
             // Rivero resume must name a holy ground section.
             r.retained = field_load_retained({protocol::Dungeon{0, 0, 0}, 2});
         }, std::string{FIELD_INVALID_DOZE_RESUME}},
        {"a retained state of another player", [](FieldLoadRequest& r) {
             r.retained = field_load_retained({protocol::HolyGround{0}, 2});
             // The location is a fitting one, which leaves the player number as the sole mismatch.
             r.retained->player_id = FIELD_LOAD_PLAYER + 1;
         }, std::string{FIELD_INVALID_RETAINED}},
        {"a retained state of another character", [](FieldLoadRequest& r) {
             r.retained = field_load_retained({protocol::HolyGround{0}, 2});
             // Flips the lowest bit of the last byte, turning 12 into 13, so a comparison that
             // stopped short of all sixteen bytes would be caught.
             r.retained->identity[15] ^= 1;
         }, std::string{FIELD_INVALID_RETAINED}},
        {"no circle scene", [&](FieldLoadRequest& r) { r.archive = archive_without("xmagcir"); },
         "Lathrim portal presentation: not found: ..."},
        {"a portal list naming one portal twice", [](FieldLoadRequest& r) { r.portals = {PortalRecord{}, PortalRecord{}}; },
         std::string{PORTAL_LIST_REFUSED}},
        {"a look without a body", [](FieldLoadRequest& r) { r.appearance.character_class = 40; }, "..."},
        {"a loadout without a weapon", [](FieldLoadRequest& r) { r.loadout.equipment = {{.position = 3, .item = {0, 0}}}; },
         "authenticated Lathrim loadout has no weapon"},
        {"a weapon the catalogue lacks", [](FieldLoadRequest& r) { r.loadout.equipment = {{.position = 4, .item = {0, 999}}}; },
         "equipped weapon is missing from the Lathrim catalog"},
        {"no body container", [&](FieldLoadRequest& r) { r.archive = archive_without("ct1eb_rd"); },
         "Lathrim field player ct1eb_rd: not found: ..."},
    };
    for (const auto& c : cases) {
        // A new request for each case keeps one case's change out of the next.
        FieldLoadRequest request = field_load_request(doze_rivero_admission());
        c.change(request);
        const std::string text = field_load_error(load_field_scene(std::move(request), field_load_services()));
        // Drops the three dots and compares the start, for texts that go on with a path or other
        // detail. The look without a body has "..." alone, so its prefix is empty and fits
        // anything; the check against "ok" is what makes that case mean something.
        if (c.text.ends_with("...")) {
            EXPECT_TRUE(text.starts_with(c.text.substr(0, c.text.size() - 3)) && text != "ok") << c.label << ": " << text;
        } else {
            EXPECT_EQ(text, c.text) << c.label;
        }
    }
}

TEST(FieldLoad, TheTransferEffectComesFromTheParticleMember) {
    // The field's own load effects read "particle"'s transfer model; each broken member ends the load.
    const auto archive_with = [](const std::string& dir, std::optional<support::EffectMember> particle) {
        support::FieldLoadMembers members = support::field_load_members(field_load_player(FIELD_LOAD_LOOK));
        if (particle) members.emplace_back("particle", support::effect_member(*particle));
        return support::field_load_archive(dir, members);
    };
    // These loads also need the load effects, which the plain helper does not set itself.
    const auto services = [] {
        auto s = field_load_services();
        s->load_effects = field_load_effects();
        return s;
    };
    FieldLoadRequest request = field_load_request(doze_rivero_admission());
    // One clump in the member gives one node in the loaded effect, as checked below.
    request.archive = archive_with("field_load_transfer", support::EffectMember{.clumps = {"CMP_x032"}});
    const auto loaded = load_field_scene(std::move(request), services());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ((*loaded)->transfer_effect.nodes.size(), 1u);
    EXPECT_NE((*loaded)->transfer_effect.resource, nullptr);

    const struct {
        std::string label;
        std::optional<support::EffectMember> particle;
        std::string text;
    } cases[] = {
        {"no particle member", std::nullopt, "Lathrim transfer effect: not found: ..."},
        {"no transfer model", support::EffectMember{.clumps = {"CMP_x031"}}, "Lathrim transfer effect is missing CMP_x032"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FieldLoadRequest broken = field_load_request(doze_rivero_admission());
        // c refers to an element of the array, so the subtraction gives its index and the
        // directories end in _0 and _1.
        broken.archive = archive_with("field_load_transfer_" + std::to_string(&c - cases), c.particle);
        const std::string text = field_load_error(load_field_scene(std::move(broken), services()));
        if (c.text.ends_with("..."))
            EXPECT_TRUE(text.starts_with(c.text.substr(0, c.text.size() - 3))) << text;
        else
            EXPECT_EQ(text, c.text);
    }
}

TEST(FieldLoad, AFirstRoomIsTakenAtTheNativeSceneOrWhereTheRetainedStateLeftThePlayer) {
    // Made from the Doze Rivero admission by the two changes that turn it into a dungeon: event 0
    // and field type 4.
    AreaAdmission dungeon = doze_rivero_admission();
    dungeon.event = 0;
    dungeon.attrs.field_type = 4;

    FieldLoadRequest native = field_load_request(dungeon);
    native.room = field_load_first_room();
    const auto first = load_field_scene(std::move(native), field_load_services());
    ASSERT_TRUE(first.has_value()) << first.error();
    const FieldScene& room = **first;
    EXPECT_EQ(room.area_kind, 1u);
    ASSERT_NE(room.room, nullptr);
    ASSERT_NE(room.room->dungeon, nullptr);
    EXPECT_EQ(room.location, field_load_first_room().location);
    // The music follows the style of the dungeon that was built, so the expected word is worked
    // out from the scene rather than written down.
    EXPECT_EQ(room.sound_requests.front(), field_load_music_request(dungeon_music_word(room.room->dungeon->dungeon.style)));
    EXPECT_EQ(field_load_float(room.motion.position[0]), 1000.0f);
    EXPECT_EQ(field_load_float(room.motion.position[1]), 2000.0f);
    // The facing is the room admission's own 0.5, as there is no retained state to replace it.
    EXPECT_EQ(field_load_float(room.motion.rotation[2]), 0.5f);
    EXPECT_EQ(room.portals->scene_word, 1u);
    EXPECT_EQ(room.motion.clock.state, 13u);

    // A reconnect two visits later: the room admission names the retained location, whose position and facing win.
    FieldLoadRequest resumed = field_load_request(dungeon);
    resumed.room = field_load_first_room();
    resumed.room->location.epoch = 2;
    // Copied after the epoch was set to 2, so both locations agree in full. Taken one line earlier
    // it would still say epoch 0 and no longer match the room.
    resumed.retained = field_load_retained(resumed.room->location);
    // The request now carries the other look, which the shared archive also has a body for.
    resumed.appearance = FIELD_LOAD_SMALL_LOOK;
    const auto again = load_field_scene(std::move(resumed), field_load_services());
    ASSERT_TRUE(again.has_value()) << again.error();
    const FieldScene& kept = **again;
    EXPECT_EQ(kept.location.epoch, 2u);
    EXPECT_EQ(field_load_float(kept.motion.position[0]), 1200.0f);
    // The height comes from the retained state as well, not just the ground position.
    EXPECT_EQ(field_load_float(kept.motion.position[2]), 5.0f);
    EXPECT_EQ(field_load_float(kept.motion.rotation[2]), -1.0f);
    EXPECT_EQ(kept.motion.clock.state, 0u);
    EXPECT_EQ(kept.motion.camera_heading[1], data::NATIVE_ZERO);
    EXPECT_EQ(field_load_float(kept.motion.camera_height), 105.0f);

    // A retained state in another room of the dungeon does not let the room admission through.
    FieldLoadRequest elsewhere = field_load_request(dungeon);
    elsewhere.room = field_load_first_room();
    elsewhere.room->location.epoch = 2;
    // Same dungeon and same epoch, but room 1 where the admission names room 0, so the room number
    // alone causes the refusal.
    elsewhere.retained = field_load_retained({protocol::Dungeon{0, 0, 1}, 2});
    EXPECT_EQ(field_load_error(load_field_scene(std::move(elsewhere), field_load_services())), FIELD_NOT_NATIVE_SCENE);
}

// Builds a stored entry for the Doze Rivero in which the section and the server slot are the two
// things that vary. The same identity is put in the character, the record and the holdings, so the
// three describe one player.
protocol::responses::RetainedFieldEntry field_load_resume_entry(std::uint8_t section, std::uint16_t slot) {
    protocol::responses::RetainedFieldEntry e;
    protocol::identity::RetainedCharacter kept;
    kept.character.identity = FIELD_LOAD_IDENTITY;
    kept.value = 1;
    kept.slot = slot;
    e.reply.kind = 131;
    e.reply.body = kept;
    e.area.town = 1;
    e.area.word_ids = {1, 14, 27};
    e.area.area_value = 4;
    e.area.area_params[4] = 3;    // the field type
    e.area.area_params[13] = 16;  // the Doze Rivero
    e.area.area_params_b[3] = 13;
    e.area.area_params_b[5] = 2;
    // Comes back in the resumed scene twice, as the one byte of the effects and as server_ui_byte.
    e.area.area_byte = 6;
    // The 5 is the epoch and stays fixed; it is not the slot, even where a test passes 5 for that
    // too.
    e.record.location = {protocol::HolyGround{section}, 5};
    e.record.identity = FIELD_LOAD_IDENTITY;
    e.record.player = FIELD_LOAD_PLAYER;
    e.record.appearance = FIELD_LOAD_LOOK;
    e.record.pose = {.x = 300.0f, .y = 400.0f, .z = 10.0f, .facing = 1.5f};
    e.record.hp = 50;
    e.record.hp_max = 50;
    e.holdings.identity = FIELD_LOAD_IDENTITY;
    // The weapon comes from the holdings here, at the same position 4 as in the baseline request.
    e.holdings.equipment = {{.position = 4, .item = {0, 0}}};
    e.description = support::card_description_of("Back from the fields.");
    return e;
}

// The front end's settings as a resumed UI takes them: timestamped chat and scales off their starting values.
FieldResumeUi field_load_resume_ui() {
    FieldResumeUi ui{.fonts = support::synthetic_font_bundle()};
    // Both scales are exact in binary, so the test can compare them for equality after they have
    // passed through the load.
    ui.hud_scales.player_status = 0.75f;
    ui.hud_scales.menu = 0.625f;
    ui.chat_log_layout.timestamps = true;
    return ui;
}

TEST(ResumeFieldScene, RebuildsTheSectionThePlayerWasInWithTheUiAndTheRecordAdmitted) {
    const auto resumed = resume_field_scene(support::field_load_disc_path(), field_load_shared_archive(),
                                            field_load_resume_entry(1, 5), field_load_resume_ui(),
                                            field_load_services());
    ASSERT_TRUE(resumed.has_value()) << resumed.error();
    const FieldScene& scene = **resumed;
    ASSERT_NE(scene.holy_ground, nullptr);
    // Section 1, where a first arrival loads section 0, shows that the record's location picks the
    // section.
    EXPECT_EQ(scene.holy_ground->section, 1);
    EXPECT_EQ(scene.location, (protocol::AreaLocation{protocol::HolyGround{1}, 5}));
    EXPECT_EQ(scene.resumed, 1);
    // The player UI is the root town's context of the record's server, with the front end's settings.
    ASSERT_NE(scene.ui, nullptr);
    const fieldui::FieldUi* ui = scene.ui->field_ui_state();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->hud_scales.player_status, 0.75f);
    EXPECT_EQ(ui->hud_scales.menu, 0.625f);
    EXPECT_TRUE(ui->chat_log.layout.timestamps);
    EXPECT_FALSE(ui->root_menu.empty());
    // The UI is the root town context of the record's server (its slot, 1..5), whose Rift Gate offers the other
    // servers; the record's Card text is the UI's own.
    const auto& offered = ui->rift_gate.server_candidates;
    // The entry's slot is 5, so 5 must be missing from the list while 1 is offered. The typed
    // constants match the list's elements.
    EXPECT_EQ(std::ranges::count(offered, std::uint16_t{5}), 0);
    EXPECT_EQ(std::ranges::count(offered, std::uint16_t{1}), 1);
    EXPECT_EQ(ui->card_text, "Back from the fields.");
    ASSERT_TRUE(ui->player.has_value());
    const auto look = protocol::appearance_wire_bytes(FIELD_LOAD_LOOK);
    // Compares as many bytes as the wire form has: the UI's record must begin with them, and what
    // follows is not checked.
    EXPECT_TRUE(std::equal(look.begin(), look.end(), ui->player->appearance_record.begin()));
    EXPECT_FALSE(ui->gate_layout == nullptr);
    EXPECT_EQ(scene.motion.clock.state, 0u);
    // The position is the record's pose, with clock state 0 rather than the arrival's 13.
    EXPECT_EQ(field_load_float(scene.motion.position[0]), 300.0f);
    EXPECT_EQ(scene.effects->bytes, std::vector<std::uint8_t>{6});
    EXPECT_EQ(scene.server_ui_byte, 6);
    // The record is the first complete snapshot of the local player.
    EXPECT_EQ(scene.arrival_released, 1);

    // 0 and 6 are the values just outside the range 1 to 5, so both ends of the check are tried.
    for (const std::uint16_t slot : {0, 6}) {
        const auto refused = resume_field_scene(support::field_load_disc_path(), field_load_shared_archive(),
                                                field_load_resume_entry(0, slot), field_load_resume_ui(),
                                                field_load_services());
        EXPECT_EQ(field_load_error(refused), FIELD_INVALID_RESUME_SERVER) << slot;
    }
}

// Checks that the profile line is written both when the load succeeds and when it returns early
// with an error. EXPECT_EXIT matches the child's standard error, so that is where the line has to
// go.
TEST(FieldLoadDeathTest, ProfilesTheLoadOnEveryWayOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each run re-executes this test alone, so the switch is read fresh from the environment.
    const auto run = [](bool valid) {
        // Set inside the child, so the switch does not reach the other tests in this process.
        setenv("OSTWEND_PROFILE_LOAD", "1", 1);
        FieldLoadRequest request = field_load_request(doze_rivero_admission());
        // Without equipment the load fails at the loadout, after its first three stages are done
        // and before the avatar is.
        if (!valid) request.loadout.equipment.clear();
        // The exit code carries the result out of the child: 0 for a scene, 3 for an error.
        std::exit(load_field_scene(std::move(request), field_load_services()).has_value() ? 0 : 3);
    };
    // Times vary from run to run, so any number is taken, including one with an exponent such as
    // 1.5e-05.
    const std::string n = "[0-9.e+-]+";
    const std::string head = R"(OSTWEND_LOAD \{"owner":"generated-area","resource":"entry","stages_ms":\[)";
    const std::string stages = R"(\["disc-and-area-tables",)" + n + R"(\],\["effects-and-encounters",)" + n +
                               R"(\],\["resolved-surface-or-dungeon",)" + n + R"(\],)";
    // Both outcomes end with the remaining time and the total, so this part is shared.
    const std::string tail = R"(\["remaining",)" + n + R"(\]\],"total_ms":)" + n + R"(\})";
    EXPECT_EXIT(run(true), testing::ExitedWithCode(0),
                head + stages + R"(\["portals-and-avatar",)" + n + R"(\],)" + tail);
    // The failed run has the same first stages but goes straight to the remaining time: a stage
    // that was not finished must not be listed.
    EXPECT_EXIT(run(false), testing::ExitedWithCode(3), head + stages + tail);
}

}  // namespace
}  // namespace ostwend::client
