// The host single-precision products of posing, lighting, placement and bounds, bit for bit against a Python
// reference that rounds every operation.

#include "world/model/body.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_lights.hpp"

#include "data/native/host_single.hpp"
#include "data/native/host_trig.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace ostwend::world {
namespace {

// Eight hex digits of the raw word, so the reference receives the exact value and no decimal
// rounding enters the query.
std::string float32_oracle_hex(float x) { return fmt::format("{:08x}", data::native_word(x).bits); }

template <typename Range>
std::string oracle_words(const Range& values) {
    // Each word brings its own leading space, so results can be appended straight after an
    // operation name or another list.
    std::string out;
    for (const float v : values) out += " " + float32_oracle_hex(v);
    return out;
}

// The reference's answer to each query, one vector of words per query.
std::vector<std::vector<std::uint32_t>> oracle_answers(const std::vector<std::string>& queries) {
    const char* source = std::getenv("OSTWEND_SOURCE_DIR");
    // An EXPECT and not an ASSERT, because a fatal assertion cannot return from a function that
    // has a result; the run goes on from the current directory.
    EXPECT_NE(source, nullptr);
    const auto dir = support::scratch_dir("world-float32-oracle");
    const auto input = dir / "queries.txt";
    {
        // The inner scope closes the stream, which flushes the queries to disk before the Python
        // process reads them.
        std::ofstream out(input);
        for (const std::string& q : queries) out << q << "\n";
    }
    const auto result = support::run_capture(fmt::format("python3 {}/tests/world/model/float32_oracle.py < {}",
                                                         source == nullptr ? "." : source, input.string()));
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::vector<std::uint32_t>> answers;
    std::istringstream lines(result.output);
    // One output line answers one query, so an empty line still adds an empty answer and keeps
    // later indices aligned.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::uint32_t> answer;
        for (std::string word; words >> word;) answer.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
        answers.push_back(std::move(answer));
    }
    // A differing count fails here; the callers then compare only up to the shorter length.
    EXPECT_EQ(answers.size(), queries.size());
    return answers;
}

// The same words as integers, so equality means equal bits: -0 and 0 differ, and a NaN can equal
// itself.
template <typename Range>
std::vector<std::uint32_t> oracle_bits(const Range& values) {
    std::vector<std::uint32_t> out;
    for (const float v : values) out.push_back(data::native_word(v).bits);
    return out;
}

// GoogleTest builds a new fixture object for each test, so every test starts the generator from
// the same seed, whatever ran before it.
class HostArithmetic : public ::testing::Test {
protected:
    std::mt19937 random{20261215};
    float any(float range = 100.0f) { return std::uniform_real_distribution<float>(-range, range)(random); }
    Matrix4 any_matrix() {
        Matrix4 m;
        for (float& v : m) v = any();
        return m;
    }
};

TEST_F(HostArithmetic, MatrixProductsAndPointsSumInTheirOrder) {
    std::vector<std::string> queries;
    std::vector<std::vector<std::uint32_t>> ours;
    // A query and our result are pushed together, twice a round, so index i means the same product
    // in both lists; 40 rounds give 80 queries for a single Python run.
    for (int i = 0; i < 40; ++i) {
        const Matrix4 a = any_matrix();
        const Matrix4 b = any_matrix();
        queries.push_back("mat_mul" + oracle_words(a) + oracle_words(b));
        ours.push_back(oracle_bits(host_mat4_mul(a, b)));
        const std::array<float, 3> p{any(1000.0f), any(1000.0f), any(1000.0f)};
        // The point goes before the matrix in the query, as in the call below; the operand order
        // is part of the line format.
        queries.push_back("corner" + oracle_words(p) + oracle_words(a));
        ours.push_back(oracle_bits(host_point_mul(p, a)));
    }
    const auto answers = oracle_answers(queries);
    for (std::size_t i = 0; i < std::min(answers.size(), ours.size()); ++i) EXPECT_EQ(ours[i], answers[i]) << queries[i];
}

