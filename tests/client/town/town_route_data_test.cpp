/*
 * Checks how `check_offline_overlay` turns an overlay file, a scene and an expected SHA-256 digest
 * into route data or an error text. The helpers build an overlay from a set of tables, optionally
 * patch its memory, and hash the result, so that a test can get past the digest comparison and
 * reach the later checks. Successful reads are compared with the same tables decoded independently
 * here, with scene markers replacing some landmark positions. Failures are compared by their text,
 * in full where this test fixes the wording and otherwise by prefix.
 */
#include "client/town/town_route_data.hpp"

#include "data/core/sha256.hpp"
#include "data/scene/scene_resource.hpp"
#include "support/native_words.hpp"
#include "support/program_memory.hpp"
#include "support/town_disc.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ostwend::client {
namespace {

using support::f;
using support::ProgramMemory;

/// A scene naming DMY_marker00..02; markers 00 and 01 are placed, 02 is not.
data::SceneResource marker_scene() {
    data::SceneResource scene;
    // The names are out of numeric order on purpose: DMY_marker01 is object 1 and DMY_marker00 is
    // object 2. The keys of `dummies` below are these object indices, not marker numbers, so a
    // lookup that mixes the two up gives landmark 1 the wrong position.
    for (const char* name : {"CMP_town", "DMY_marker01", "DMY_marker00", "DMY_marker02"})
        scene.index.objects.push_back({.name = name});
    scene.metadata.dummies[1] = data::Dummy{.position = {f(10.0f), f(20.0f), f(30.0f)}};
    scene.metadata.dummies[2] = data::Dummy{.position = {f(-1.0f), f(-2.0f), f(-3.0f)}};
    return scene;
}

// The segment always ends at `TOWN_ROUTES_END`, so a lower `base` makes it longer and leaves the
// tables at their addresses. `patch` runs after the tables are written and can therefore overwrite
// any word of them.
std::vector<std::uint8_t> overlay_with(const support::TownRouteTables& tables,
                                       const std::function<void(ProgramMemory&)>& patch = {},
                                       const char* name = "gcmnf.prg", std::uint32_t base = 0x537600) {
    ProgramMemory memory;
    memory.segment(base, support::TOWN_ROUTES_END - base, 7);
    support::write_town_routes(memory, tables);
    if (patch) patch(memory);
    return memory.mwo3(1, 0x1000, name);
}

std::expected<TownRouteData, std::string> check(std::vector<std::uint8_t> file,
                                                const data::SceneResource& scene = marker_scene()) {
    // The digest is taken in its own statement because `file` is moved from in the call. It always
    // matches the file, so a failure seen through this helper comes from a later check.
    const std::string digest = data::sha256_hex(file);
    return check_offline_overlay(std::move(file), scene, digest);
}

// Decodes the 36-byte record separately from the code under test: four position words at 0 to 15,
// a word at 16, eight raw bytes at 20 to 27 and two words at 28 and 32.
RouteLandmark stored_landmark(const std::array<std::uint8_t, 36>& bytes) {
    RouteLandmark l;
    const auto word = [&](std::size_t at) {
        // Little-endian. The top byte is widened to unsigned before the shift, since as a promoted
        // int a value of 0x80 or more would reach the sign bit.
        return std::uint32_t{bytes[at]} | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
    };
    for (std::size_t i = 0; i < 4; ++i) l.position[i] = data::NativeFloat{word(4 * i)};
    l.word = word(16);
    std::copy(bytes.begin() + 20, bytes.begin() + 28, l.bytes.begin());
    l.values = {word(28), word(32)};
    return l;
}

TEST(OfflineOverlay, ReadsTheTablesAndTakesPlacedMarkers) {
    const auto tables = support::default_town_routes();
    const auto routes = check(support::town_routes_overlay(tables));
    ASSERT_TRUE(routes.has_value()) << routes.error();

    EXPECT_EQ(routes->destination_count, 2);
    ASSERT_EQ(routes->landmarks.size(), 3u);
    // Landmark 0 keeps its stored values although DMY_marker00 is placed.
    EXPECT_EQ(routes->landmarks[0], stored_landmark(tables.landmarks[0]));
    RouteLandmark moved = stored_landmark(tables.landmarks[1]);
    // Only the position changes, with its fourth component set to one; the other fields must stay
    // as stored.
    moved.position = {f(10.0f), f(20.0f), f(30.0f), data::NATIVE_ONE};
    EXPECT_EQ(routes->landmarks[1], moved);
    // DMY_marker02 is named but not placed.
    EXPECT_EQ(routes->landmarks[2], stored_landmark(tables.landmarks[2]));

    EXPECT_EQ(routes->route_records, tables.records);
    EXPECT_EQ(routes->spawn_words, tables.spawn_words);
}

TEST(OfflineOverlay, LandmarkCountIsSigned) {
    struct Case {
        std::uint16_t stored;
        std::int32_t count;
        std::size_t landmarks;
    };
    // The stored value is the last landmark's index, so 1 gives two landmarks. 0xFFFF reads as -1,
    // not 65535, and landmark 0 is still read.
    for (const Case& c : {Case{0xFFFF, -1, 1}, Case{0, 0, 1}, Case{1, 1, 2}}) {
        auto tables = support::default_town_routes();
        tables.last_landmark = c.stored;
        const auto routes = check(overlay_with(tables));
        ASSERT_TRUE(routes.has_value()) << routes.error();
        EXPECT_EQ(routes->destination_count, c.count) << c.stored;
        EXPECT_EQ(routes->landmarks.size(), c.landmarks) << c.stored;
    }
}

TEST(OfflineOverlay, FailuresNameWhatIsWrong) {
    const auto tables = support::default_town_routes();
    struct Case {
        const char* label;
        std::function<void(ProgramMemory&)> patch;
        const char* name;
        std::uint32_t base;
        std::string text;
    };
    // An end of table + 6 fails because 6 is not a multiple of 4, and "xgcmnf.prg" shows that a
    // matching ending of the name is not enough.
    const Case cases[] = {
        {"name", {}, "gcmnx.prg", 0x537600, "unexpected Lathrim offline overlay gcmnx.prg at 0x00537600"},
        {"longer name", {}, "xgcmnf.prg", 0x537600, "unexpected Lathrim offline overlay xgcmnf.prg at 0x00537600"},
        {"load address", {}, "gcmnf.prg", 0x537500, "unexpected Lathrim offline overlay gcmnf.prg at 0x00537500"},
        {"end below start", [](ProgramMemory& m) { m.put_u32(0x678F64, support::TOWN_ROUTES_TABLE - 4); },
         "gcmnf.prg", 0x537600,
         "Lathrim route table from 0x00677000 to 0x00676ffc is not a list of 4-byte addresses"},
        {"partial entry", [](ProgramMemory& m) { m.put_u32(0x678F64, support::TOWN_ROUTES_TABLE + 6); },
         "gcmnf.prg", 0x537600,
         "Lathrim route table from 0x00677000 to 0x00677006 is not a list of 4-byte addresses"},
        {"table outside", [](ProgramMemory& m) { m.put_u32(0x678F40, 0x01FFFFF0); }, "gcmnf.prg", 0x537600,
         "format: Lathrim program: address exceeds supported Lathrim memory"},
        {"record outside", [](ProgramMemory& m) { m.put_u32(support::TOWN_ROUTES_TABLE, 0x00200000); },
         "gcmnf.prg", 0x537600, ""},
        {"spawn word outside", [](ProgramMemory& m) { m.put_u32(0x651C20, 0x00100000); }, "gcmnf.prg", 0x537600,
         ""},
    };
    for (const Case& c : cases) {
        const auto routes = check(overlay_with(tables, c.patch, c.name, c.base));
        ASSERT_FALSE(routes.has_value()) << c.label;
        if (!c.text.empty()) {
            EXPECT_EQ(routes.error(), c.text) << c.label;
        } else {
            // Unmapped addresses fail with the program reader's own text.
            EXPECT_TRUE(routes.error().starts_with("format: Lathrim program: ")) << c.label << ": " << routes.error();
        }
    }
}

TEST(OfflineOverlay, FingerprintComesFirst) {
    auto file = support::town_routes_overlay(support::default_town_routes());
    const std::string expected = data::sha256_hex(file);
    // One flipped bit is enough to change the digest, and the error reports the digest of the file
    // given, not the expected one.
    file[100] ^= 1;
    const auto routes = check_offline_overlay(file, marker_scene(), expected);
    ASSERT_FALSE(routes.has_value());
    EXPECT_EQ(routes.error(), "unsupported Lathrim GCMNF.PRG fingerprint " + data::sha256_hex(file));

    const std::vector<std::uint8_t> not_an_overlay(200, 0x5A);
    // Here the digest matches, so the failure comes from parsing the file.
    const auto broken = check(not_an_overlay);
    ASSERT_FALSE(broken.has_value());
    EXPECT_TRUE(broken.error().starts_with("Lathrim GCMNF overlay: format: Lathrim program: ")) << broken.error();
}

// Unlike an overlay read with a count of 0, which still has landmark 0, the empty form has no
// landmarks.
TEST(OfflineOverlay, EmptyFormHasOnlyUnsetSpawnWords) {
    const TownRouteData empty = empty_route_data();
    EXPECT_TRUE(empty.landmarks.empty());
    EXPECT_TRUE(empty.route_records.empty());
    EXPECT_EQ(empty.destination_count, 0);
    for (const auto& word : empty.spawn_words) EXPECT_EQ(word, (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace ostwend::client
