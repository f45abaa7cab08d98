/*
 * Loads the falling-spell clumps with their palette names, draws one record, and steps the piece
 * that fades along with a falling object. Each call for a piece yields a record for clump 2 and
 * moves its counter on, until the piece is done. Drawing places and fades the record first, then
 * builds the turned and scaled matrix and passes it to the shared clump draw. The assets must come
 * from a successful load, since the draw indexes the lists that the load filled.
 */
#include "client/effects/spells/falling.hpp"

#include "client/effects/spells/burst.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/native/host_trig.hpp"
#include "data/native/native_operators.hpp"

#include <fmt/core.h>

namespace ostwend::client {

namespace {

// A record's clump number is an index into this table, so the order must stay; entry 4, CMP_x037,
// is the one that takes the palette variants.
constexpr std::array<const char*, 5> FALLING_CLUMP_NAMES{"CMP_x102d", "CMP_x300", "CMP_x100", "CMP_x604", "CMP_x037"};
constexpr const char* FALLING_VARIANT_GROUP = "CLT_x037";
constexpr std::uint64_t FALLING_VARIANT_CLUMP = 4;

using FallingRows = std::array<std::array<float, 3>, 3>;

// Row-by-column product a × b. With row vectors the turn in a acts first, then the one in b. The
// brackets fix the order of the single precision sums, and regrouping them could change the
// rounding.
FallingRows falling_product(const FallingRows& a, const FallingRows& b) {
    FallingRows out{};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) out[r][c] = (a[r][0] * b[0][c] + a[r][1] * b[1][c]) + a[r][2] * b[2][c];
    return out;
}

}  // namespace

std::expected<FallingAssets, std::string> load_falling_assets(std::shared_ptr<const data::SceneResource> scene) {
    FallingAssets assets;
    for (std::size_t i = 0; i < FALLING_CLUMP_NAMES.size(); ++i) {
        auto objects = load_spell_clump(*scene, FALLING_CLUMP_NAMES[i], SpellClumpCheck::SomeDrawable,
                                        {"missing Lathrim falling-spell asset {}", "missing Lathrim falling-spell clump",
                                         "unresolved Lathrim falling-spell model {}"});
        if (!objects) return std::unexpected(std::move(objects.error()));
        assets.clumps[i] = std::move(*objects);
    }
    // Entry 0 is the bare group name and entries 1 to 6 carry the suffixes. Entry 0 is needed as
    // well, because it is the palette a variant replaces.
    for (std::uint32_t v = 0; v < assets.variants.size(); ++v) {
        const std::string name = spell_suffixed_name(FALLING_VARIANT_GROUP, v);
        const std::optional<std::uint32_t> index = spell_name_index(*scene, name);
        if (!index) return std::unexpected(fmt::format("missing Lathrim falling-spell asset {}", name));
        assets.variants[v] = *index;
    }
    assets.scene = std::move(scene);
    return assets;
}

void draw_falling(const FallingAssets& assets, const FallingDraw& record, const SpellFamilyFrame& frame) {
    const NativeVec4 placed = spell_family_placement(frame.space, record.position);
    const std::optional<float> alpha = spell_family_alpha(frame, {placed[0], placed[1], placed[2]}, record.alpha);
    if (!alpha) return;
    if (record.clump >= assets.clumps.size()) data::invariant_failure("falling clump index above 4");

    const auto sc = [](NativeFloat angle) {
        const float a = data::host_single(angle);
        return std::pair{data::host_sinf(a), data::host_cosf(a)};
    };
    const auto [sa, ca] = sc(record.rotation[0]);
    const auto [sb, cb] = sc(record.rotation[1]);
    const auto [s_c, c_c] = sc(record.rotation[2]);
    const FallingRows rx{{{1, 0, 0}, {0, ca, sa}, {0, -sa, ca}}};
    const FallingRows ry{{{cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb}}};
    const FallingRows rz{{{c_c, s_c, 0}, {-s_c, c_c, 0}, {0, 0, 1}}};
    // Read with row vectors, the turn about z comes first, then y, then x. Swapping the factors
    // gives another pose as soon as two angles are not zero.
    const FallingRows r = falling_product(rz, falling_product(ry, rx));
    const float scale = data::host_single(record.scale);
    draw::Matrix4 world{};
    // The scale touches the upper three rows alone, so the position written into the last row
    // below stays unscaled.
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t c = 0; c < 3; ++c) world[row * 4 + c] = r[row][c] * scale;
    world[12] = data::host_single(placed[0]);
    world[13] = data::host_single(placed[1]);
    world[14] = data::host_single(placed[2]);
    world[15] = 1.0f;

    std::vector<draw::WordPair> overrides;
    // Variant 3, for example, pairs the name index of CLT_x037 with that of CLT_x037c3. Variant 0
    // leaves the list empty, and other clumps ignore the field, even when it is out of range.
    if (record.clump == FALLING_VARIANT_CLUMP && record.variant != 0) {
        if (record.variant >= assets.variants.size()) data::invariant_failure("falling texture variant above 6");
        overrides.push_back({assets.variants[0], assets.variants[record.variant]});
    }
    draw_family_clump(frame.sink, *assets.scene, assets.clumps[record.clump], world,
                      *alpha, overrides, MissingSpellModel::Skip, "");
}

NativeFloat fade_in_hold_out_alpha(std::uint16_t t) {
    using namespace data::native_operators;
    if (t <= 10) return data::native_i32_to_f32(t) / data::native_i32_to_f32(10);
    if (t <= 296) return data::NATIVE_ONE;
    if (t == 300) return data::NATIVE_ZERO;
    // 297 still gives 3/3 = 1.0, then 298 gives 2/3 and 299 gives 1/3. Past 300 the quotient is
    // negative and is clamped to 0.0.
    const NativeFloat out = data::native_i32_to_f32(300 - std::int32_t{t}) / data::native_i32_to_f32(3);
    return data::native_less(out, data::NATIVE_ZERO) ? data::NATIVE_ZERO : out;
}

std::optional<FallingDraw> make_falling_piece_draw(FallingPiece& piece) {
    if (piece.done) return std::nullopt;
    // The alpha comes from the counter as the previous call left it, before this call moves it on.
    // A piece that follows its source's counter therefore fades by the value stored last time.
    const NativeFloat alpha = fade_in_hold_out_alpha(piece.counter);
    piece.alpha = alpha;
    const FallingSource& source = *piece.source;
    const std::int32_t c = source.own_counter ? std::int32_t{piece.counter} : std::int32_t{source.counter};
    // Being done takes effect on the next call: the call that sees 301 still returns a record. Its
    // alpha is 0.0 when the piece counts for itself, and the draw drops such a record.
    piece.done = c > 300;
    piece.counter = static_cast<std::uint16_t>(c + 1);
    return FallingDraw{.position = {source.position[0], source.position[1], source.position[2], data::NATIVE_ONE},
                       .clump = 2,
                       .variant = 0,
                       .rotation = source.rotation,
                       .scale = data::NATIVE_ONE,
                       .alpha = alpha};
}

}  // namespace ostwend::client