TEST_F(HostArithmetic, SampleLocalMatricesAndPlacements) {
    std::vector<std::string> queries;
    std::vector<std::vector<std::uint32_t>> ours;
    for (int i = 0; i < 30; ++i) {
        data::PoseSample sample;
        std::vector<float> values;
        for (auto& c : sample.position) c = data::native_word(any(500.0f));
        for (auto& c : sample.rotation) c = data::native_word(any(1.0f));
        for (auto& c : sample.scale) c = data::native_word(any(3.0f));
        for (const auto& c : sample.position) values.push_back(data::host_single(c));
        for (const auto& c : sample.rotation) values.push_back(data::host_single(c));
        for (const auto& c : sample.scale) values.push_back(data::host_single(c));
        // Rounds 0, 5, 10 and so on pass no sample. Their query still carries the drawn values,
        // with flag 0 in front, so the line keeps its length.
        const bool present = i % 5 != 0;
        queries.push_back(fmt::format("local {:08x}", present ? 1 : 0) + oracle_words(values));
        ours.push_back(oracle_bits(pose_local_matrix(present ? std::optional{sample} : std::nullopt)));

        const std::array<float, 3> position{any(2000.0f), any(2000.0f), any(2000.0f)};
        const std::array<float, 3> angles{any(7.0f), any(7.0f), any(7.0f)};
        std::vector<float> trig;
        // Sine and cosine come from the host functions and are sent ready made as sine, cosine
        // pairs per angle. The comparison therefore covers the products of the placement, not the
        // accuracy of the trigonometry.
        for (const float a : angles) trig.insert(trig.end(), {data::host_sinf(a), data::host_cosf(a)});
        queries.push_back("placement" + oracle_words(position) + oracle_words(trig));
        ours.push_back(oracle_bits(body_placement(position, angles)));
    }
    const auto answers = oracle_answers(queries);
    for (std::size_t i = 0; i < std::min(answers.size(), ours.size()); ++i) EXPECT_EQ(ours[i], answers[i]) << queries[i];
}

TEST_F(HostArithmetic, GatheredLightsOfMixedRigs) {
    std::vector<std::string> queries;
    std::vector<std::vector<std::uint32_t>> ours;
    for (int i = 0; i < 60; ++i) {
        LightRig rig;
        rig.ambient = {any(1.0f), any(1.0f), any(1.0f)};
        // Rigs hold 0 to 5 lights, so the empty rig is covered too, and the count leads the query
        // because the number of words after it varies.
        const int count = i % 6;
        std::string query = fmt::format("lights {:08x}", count);
        for (int k = 0; k < count; ++k) {
            const std::int16_t kinds[] = {1, 2, 4, 7};
            // The zero range and the priority both follow (k + i) % 3, since 7k and k leave the
            // same remainder. For i = 4 the first four lights get priorities 0, 1, -1, 0, and only
            // the third has range 0; from four lights on, priorities tie.
            LightEntry light{.radial_start = std::abs(any(50.0f)),
                             .radial_range = 50.0f + std::abs(any(200.0f)),
                             .position = {any(), any(), any()},
                             .direction = {any(1.0f), any(1.0f), any(1.0f)},
                             .colour = {std::abs(any(1.0f)), std::abs(any(1.0f)), std::abs(any(1.0f))},
                             .intensity = std::abs(any(2.0f)),
                             .range_start = std::abs(any(60.0f)),
                             .range = (k + i) % 3 == 0 ? 0.0f : 60.0f + std::abs(any(300.0f)),
                             .kind = kinds[(k + i) % 4],
                             .priority = static_cast<std::int8_t>((k * 7 + i) % 3 - 1)};
            rig.lights.push_back(light);
            // Each light takes 17 words in this order. Kind and priority are cast to unsigned
            // types of their own width first, so priority -1 is written as 000000ff and not as a
            // sign-extended or negative number.
            query += oracle_words(std::array{light.radial_start, light.radial_range}) + oracle_words(light.position) +
                     oracle_words(light.direction) + oracle_words(light.colour) +
                     oracle_words(std::array{light.intensity, light.range_start, light.range}) +
                     fmt::format(" {:08x} {:08x} 00000000", static_cast<std::uint16_t>(light.kind),
                                 static_cast<std::uint8_t>(light.priority));
        }
        const Matrix4 placement = body_placement({any(), any(), any()}, {any(3.0f), any(3.0f), any(3.0f)});
        const std::uint8_t fixed = i % 4 == 1 ? 1 : 0;
        queries.push_back(query + oracle_words(rig.ambient) + oracle_words(placement) + fmt::format(" {:08x}", fixed));
        const LightSet set = gather_scene_lights(rig, placement, fixed);
        // Directions, colours and ambient are flattened in the order in which the reference prints
        // its answer; changing it here alone would misalign the words.
        std::vector<float> flat;
        for (const auto& d : set.directions) flat.insert(flat.end(), d.begin(), d.end());
        for (const auto& c : set.colours) flat.insert(flat.end(), c.begin(), c.end());
        flat.insert(flat.end(), set.ambient.begin(), set.ambient.end());
        ours.push_back(oracle_bits(flat));
    }
    const auto answers = oracle_answers(queries);
    for (std::size_t i = 0; i < std::min(answers.size(), ours.size()); ++i) EXPECT_EQ(ours[i], answers[i]) << queries[i];
}

}  // namespace
}  // namespace ostwend::world
