/*
 * Loads root towns from disc images written to scratch directories and checks what comes back: the
 * error text for a broken input, or a TownMode that can be stepped. The load helper fills a
 * RootTownRequest from a LoadCase, and inputs() shares one matching disc, release and town archive
 * among the tests. Those shared inputs pass the disc, program and table stages but end at the map,
 * so load never succeeds with them and the profile test relies on that. The complete load is
 * tested last, over a full synthetic disc and the embedded release. Between them, smaller tests
 * pin the town number conversions, arrival poses and shopkeeper colliders.
 */
#include "client/town/lathrim_town.hpp"

#include "client/effects/transfer/transfer_effect.hpp"
#include "data/archive/archive_verify.hpp"
#include "data/disc/iso.hpp"
#include "support/archive_fixture.hpp"
#include "support/effect_scene.hpp"
#include "support/font_bundle.hpp"
#include "support/frontend_disc.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/offline_tables_disc.hpp"
#include "support/root_town_members.hpp"
#include "support/sound_disc.hpp"
#include "support/sound_release.hpp"
#include "support/test_paths.hpp"
#include "support/town_disc.hpp"
#include "support/ui_release.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>

namespace ostwend::client {
namespace {

/// The release of a disc's files: their revision and overlay digest, with the tables' two release files.
support::TestRelease town_release(const support::SoundDiscFiles& files) {
    // The two added lists are made from the same offline tables as the disc, so release and disc
    // agree when both are given the same files.
    support::TestRelease release = support::sound_release(files);
    release.add("word_names.json", support::word_names_json(files.offline_tables));
    release.add("enemy_records.json", support::enemy_records_json(files.offline_tables));
    return release;
}

std::filesystem::path written_disc(const support::SoundDiscFiles& files, const std::string& name) {
    // A name of its own for each disc gives it its own directory; two discs under one name would
    // share the path town.iso.
    const auto path = support::scratch_dir(name) / "town.iso";
    support::write_file(path.string(), support::sound_disc_iso(files).bytes);
    return path;
}

struct LoadCase {
    std::string label;
    std::filesystem::path disc;
    // Not owned: the release must outlive the case. The tests point it at the shared static inputs
    // or at a local declared before the table.
    const support::TestRelease* release;
    std::shared_ptr<const data::Archive> archive;
    std::string text;  // the whole text, or its start when it ends in "..."
};

// Makes a fresh request for each call because load_root_town takes it by move. The town defaults
// to number 0, the first town.
std::expected<std::unique_ptr<TownMode>, std::string> load(const LoadCase& c, TownNumber town = TownNumber{0}) {
    RootTownRequest request;
    request.disc_path = c.disc;
    request.archive = c.archive;
    request.town = town;
    request.fonts = support::synthetic_font_bundle();
    request.release = c.release->data();
    return load_root_town(std::move(request));
}

void expect_text(const std::string& actual, const std::string& expected, const std::string& label) {
    // The three dots are cut off and the rest is compared as a prefix: "town01..." accepts a text
    // that starts with "town01". Text without them must match exactly, which suits messages whose
    // whole wording is known in advance.
    if (expected.ends_with("...")) {
        EXPECT_TRUE(actual.starts_with(expected.substr(0, expected.size() - 3))) << label << ": " << actual;
    } else {
        EXPECT_EQ(actual, expected) << label;
    }
}

// Disc and release are both built from the default files, so they match each other; a test breaks
// one input and keeps the others from here.
struct LoadInputs {
    std::filesystem::path disc = written_disc(support::default_sound_disc_files(), "root_town_load_disc");
    support::TestRelease release = town_release(support::default_sound_disc_files());
    std::shared_ptr<const data::Archive> towns = support::synthetic_town_archive("root_town_load_towns");
};

const LoadInputs& inputs() {
    // Built on first use and then kept for the life of the process, so the disc image is written
    // once however many tests ask for it.
    static const LoadInputs shared;
    return shared;
}

TEST(RootTownLoad, EachBrokenInputEndsTheLoadWithItsText) {
    const LoadInputs& in = inputs();
    auto changed_main = support::default_sound_disc_files();
    changed_main.main_executable.back() ^= 1;
    const auto other_main = written_disc(changed_main, "root_town_load_main");
    const auto& files = support::default_sound_disc_files();
    // Assembled by hand instead of through town_release, so that the overlay's entry can be given
    // a wrong digest while the other three files stay right.
    support::TestRelease wrong_overlay;
    wrong_overlay.add("revision.json", support::sound_revision_json(files, files.guards));
    wrong_overlay.add("word_names.json", support::word_names_json(files.offline_tables));
    wrong_overlay.add("enemy_records.json", support::enemy_records_json(files.offline_tables));
    // The size is the real one and only the digest, 64 times the letter a, is wrong. The load must
    // therefore compare contents, and its error names the digest computed from the overlay on the
    // disc. The doubled braces are fmt's escape for single ones in the JSON.
    wrong_overlay.add("gcmnf.json", fmt::format(R"({{"size": {}, "sha256": "{}"}})",
                                                support::default_sound_disc_files().offline_overlay.size(),
                                                std::string(64, 'a')));
    const auto no_towns = support::archive_of_members("root_town_load_empty", {{"other.bin", {1, 2, 3}}});
    // The file is never written, so opening it fails and the error starts with its path.
    const auto missing = support::scratch_dir("root_town_load_missing") / "absent.iso";

    // The first four cases replace one input each and leave the rest valid, so the text can come
    // only from that input. The last one changes nothing: the shared town archive has the
    // containers but not what the map needs.
    const LoadCase cases[] = {
        {"no disc image", missing, &in.release, in.towns, missing.string() + ": ..."},
        {"another overlay", in.disc, &wrong_overlay, in.towns,
         "format: Lathrim disc: unrecognized DATA/GCMNF.PRG SHA-256 " + data::sha256_hex(files.offline_overlay)},
        {"another main program", other_main, &in.release, in.towns, "QUIL_00.ELF fingerprint changed: ..."},
        {"no town containers", in.disc, &in.release, no_towns, "town01..."},
        {"no map textures", in.disc, &in.release, in.towns, "Lathrim Root Town 1 map: ..."},
    };
    for (const LoadCase& c : cases) {
        const auto town = load(c);
        ASSERT_FALSE(town.has_value()) << c.label;
        expect_text(town.error(), c.text, c.label);
    }
}

TEST(RootTownLoad, AreaServerNumbersOutsideTheSixFailFirst) {
    // 0 and 7 lie just outside the range 1 to 6, and 65535 is the largest value the type holds.
    for (const std::uint16_t area_server : {0, 7, 65535}) {
        // The disc path does not exist, which proves the order: if the disc were opened before the
        // range test, the error would start with the path.
        const auto town = load_area_server_town("/nonexistent.iso", inputs().towns, 1, {}, AdmittedCharacter{},
                                                support::synthetic_font_bundle(), area_server, protocol::Pose{});
        ASSERT_FALSE(town.has_value());
        EXPECT_EQ(town.error(), fmt::format("unsupported Lathrim Zere Dezezu {}", area_server));
    }
    // 1..6 pass the range test and reach the disc.
    const auto in_range = load_area_server_town("/nonexistent.iso", inputs().towns, 1, {}, AdmittedCharacter{},
                                                support::synthetic_font_bundle(), 6, protocol::Pose{});
    ASSERT_FALSE(in_range.has_value());
    EXPECT_TRUE(in_range.error().starts_with("/nonexistent.iso: ")) << in_range.error();
}

TEST(RootTownLoad, TownNumbersAreKeptApart) {
    struct Case {
        std::uint8_t town;
        std::uint16_t id, area_server;
        std::uint8_t index;
    };
    // Town id and area server are both the town number plus one, but the extraction index stops at
    // 4, so towns 4 and 5 share it. A town can be recovered from its area server, never from its
    // extraction index alone.
    for (const Case& c : {Case{0, 1, 1, 0}, Case{3, 4, 4, 3}, Case{4, 5, 5, 4}, Case{5, 6, 6, 4}}) {
        EXPECT_EQ(town_id_of(TownNumber{c.town}).value, c.id);
        EXPECT_EQ(area_server_of(TownNumber{c.town}).value, c.area_server);
        EXPECT_EQ(extraction_index_of(TownNumber{c.town}).value, c.index);
        EXPECT_EQ(town_of_area_server(c.area_server).value(), TownNumber{c.town});
    }
}

TEST(RootTownLoad, DefaultArrivalsAndShopkeeperSpots) {
    const auto pose = [](float x, float y, float z, float facing) {
        return protocol::Pose{.x = x, .y = y, .z = z, .facing = facing};
    };
    EXPECT_EQ(default_arrival_pose(TownNumber{0}), pose(0, 5600, 600, 0));
    EXPECT_EQ(default_arrival_pose(TownNumber{4}), pose(0, 2120, 0, 0));
    // The last value is pi as a float, so this town's arrival faces half a turn away from the
    // other two.
    EXPECT_EQ(default_arrival_pose(TownNumber{5}), pose(600, -3900, 0, 3.1415927f));

    const auto spots = shopkeeper_colliders(TownNumber{4});
    for (std::uint32_t i = 0; i < spots.size(); ++i) {
        // Ids run upward from a fixed base in array order, so spots[1] has 0x53480001. Reordering
        // the spots would change their ids.
        EXPECT_EQ(spots[i].id, 0x53480000u + i);
        EXPECT_EQ(spots[i].kind, 16u);
        EXPECT_FALSE(spots[i].registered);
    }
    // NativeFloat holds the raw 32 bits of a float, so this is an exact comparison without
    // tolerance: a coordinate that is off by one rounding step fails.
    EXPECT_EQ(spots[1].position, (data::NativeVec4{data::NativeFloat{std::bit_cast<std::uint32_t>(-3467.52f)},
                                                   data::NativeFloat{std::bit_cast<std::uint32_t>(-11083.52f)},
                                                   data::NativeFloat{std::bit_cast<std::uint32_t>(2098.4f)},
                                                   data::NATIVE_ONE}));
}

TEST(RootTownLoadDeathTest, ProfileListsTheStagesReached) {
    // The child process starts the program anew and builds its own shared inputs, instead of
    // continuing from a fork of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each run re-executes this test alone, so the switch is read fresh from the environment.
    const auto run = [] {
        // Called only inside EXPECT_EXIT, so the variable is set in the child and the parent's
        // environment stays as it was. The last argument overwrites a value already present.
        setenv("OSTWEND_PROFILE_LOAD", "1", 1);
        const LoadInputs& in = inputs();
        const auto town = load(LoadCase{"", in.disc, &in.release, in.towns, ""});
        // The shared inputs fail at the map, so 3 is the expected status. The profile line has to
        // appear even though the load did not finish.
        std::exit(town.has_value() ? 0 : 3);
    };
    // Matches the digits, point, sign and exponent of a time such as 12.5 or 1e-05, since real
    // durations differ from run to run.
    const std::string n = "[0-9.e+-]+";
    // The expectation is a regular expression matched against the child's standard error, so
    // literal braces and brackets are escaped; raw strings keep those backslashes. The loop adds
    // one name and time pair per stage, with a comma before every pair but the first, which also
    // fixes their order.
    std::string expected = R"(OSTWEND_LOAD \{"owner":"root-town","resource":"0","stages_ms":\[)";
    const char* stages[] = {"disc-and-target", "ui", "placement-tables", "remaining"};
    for (std::size_t i = 0; i < std::size(stages); ++i)
        expected += std::string(i == 0 ? "" : ",") + R"(\[")" + stages[i] + R"(",)" + n + R"(\])";
    EXPECT_EXIT(run(), testing::ExitedWithCode(3), expected + R"(\],"total_ms":)" + n + R"(\})");
}

}  // namespace
}  // namespace ostwend::client

