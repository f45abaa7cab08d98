// The main road as the front end takes it: a field loaded from the synthetic disc, the player UI installed, a
// complete world page applied, and the field mode handed to the frame driver and to the headless capture; the
// pictures show the field, pass pngcheck and repeat byte for byte.

#include "client/capture/headless_capture.hpp"
#include "client/field/field_load.hpp"
#include "client/field/field_mode.hpp"
#include "client/field/field_snapshots.hpp"
#include "client/field/field_ui_bridge.hpp"
#include "client/settings/settings.hpp"
#include "client/shell/frame_driver.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "gs/asset_services.hpp"
#include "gs/gs_renderer.hpp"
#include "gs/png_writer.hpp"

#include "support/field_effect_fakes.hpp"
#include "support/doze_rivero_admission.hpp"
#include "support/field_load_disc.hpp"
#include "support/iso_builder.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/mode_capture.hpp"
#include "support/quiet_field_seams.hpp"
#include "support/refusing_field_ui.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace ostwend::client {
namespace {

// Loads a field from a synthetic disc, wraps it in a field mode and renders it twice by each of
// two routes: the frame driver on a hand-moved clock, and the headless capture. The appearance
// picks the clip names, the clip names decide what goes into the archive, and the same archive
// then serves both the load and the renderer. A mode is moved into whatever runs it, so each run
// builds a new one. The tests then compare the results of the two runs for equality.
const protocol::Appearance ROAD_LOOK{.character_class = 0, .colour = 0, .variant = 4, .model = 0};
constexpr std::uint32_t ROAD_PLAYER = 52;

std::shared_ptr<const data::Archive> road_archive() {
    // Built on the first call and kept in a static, so the loads and renderers of later calls
    // share one archive.
    static const auto archive = [] {
        const auto clips = avatar_clip_set(ROAD_LOOK);
        EXPECT_TRUE(clips.has_value());
        // Only the first `filled` clip names are copied, because the array can have more room than
        // this character's set needs.
        const support::AvatarMembers player{
            .model = clips->names.model,
            .clips = {clips->clips.begin(), clips->clips.begin() + static_cast<std::ptrdiff_t>(clips->filled)},
            .weapon = "wpn01"};
        return support::field_load_archive("field_mode_road_archive", support::field_load_members(player));
    }();
    return archive;
}

FieldLoadRequest road_doze_rivero_request() {
    FieldLoadRequest r;
    r.image_path = support::field_load_disc_path();
    r.archive = road_archive();
    r.admission = support::doze_rivero_admission();
    // The same id and look come back in the world page's entry, which is how the page describes
    // the player that was loaded.
    r.player_id = ROAD_PLAYER;
    r.appearance = ROAD_LOOK;
    r.loadout.equipment = {{.position = 4, .item = {0, 0}}};
    r.server_ui_byte = 3;
    return r;
}

/// What the front end does before it hands the field over: load, UI, one complete world page.
std::unique_ptr<FieldMode> road_field_mode(const data::Catalog& catalog) {
    auto loaded = load_field_scene(road_doze_rivero_request(), support::bare_effect_field_services());
    EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error());
    // The function returns a value, so a fatal assertion cannot be used here. Null tells the
    // caller that the load failed, and both tests check for it.
    if (!loaded) return nullptr;
    std::unique_ptr<FieldScene> scene = std::move(*loaded);
    // The scene is still owned here. `new_field_mode` takes it at the end, so the UI and the world
    // page have to be applied before that.
    install_field_player_ui(*scene, std::make_unique<support::RefusingFieldUi>());
    const auto world = apply_field_world_update(*scene, true, true, {}, {}, {});
    EXPECT_TRUE(world.has_value()) << (world ? "" : world.error());
    // The page has a single entry, the local player, placed at the location the scene was loaded
    // with.
    AdmissionEntry self;
    self.location = scene->location;
    self.position = {0.0f, 0.0f, 0.0f};
    self.player_id = ROAD_PLAYER;
    self.appearance = protocol::appearance_wire_bytes(ROAD_LOOK);
    const std::vector<AdmissionEntry> entries{self};
    const auto snapshot = admit_area_instance_snapshot(*scene, ROAD_PLAYER, 1, true, true, entries);
    EXPECT_TRUE(snapshot.has_value()) << (snapshot ? "" : snapshot.error());
    return new_field_mode(std::move(scene), nullptr, support::quiet_field_frame_services(catalog));
}

