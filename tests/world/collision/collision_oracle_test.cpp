// Segment and sphere contacts checked against tools/collision_oracle.py, which decides them in exact
// rational arithmetic. Cases near a boundary (a plane, an edge, the radius, a tie) are left out: there the
// console's truncated arithmetic may rightly decide either way.
#include "world/collision/box_tree.hpp"
#include "world/collision/shape_query.hpp"

#include "support/hit_scene.hpp"
#include "support/native_words.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace ostwend::world {
namespace {

using support::f;

// One triangle set against either a segment or a sphere. A sphere case ignores b and a segment
// case ignores radius, though the test fills both in for every case.
struct OracleCase {
    bool sphere = false;
    std::array<support::HitScenePoint, 3> triangle;
    support::HitScenePoint a, b;  // segment start and end, or the centre
    float radius = 0;
};

// One parsed answer. On a miss only clear is read, so feature, number and the point keep their
// zeros and mean nothing.
struct OracleAnswer {
    bool hit = false;
    std::uint32_t feature = 0, number = 0;
    double x = 0, y = 0, z = 0;
    double clear = 0;
};

// Without OSTWEND_SOURCE_DIR the script is looked up from the working directory, so the test must
// then run from the source root.
std::filesystem::path oracle_script() {
    const char* source = std::getenv("OSTWEND_SOURCE_DIR");
    return std::filesystem::path(source ? source : ".") / "tools" / "collision_oracle.py";
}

// Passing the bits instead of decimal text hands the script exactly the float under test, with no
// rounding: 1.0f goes out as 3f800000.
std::string collision_oracle_hex(float v) { return fmt::format("{:x}", std::bit_cast<std::uint32_t>(v)); }

// Runs the script once over all cases. Answers are matched to cases purely by position, so the
// script has to print one per input line, in the same order.
std::vector<OracleAnswer> oracle_answers(const std::vector<OracleCase>& cases) {
    const auto dir = support::scratch_dir("collision-oracle");
    const auto input = dir / "cases.txt";
    {
        // The enclosing block destroys the stream, which flushes and closes the file before the
        // script reads it.
        std::ofstream out(input);
        for (const OracleCase& c : cases) {
            // After the kind come nine words for the triangle, then four for a sphere (centre and
            // radius) or six for a segment (both ends).
            out << (c.sphere ? "sph" : "seg");
            for (const auto& p : c.triangle) out << ' ' << collision_oracle_hex(p.x) << ' ' << collision_oracle_hex(p.y) << ' ' << collision_oracle_hex(p.z);
            out << ' ' << collision_oracle_hex(c.a.x) << ' ' << collision_oracle_hex(c.a.y) << ' ' << collision_oracle_hex(c.a.z);
            if (c.sphere)
                out << ' ' << collision_oracle_hex(c.radius);
            else
                out << ' ' << collision_oracle_hex(c.b.x) << ' ' << collision_oracle_hex(c.b.y) << ' ' << collision_oracle_hex(c.b.z);
            out << '\n';
        }
    }
    const auto result = support::run_capture(fmt::format("python3 '{}' < '{}'", oracle_script().string(), input.string()));
    // ASSERT can't be used in a function that returns a value. A failed run is recorded here, and
    // the caller's size check stops the test if answers are lacking.
    EXPECT_EQ(result.status, 0);
    std::vector<OracleAnswer> answers;
    std::istringstream lines(result.output);
    std::string word;
    while (lines >> word) {
        OracleAnswer a;
        a.hit = word == "hit";
        // Only a hit line carries these five fields; clear follows on hits and misses alike, so it
        // is read outside the condition.
        if (a.hit) lines >> a.feature >> a.number >> a.x >> a.y >> a.z;
        lines >> a.clear;
        answers.push_back(a);
    }
    return answers;
}

TEST(CollisionOracle, SegmentsAndSpheresClearOfBoundariesMatchExactArithmetic) {
    ASSERT_TRUE(std::filesystem::exists(oracle_script())) << oracle_script();
    std::mt19937 rng{4040};
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const auto around = [&](support::HitScenePoint p, float r) {
        return support::HitScenePoint{p.x + uniform(-r, r), p.y + uniform(-r, r), p.z + uniform(-r, r)};
    };
    std::vector<OracleCase> cases;
    for (int i = 0; i < 600; ++i) {
        OracleCase c;
        // Odd cases are spheres and even ones segments, giving 300 of each.
        c.sphere = i % 2 == 1;
        const support::HitScenePoint centre{uniform(-100, 100), uniform(-100, 100), uniform(-100, 100)};
        for (auto& p : c.triangle) p = around(centre, 40);
        c.a = around(centre, 50);
        c.b = around(centre, 50);
        c.radius = uniform(2, 40);
        cases.push_back(c);
    }
    std::vector<std::vector<support::HitGroup>> meshes;
    // Each case becomes a mesh of its own, so that mesh i, case i and answer i belong together.
    for (const OracleCase& c : cases) meshes.push_back({support::hit_scene_group(1, {c.triangle})});
    auto parsed = support::load_hit_scene(support::hit_scene(meshes));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
    ASSERT_EQ(parsed->size(), cases.size());
    const auto answers = oracle_answers(cases);
    ASSERT_EQ(answers.size(), cases.size());

    // Tallies for the closing checks: of 600 cases, more than 300 must survive the clearance
    // filter below, or the test fails.
    std::size_t compared = 0, hits = 0, off_face = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OracleCase& c = cases[i];
        const OracleAnswer& want = answers[i];
        if (want.clear < 0.01) continue;
        SCOPED_TRACE(fmt::format("case {}", i));
        // The shape list holds this case's triangle alone, so no other case's triangle can add a
        // hit.
        const std::vector<CollisionShape> shapes{new_collision_mesh(0, (*parsed)[i])};
        const auto views = shape_instances(shapes);
        const HitQueryResult got =
            c.sphere ? query_shape_sphere(views, shapes, {f(c.a.x), f(c.a.y), f(c.a.z)}, f(c.radius), 0, true)
                     : query_shape_segment(views, shapes, {f(c.a.x), f(c.a.y), f(c.a.z)}, {f(c.b.x), f(c.b.y), f(c.b.z)},
                                           0, true);
        ++compared;
        // This must be fatal, since hits[0] is read further down.
        ASSERT_EQ(got.hits.size(), want.hit ? 1u : 0u);
        if (!want.hit) continue;
        ++hits;
        off_face += want.feature > 1;
        const HitRecord& hit = got.hits[0];
        EXPECT_EQ(hit.feature, want.feature);
        EXPECT_EQ(hit.feature_number, want.number);
        // Truncated arithmetic on coordinates up to about 200 stays within a few thousandths.
        EXPECT_NEAR(std::bit_cast<float>(hit.point[0].bits), want.x, 2e-3);
        EXPECT_NEAR(std::bit_cast<float>(hit.point[1].bits), want.y, 2e-3);
        EXPECT_NEAR(std::bit_cast<float>(hit.point[2].bits), want.z, 2e-3);
    }
    // The comparison is worth something only with hits, and sphere hits beyond the face among them.
    EXPECT_GT(compared, cases.size() / 2);
    EXPECT_GT(hits, 40u);
    EXPECT_GT(off_face, 5u);
}

}  // namespace
}  // namespace ostwend::world
