// The front end's world built from the disc: a root-town admission reaches the town's build with the admitted
// character's look and area server, and a loader without the front end's fonts builds nothing. The field's
// port: the return the field's phases ask for, the UI's request carried by the report, a transfer's exit.

#include "client/frontend/world_disc.hpp"

#include "client/field/field_scene.hpp"
#include "client/town/town_social.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/state/field_ui.hpp"

#include "data/archive/archive_verify.hpp"
#include "data/disc/iso.hpp"
#include "support/font_bundle.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/personal_menu.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

namespace ostwend::client {
namespace {

struct SyntheticWorld {
    std::filesystem::path path;
    std::shared_ptr<const data::Archive> archive;
};

const SyntheticWorld& synthetic_world() {
    static const SyntheticWorld world = [] {
        SyntheticWorld w;
        w.path = support::scratch_dir("frontend_world_disc") / "lathrim.iso";
        support::write_file(w.path.string(), support::synthetic_lathrim_disc(1).bytes);
        auto image = data::open_disc_image_at(w.path);
        if (image) {
            auto archive = data::open_disc_archive(*image, "DATA/DATA.BIN");
            if (archive) w.archive = *archive;
        }
        return w;
    }();
    return world;
}

TEST(WorldDisc, TheAdmittedCharactersLookReachesTheTownsBuild) {
    if (!data::embedded_release().text("discs.json")) GTEST_SKIP() << "this build embeds no test release";
    const SyntheticWorld& world = synthetic_world();
    ASSERT_TRUE(world.archive);
    WorldLoaders loaders = disc_world_loaders(
        DiscWorldSetup{.image_path = world.path, .archive = world.archive, .fonts = support::synthetic_font_bundle()});
    const protocol::responses::RootTownAdmission answer{.player = 52, .character = {7}, .area_server = 1};
    // The synthetic disc holds the first town and the portraits of the admitted look (class 0, body code 4,
    // colour 0): the load gets as far as the character's weapon, which an admission without holdings lacks.
    const auto town = loaders.load_town(TownAdmission{.answer = answer,
                                                      .character = answer.character,
                                                      .area = 1,
                                                      .appearance = {.character_class = 0, .colour = 0, .variant = 4},
                                                      .name = "Ardent"});
    ASSERT_FALSE(town.has_value());
    EXPECT_EQ(town.error(), "authenticated Lathrim loadout has no weapon");
    // An area server outside the six fails before the disc is read.
    const protocol::responses::RootTownAdmission far{.player = 52, .character = {7}, .area_server = 9};
    const auto other = loaders.load_town(TownAdmission{.answer = far, .character = far.character, .area = 9});
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error(), "unsupported Lathrim Zere Dezezu 9");
}

TEST(WorldDisc, WithoutTheFrontEndsFontsNoTownIsBuilt) {
    WorldLoaders loaders = disc_world_loaders(DiscWorldSetup{.image_path = "/nonexistent.iso"});
    const protocol::responses::RootTownAdmission answer{.player = 52, .area_server = 1};
    const auto town = loaders.load_town(TownAdmission{.answer = answer, .area = 1});
    ASSERT_FALSE(town.has_value());
    EXPECT_EQ(town.error(), "the front end's fonts are not loaded");
}

// The words a town answer's warp names reach the town's gate as they are, and the transfer the gate then asks for
// carries them to the server as they are: the town's location holds each word high byte first.
TEST(WorldDisc, AWarpsWordsReachTheGateAndTheFieldRequestUnchanged) {
    protocol::SessionSnapshot snapshot;
    snapshot.party_value = 4;
    snapshot.extra_values = protocol::ExtraValues{.value = 1, .numbers = {0x01020304, 0x05060708, 0x090A0B0C}};
    const TownSocialSnapshot social = town_social_snapshot(snapshot);
    EXPECT_EQ(social.server_switch, std::optional<std::uint16_t>(4));
    ASSERT_TRUE(social.warp);
    EXPECT_EQ(social.warp->origin, 1);
    fieldui::FieldUi ui = support::menu_field_ui();
    field_ui_social_services().begin_field_warp(ui, social.warp->destination);
    EXPECT_EQ(ui.rift_gate.warp_words, std::optional<fieldui::KeywordTriple>({0x01020304, 0x05060708, 0x090A0B0C}));
    EXPECT_FALSE(town_social_snapshot(protocol::SessionSnapshot{}).warp);

    const std::array<std::uint8_t, 12> location{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(field_wish_of(2, location), (FieldWish{.area = 2, .value = 0x0506070801020304, .word = 0x090A0B0C}));
}

/// A field port over a bare scene, no mode stepping it; the scene stays reachable for the test.
struct BareField {
    FieldScene* scene = nullptr;
    std::unique_ptr<WorldField> port;
};

BareField bare_field(std::uint16_t origin) {
    auto scene = std::make_unique<FieldScene>();
    scene->origin_server = origin;
    scene->scene_phase = FieldPhase{SCENE_SETTLED, 0};
    BareField f;
    f.scene = scene.get();
    f.port = disc_field(std::move(scene), nullptr, FieldModeFactory{});
    return f;
}

/// Runs the mode step's phase rules n times.
void run_phases(FieldScene& scene, int n) {
    for (int i = 0; i < n; ++i) {
        begin_field_step(scene);
        finish_field_step(scene);
    }
}

// A Gate Out the server allowed puts the field's exit in its waiting phase; the field then times out, fades and
// asks to go back to its origin area server, which the port hands over once.
TEST(WorldDiscField, TheReturnTheFieldsExitAsksForIsTakenOnceWithTheOriginServer) {
    BareField f = bare_field(3);
    f.scene->exit_phase = FieldPhase{EXIT_WAITING, 0};
    run_phases(*f.scene, 103);
    EXPECT_EQ(f.scene->exit_phase.phase, EXIT_TIMED_OUT);
    EXPECT_EQ(f.port->take_return_request(), std::nullopt) << "no return before the fade out has run";
    run_phases(*f.scene, 10);
    EXPECT_EQ(f.scene->exit_phase.phase, EXIT_RETURN_REQUESTED);
    EXPECT_EQ(f.port->take_return_request(), std::optional<std::uint16_t>(3));
    EXPECT_EQ(f.port->take_return_request(), std::nullopt);
    run_phases(*f.scene, 20);
    EXPECT_EQ(f.port->take_return_request(), std::nullopt) << "the request is raised once";
}

// The personal menu's Gate Out becomes the field's pending return request; it holds the return back until the
// next report carries it, and the report takes it.
TEST(WorldDiscField, TheUisRequestWaitsForTheReportThatCarriesIt) {
    BareField f = bare_field(3);
    EXPECT_FALSE(f.port->has_pending_report());
    f.scene->pending_request.kind = 22;
    f.scene->pending_request.area_server = 3;
    EXPECT_TRUE(f.port->has_pending_report());
    const auto report = f.port->take_report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->request.kind, 22);
    EXPECT_EQ(report->request.area_server, 3);
    EXPECT_FALSE(f.port->has_pending_report());
    EXPECT_EQ(f.scene->pending_request.kind, fieldui::UI_REQUEST_EMPTY);
    const auto next = f.port->take_report();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->request.kind, protocol::UI_REQUEST_NONE) << "a request is reported once";

