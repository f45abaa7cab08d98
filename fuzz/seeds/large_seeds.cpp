// ostwend_fuzz_seeds TARGET DIR: writes the large generated seeds of the fuzz target TARGET (the stem of
// fuzz/<lib>_<what>.cpp) into DIR as "large-<kind>" files; a target without large seeds gets none. The seeds
// are well-formed members as large as real ones may be, made with the shared test builders, so that each
// fuzzing run starts from the sizes at which slow decoding shows.
#include "support/animation_builder.hpp"
#include "support/effect_scene.hpp"
#include "support/screen_scenes.hpp"
#include "support/sound_disc.hpp"
#include "support/wbx_builder.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ostwend::support;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t SEED_MAX_BYTES = 32ull << 20;  // the decoded member cap
constexpr std::uint32_t SEED_ENTRIES = 200'000;

struct Seed {
    const char* kind;
    std::function<Bytes()> make;
};

Bytes large_scene() {
    return sample_scene({.models = 96, .vertices = 4000, .textures = 8, .texture_log2 = 9, .version = 0x100});
}

// The synthetic revision's QUIL_01.ELF and DATA/GCMNF.PRG in the program-pair form.
Bytes synthetic_offline_pair() {
    const SoundDiscFiles files = build_sound_disc_files();
    const auto n = static_cast<std::uint32_t>(files.offline_executable.size());
    Bytes pair = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
                  static_cast<std::uint8_t>(n >> 24)};
    pair.insert(pair.end(), files.offline_executable.begin(), files.offline_executable.end());
    pair.insert(pair.end(), files.offline_overlay.begin(), files.offline_overlay.end());
    return pair;
}

// The members of the field effect state, each framed as its number in the target's list, a u32 length and
// its bytes.
Bytes effect_state_frames() {
    const std::vector<std::string> order{"particle", "drain", "x703", "x104", "x204", "x304",
                                         "x404",     "x504",  "x604", "x704", "x706", "x705"};
    Bytes out;
    for (const auto& [name, bytes] : effect_state_members()) {
        const auto n = static_cast<std::uint32_t>(bytes.size());
        out.push_back(static_cast<std::uint8_t>(std::find(order.begin(), order.end(), name) - order.begin()));
        for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(n >> s));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

const std::vector<Seed> CHAIN = {{"external-chain", [] { return external_chain_scene(SEED_ENTRIES).build(); }}};
const std::vector<Seed> SCENE = {{"scene", large_scene}};

std::vector<Seed> seeds_of(std::string_view target) {
    if (target == "data_animation")
        return {CHAIN[0],
                {"morph-channels", [] { return morph_channels_scene(SEED_ENTRIES).build(); }},
                {"distinct-poses", [] { return distinct_poses_record(SEED_ENTRIES); }}};
    if (target == "data_wbx" || target == "data_scene_metadata") return {CHAIN[0], SCENE[0]};
    if (target == "data_scene_resource")
        return {SCENE[0], {"animated", [] { return animated_scene(20'000).build(); }}};
    if (target == "data_offline_tables") return {{"synthetic-revision", synthetic_offline_pair}};
    if (target == "data_model" || target == "data_texture" || target == "gs_model_conversion") return SCENE;
    if (target == "client_effect_state") return {{"members", effect_state_frames}};
    if (target == "toppage_town_cutout") return {{"top-page", [] { return top_page_member({}); }}};
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ostwend_fuzz_seeds TARGET DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[2];
    for (const Seed& seed : seeds_of(argv[1])) {
        const Bytes bytes = seed.make();
        if (bytes.size() > SEED_MAX_BYTES) {
            std::fprintf(stderr, "%s: seed %s is %zu bytes, over the member cap\n", argv[1], seed.kind, bytes.size());
            return 1;
        }
        std::ofstream out(dir / (std::string("large-") + seed.kind), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "%s: cannot write seed %s\n", argv[1], seed.kind);
            return 1;
        }
    }
    return 0;
}