namespace ostwend::client {
namespace {

// The town launch mode's load over the synthetic disc itself, DATA.BIN and the embedded release included.
TEST(RootTownLoad, TheSyntheticDiscHoldsTheWholeFirstTown) {
    // load_direct_town is given no release, so this test depends on the one embedded in the build
    // and is skipped where that is absent.
    if (!data::embedded_release().text("discs.json")) GTEST_SKIP() << "this build embeds no test release";
    const auto path = support::scratch_dir("root_town_load_synthetic") / "lathrim.iso";
    support::write_file(path.string(), support::synthetic_lathrim_disc(1).bytes);
    auto image = data::open_disc_image_at(path);
    ASSERT_TRUE(image.has_value()) << image.error().text();
    auto archive = data::open_disc_archive(*image, "DATA/DATA.BIN");
    ASSERT_TRUE(archive.has_value()) << archive.error().text();

    // No character is passed, so the town gets a default avatar; its weapon is the one
    // avatar_asset_names gives for class 0, model 0.
    auto town = load_direct_town(path, *archive, std::nullopt);
    ASSERT_TRUE(town.has_value()) << town.error();
    TownMode& mode = **town;
    EXPECT_EQ(mode.town_id, TownId{1});
    EXPECT_EQ(mode.avatar_names.weapon, "cwdhsw02");
    // The overlay's routes, with the landmarks as the overlay stores them (the scene places no markers).
    const support::TownRouteTables routes = support::default_town_routes();
    EXPECT_EQ(mode.route_data.destination_count, 2);
    ASSERT_EQ(mode.route_data.landmarks.size(), routes.landmarks.size());
    EXPECT_EQ(mode.route_data.route_records, routes.records);
    EXPECT_EQ(mode.route_data.spawn_words, routes.spawn_words);
    EXPECT_EQ(mode.town.base.collision.shapes.size(), 3u);  // the two floors of the scene and the arrival's

    // The warp sparkles' model.
    ASSERT_NE(mode.transfer_effect, nullptr);
    EXPECT_EQ(mode.transfer_effect->nodes.size(), 1u);
    EXPECT_TRUE(mode.transfer_effect->markers.empty());

    // A step draws the player and the town.
    EXPECT_FALSE(town_mode_step(mode).cmds.empty());

    // A "particle" without the warp model ends the load with the effect's own text.
    auto members = support::frontend_archive_members();
    for (auto& member : support::root_town_members()) {
        // Still a well-formed effect member, but with a different clump, so the load gets as far
        // as looking for the warp model and fails there.
        if (member.first == "particle") member.second = support::effect_member({.clumps = {"CMP_x033"}});
        members.push_back(std::move(member));
    }
    // The suffix is added after the replacement because the comparison above uses the bare name
    // "particle"; done earlier, nothing would match.
    for (auto& member : members) member.first += ".cmp";
    const auto broken = support::archive_of_members("root_town_load_no_warp", members);
    ASSERT_NE(broken, nullptr);
    // The disc on this path still holds its intact archive, so the refusal also shows that the
    // models are taken from the archive passed in.
    auto refused = load_direct_town(path, broken, std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Lathrim transfer effect is missing CMP_x032");
}

}  // namespace
}  // namespace ostwend::client