    // An item use waits the same way and travels as the report's item use; a request with no wire form is dropped
    // rather than held for ever.
    f.scene->item_use_request = protocol::ItemUseRequest{.form = 0, .id = 77};
    f.scene->pending_request.kind = 40;
    EXPECT_TRUE(f.port->has_pending_report());
    const auto used = f.port->take_report();
    ASSERT_TRUE(used);
    EXPECT_EQ(used->item_use.form, 0);
    EXPECT_EQ(used->item_use.id, 77u);
    EXPECT_EQ(used->request.kind, protocol::UI_REQUEST_NONE);
    EXPECT_FALSE(f.port->has_pending_report());

    // The pond game's report action, which the report has no form for, is taken all the same, so that it does
    // not hold the field's return.
    f.scene->report_action = {0, 1};
    EXPECT_TRUE(f.port->has_pending_report());
    ASSERT_TRUE(f.port->take_report());
    EXPECT_FALSE(f.port->has_pending_report());
    EXPECT_EQ(f.scene->report_action[0], NO_REPORT_ACTION);
}

// The pond window's requests travel as the report's activity, with the stage and text of the keeper's state they
// act on; bytes no request has, and values past the report's limits, carry nothing.
TEST(WorldDiscField, ThePondsRequestsBecomeTheReportsActivity) {
    const PondState asking{.dialogue_byte = 4, .choice = 3};  // stage 4, text 2
    const PondState reading{.dialogue_byte = 6};               // stage 6, no text
    const std::vector<std::uint8_t> throw_bytes{1, 5, 0x34, 0x12, 3, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    using Activity = std::optional<protocol::FieldActivityRequest>;
    const struct {
        const char* name;
        std::vector<std::uint8_t> request;
        std::optional<PondState> state;
        Activity expected;
    } cases[] = {
        {"leave", {0}, asking, protocol::ActivityStop{}},
        {"throw before any state", throw_bytes, std::nullopt,
         protocol::ActivityAim{.value = 0, .id = 0x1122334455667788u, .a = 5, .b = 3, .word = 0x1234}},
        {"answer", {2, 1}, asking, protocol::ActivityChoice{.a = 4, .c = 2, .b = 1}},
        {"continue without a text", {3}, reading, protocol::ActivityPick{.a = 6, .c = std::nullopt}},
        {"continue with a text", {3}, asking, protocol::ActivityPick{.a = 4, .c = 2}},
        {"no request", {}, asking, std::nullopt},
        {"unknown kind", {9}, asking, std::nullopt},
        {"short throw", {1, 5, 0x34}, std::nullopt, std::nullopt},
        {"throw past the bag", {1, 40, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt, std::nullopt},
        {"answer past the three", {2, 3}, asking, std::nullopt},
        {"stage past the report's", {3}, PondState{.dialogue_byte = 18}, std::nullopt},
        {"text past the pond's", {3}, PondState{.dialogue_byte = 4, .choice = 30}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pond_activity(c.request, c.state), c.expected) << c.name;

    // Two queued requests leave one a report, oldest first, and wait as a report does.
    BareField f = bare_field(1);
    f.scene->pond_state = asking;
    f.scene->pond_requests = {{2, 1}, {3}};
    EXPECT_TRUE(f.port->has_pending_report());
    const auto first = f.port->take_report();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->activity, protocol::FieldActivityRequest(protocol::ActivityChoice{.a = 4, .c = 2, .b = 1}));
    EXPECT_TRUE(f.port->has_pending_report());
    const auto second = f.port->take_report();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->activity, protocol::FieldActivityRequest(protocol::ActivityPick{.a = 4, .c = 2}));
    EXPECT_FALSE(f.port->has_pending_report());
}

// A field answer for another place starts the field's exit: the fade out runs from a settled or entering scene,
// a scene already dark is ready at once, and a defeat static holds the answer back. A transfer into the defeat
// room shows the closing defeat picture in place of the fade, and is ready once it has run.
TEST(WorldDiscField, ABegunTransferIsReadyOnceTheFieldsExitHasRun) {
    const struct {
        const char* name;
        std::uint32_t phase;
        bool defeat;
        std::uint8_t dungeon;
        int steps_to_ready;  // -1: not within 200 steps
    } cases[] = {
        {"settled", SCENE_SETTLED, false, 0, 10},
        {"entering", SCENE_ENTERING, false, 0, 10},
        {"already left", SCENE_LEFT, false, 0, 0},
        {"defeat static shown", SCENE_SETTLED, true, 0, -1},
        {"into the defeat room", SCENE_SETTLED, false, 2, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BareField f = bare_field(1);
        f.scene->scene_phase = FieldPhase{c.phase, 0};
        if (c.defeat) f.scene->defeat_static = DefeatPresentation{};
        EXPECT_FALSE(f.port->transfer_ready()) << "no transfer begun";
        const std::uint64_t rng = f.scene->rng_state;
        f.port->begin_transfer(
            protocol::AreaLocation{.scene = protocol::Dungeon{.index = c.dungeon, .floor = 1, .room = 2}});
        EXPECT_TRUE(f.port->has_pending_report()) << "a return waits for the transfer";
        EXPECT_EQ(f.scene->defeat_static_exit != nullptr, c.dungeon == 2);
        EXPECT_EQ(f.scene->rng_state != rng, c.dungeon == 2) << "the closing picture draws from the field's stream";
        int steps = 0;
        while (!f.port->transfer_ready() && steps < 200) {
            if (c.dungeon == 2 && steps < 149) EXPECT_EQ(f.scene->scene_phase.phase, SCENE_SETTLED) << steps;
            run_phases(*f.scene, 1);
            ++steps;
        }
        EXPECT_EQ(f.port->transfer_ready() ? steps : -1, c.steps_to_ready);
    }
}

}  // namespace
}  // namespace ostwend::client