class FieldModeRoad : public ::testing::Test {
protected:
    // A skip in the set-up also skips the test body, so a machine without the tool or a GPU
    // reports a skip and not a failure.
    void SetUp() override {
        if (!support::have_program("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
        // This renderer is made only to find out whether one can be had; the runs make their own.
        auto probe = new_headless_renderer(gs::GsAssets{road_archive()}, {});
        if (!probe) GTEST_SKIP() << "no headless GPU: " << probe.error();
    }

    data::Catalog catalog;
};

TEST_F(FieldModeRoad, TheFrameDriverStepsTheFieldAndDrawsIt) {
    const auto run = [&](const std::string& name) {
        auto mode = road_field_mode(catalog);
        if (!mode) return std::vector<std::uint8_t>{};
        // Taken before the mode moves into the app. It stays valid because the app keeps that same
        // object alive until the run returns.
        FieldMode* field = mode.get();
        ClientApp app;
        app.mode = std::move(mode);
        auto host = input::new_pad_host(support::synthetic_quil_01());
        EXPECT_TRUE(host.has_value());
        app.pad_host = std::move(*host);
        auto renderer = new_headless_renderer(gs::GsAssets{road_archive()}, {});
        EXPECT_TRUE(renderer.has_value());
        CaptureRenderer* capture = renderer->get();
        app.renderer = std::move(*renderer);
        // Time starts at a fixed instant and moves only by the steps below, so the speed of the
        // machine cannot change the picture.
        SteadyInstant now{};
        // Makes the first elapsed time exactly one step instead of the distance from whatever
        // instant the app held.
        app.last_frame_instant = now;
        for (int frame = 0; frame < 30; ++frame) {
            now += std::chrono::nanoseconds(33'366'701);  // two fields
            run_frame(app, true, now);
        }
        EXPECT_GE(field->scene().frame_count, 29u);  // the first frame may leave its two fields to the next
        EXPECT_EQ(field->scene().scene_phase.phase, SCENE_SETTLED);  // entered, the fade done
        std::vector<std::uint8_t> rgba = capture->capture();
        // The run's name is part of the directory, so the second run does not overwrite the first
        // one's picture.
        const auto path = support::scratch_dir("field-mode-road-" + name) / "frame.png";
        support::write_file(path.string(), gs::write_png_rgba(capture->output_width(), capture->output_height(), rgba));
        support::expect_pngcheck(path);
        // The raw pixels are returned, so the comparison does not depend on the PNG encoding.
        return rgba;
    };
    const auto first = run("a");
    // Two failed runs would both be empty and compare equal, so an empty result has to stop the
    // test first.
    ASSERT_FALSE(first.empty());
    // A blank picture would repeat just as well, so the first one must also differ from the
    // background in more than 200 pixels.
    EXPECT_GT(support::painted_pixels(first, DOZE_RIVERO_BACKGROUND), 200u);  // the section's ground in the middle
    EXPECT_EQ(run("b"), first);
}

TEST_F(FieldModeRoad, TheHeadlessCaptureWritesTheSamePictureTwice) {
    const auto run = [&](const std::string& name) {
        auto mode = road_field_mode(catalog);
        if (!mode) return std::vector<std::uint8_t>{};
        return support::capture_mode_png(std::move(mode), road_archive(), "field-mode-capture-" + name);
    };
    const auto first = run("a");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(run("b"), first);
}

}  // namespace
}  // namespace ostwend::client
