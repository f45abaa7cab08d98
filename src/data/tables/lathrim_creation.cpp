/*
 * Turns the choices of character creation into a packed appearance code, starting stats, a starter
 * weapon name and an idle clip name. The edit screen steps a CreationAppearance through
 * cycle_appearance_field, which keeps the body code in line with the body row and column;
 * pack_appearance_code then checks and packs it. creation_stats takes the class from that code and
 * the points in the layout of pack_creation_points. Everything rests on constant tables indexed by
 * class, so the class is checked before each lookup by it.
 */
#include "data/tables/lathrim_creation.hpp"

#include <fmt/core.h>

#include <span>

namespace ostwend::data {

namespace {

// In each weapon list the position is the model number; the suffixes in the names don't follow it,
// and a name may occur twice. Each list has as many names as CREATION_MODEL_COUNTS gives for its
// class, so the two must change together.
constexpr std::string_view WEAPONS_0[] = {"cwdhsw02",   "cwdhsw00",   "cwdhkn01_1", "cwdhkn00_2",
                                          "cwdhsw00_3", "cwdhsw00_4", "cwdhkn00_5", "cwdhkn02_6"};
constexpr std::string_view WEAPONS_1[] = {"cw1hsw00", "cw1hsw02", "cw1hsw00_1", "cw1hsw03_2", "cw1hsw03_3",
                                          "cw1hsw03", "cw1hsw04", "cw1hsw01_6", "cw1hsw02_5", "cw1hsw03_4"};
constexpr std::string_view WEAPONS_2[] = {"cw2hsw00", "cw2hkt00", "cw2hsw00_1", "cw2hsw01", "cw2hsw02_3", "cw2hsw04_4"};
constexpr std::string_view WEAPONS_3[] = {"cw2hax00", "cw2hax01", "cw2hax00_1", "cw2hax02_2", "cw2hax04"};
constexpr std::string_view WEAPONS_4[] = {"cw2hpw00", "cw2hpw01", "cw2hpw02", "cw2hpw03_2", "cw2hpw04_3", "cw2hpw00_4"};
constexpr std::string_view WEAPONS_5[] = {"cw1hst00_2", "cw1hst02_1", "cw1hst00_1",
                                          "cw1hst00_2", "cw1hst02_3", "cw1hst02_4"};
constexpr std::array<std::span<const std::string_view>, CREATION_CLASS_COUNT> STARTER_WEAPONS{
    WEAPONS_0, WEAPONS_1, WEAPONS_2, WEAPONS_3, WEAPONS_4, WEAPONS_5};

// gauge_1, gauge_2, then the eight combat stats; variant 1 from the class's model threshold on.
constexpr std::array<std::array<std::array<std::int16_t, 10>, 2>, CREATION_CLASS_COUNT> BASE_ROWS{{
    {{{63, 13, 15, 14, 33, 33, 14, 14, 26, 26}, {61, 15, 14, 14, 33, 33, 14, 14, 26, 26}}},
    {{{66, 13, 15, 14, 33, 33, 14, 14, 26, 26}, {64, 15, 14, 14, 33, 33, 14, 14, 26, 26}}},
    {{{70, 13, 16, 15, 32, 30, 13, 13, 26, 26}, {68, 15, 15, 15, 32, 30, 13, 13, 26, 26}}},
    {{{75, 13, 18, 14, 33, 33, 14, 13, 26, 26}, {73, 15, 17, 14, 33, 33, 14, 13, 26, 26}}},
    {{{70, 13, 17, 14, 33, 33, 13, 13, 26, 26}, {68, 15, 16, 14, 33, 33, 13, 13, 26, 26}}},
    {{{55, 20, 11, 14, 30, 31, 18, 13, 32, 28}, {53, 22, 10, 14, 30, 31, 18, 13, 32, 28}}},
}};
// First model that uses the second base row: class 0 takes row 0 for models 0..3 and row 1 for
// models 4..7.
constexpr std::array<std::uint8_t, CREATION_CLASS_COUNT> VARIANT_THRESHOLDS{4, 6, 3, 2, 3, 3};
// (favoured, opposed) affinity slots.
constexpr std::array<std::array<std::uint8_t, 2>, CREATION_CLASS_COUNT> AFFINITY_PAIRS{
    {{2, 1}, {1, 2}, {4, 5}, {3, 0}, {0, 3}, {5, 4}}};

std::unexpected<AssetError> creation_error(std::string text) {
    return std::unexpected(AssetError::format("Lathrim creation: " + std::move(text)));
}

// Returns a bare optional error so that callers with different result types can wrap it. The class
// test must come first, because the model limit is looked up by class.
std::optional<AssetError> check_class_and_model(std::uint64_t class_index, std::uint8_t model) {
    if (class_index >= CREATION_CLASS_COUNT)
        return AssetError::format(fmt::format("Lathrim creation: class {} is outside 0..5", class_index));
    if (model >= CREATION_MODEL_COUNTS[class_index])
        return AssetError::format(fmt::format("Lathrim creation: model {} is outside 0..{} of class {}", model,
                                              CREATION_MODEL_COUNTS[class_index] - 1, class_index));
    return std::nullopt;
}

// The remainder keeps the sign of the sum in C++, so a negative one is lifted by count: value 0,
// step -1, count 8 gives -1 and then 7. A step larger than count also lands in range; count must
// not be 0.
std::uint8_t step_around(std::uint8_t value, std::int8_t step, std::uint8_t count) {
    const int next = (int{value} + int{step}) % int{count};
    return static_cast<std::uint8_t>(next < 0 ? next + count : next);
}

}  // namespace

std::expected<AppearanceCode, AssetError> pack_appearance_code(const CreationAppearance& appearance) {
    if (auto bad = check_class_and_model(appearance.class_index, appearance.model)) return std::unexpected(*bad);
    if (appearance.colour >= CREATION_COLOUR_COUNT)
        return creation_error(fmt::format("colour {} is outside 0..5", appearance.colour));
    if (appearance.body_code > 8) return creation_error(fmt::format("body code {} is outside 0..8", appearance.body_code));
    return AppearanceCode{static_cast<std::uint8_t>(appearance.class_index), appearance.colour, appearance.body_code,
                          appearance.model};
}

bool cycle_appearance_field(CreationAppearance& a, std::int8_t step) {
    switch (a.edit_row) {
        case 1:
            // Only this row needs the class, as the number of models depends on it; the other
            // counts are fixed.
            if (a.class_index >= CREATION_CLASS_COUNT) return false;
            a.model = step_around(a.model, step, CREATION_MODEL_COUNTS[a.class_index]);
            break;
        case 2: a.colour = step_around(a.colour, step, CREATION_COLOUR_COUNT); break;
        case 3: a.body_row = step_around(a.body_row, step, CREATION_BODY_CHOICES); break;
        case 4: a.body_column = step_around(a.body_column, step, CREATION_BODY_CHOICES); break;
        default: return false;
    }
    // Equals 3 x (2 - row) + (2 - column), so creation_stats gets the column back from the
    // remainder by 3 and the row from the quotient. Row 0, column 2 gives 6: remainder 0, quotient
    // 2.
    a.body_code = static_cast<std::uint8_t>(8 - 3 * a.body_row - a.body_column);
    return true;
}

std::expected<CreationStats, AssetError> creation_stats(const AppearanceCode& code, std::uint8_t model,
                                                        std::uint8_t body_code, std::uint64_t points) {
    // Only the class is read from the code; model and body code come from the parameters and are
    // checked on their own.
    const std::uint8_t cls = code[0];
    if (auto bad = check_class_and_model(cls, model)) return std::unexpected(*bad);
    if (body_code > 8) return creation_error(fmt::format("body code {} is outside 0..8", body_code));
    // The limit holds for each byte alone; keeping the sum within the points to spend is up to the
    // caller.
    for (std::size_t i = 0; i < 8; ++i)
        if (const auto p = (points >> (8 * i)) & 0xFF; p > CREATION_POINTS)
            return creation_error(fmt::format("{} points on stat {} is more than 10", p, i));

    std::array<std::int32_t, 10> s{};
    // s[0] and s[1] are the gauges and s[2] to s[9] the combat stats, so combat stat i sits at s[i
    // + 2].
    const auto& row = BASE_ROWS[cls][model >= VARIANT_THRESHOLDS[cls] ? 1 : 0];
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = row[i];
    CreationStats out;
    std::array<std::int32_t, 2> tolerances{};
    // Body column: remainder 0 is column 2, 2 is column 0, and the middle column changes nothing.
    switch (body_code % 3) {
        case 0:
            s[0] += 2, s[2] += 2, s[5] -= 3;
            tolerances = {-3, 3};
            break;
        case 2: s[0] -= 2, s[2] -= 2, s[4] += 5, s[5] += 5; break;
        default: break;
    }
    // Body row, added on top of the column's changes: quotient 0 is row 2, 2 is row 0. For class
    // 0, model 0, body code 0 gives gauges 68 and 12 and tolerances -8 and 8, while body code 4
    // leaves the base row as it is.
    switch (body_code / 3) {
        case 0:
            s[2] += 1, s[3] += 3, s[4] -= 2, s[5] -= 5;
            tolerances[0] -= 5, tolerances[1] += 5;
            s[0] += 3, s[1] -= 1;
            break;
        case 2:
            s[2] -= 1, s[3] -= 2;
            tolerances[0] += 5, tolerances[1] -= 5;
            s[0] -= 2, s[1] += 2;
            break;
        default: break;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        // Points apply after the body changes, so they scale the adjusted stat. A stat of 15 with
        // 3 points gains (45 + 9) / 10 = 5 and becomes 20; with 10 points it doubles, and with
        // none the added 9 rounds away to 0.
        const std::int32_t v = s[i + 2];
        const auto p = static_cast<std::int32_t>((points >> (8 * i)) & 0xFF);
        // Each point adds a tenth of the stat, rounded up.
        out.combat_stats[i] = static_cast<std::int16_t>(v + (v * p + 9) / 10);
    }
    // The other four affinities stay 0. The two slots of a pair must differ, or the second write
    // would replace the first.
    out.affinities[AFFINITY_PAIRS[cls][0]] = 6;
    out.affinities[AFFINITY_PAIRS[cls][1]] = -6;
    out.tolerances = {static_cast<std::int16_t>(tolerances[0]), static_cast<std::int16_t>(tolerances[1])};
    out.gauge_1 = static_cast<std::int16_t>(s[0]);
    out.gauge_2 = static_cast<std::int16_t>(s[1]);
    return out;
}

std::optional<std::string_view> starter_weapon_name(std::uint64_t class_index, std::uint8_t model) {
    if (class_index >= CREATION_CLASS_COUNT) return std::nullopt;
    const auto weapons = STARTER_WEAPONS[class_index];
    // The second test keeps the index inside the list even if the model counts and the lists come
    // to differ.
    if (model >= CREATION_MODEL_COUNTS[class_index] || model >= weapons.size()) return std::nullopt;
    return weapons[model];
}

std::optional<std::string> creation_idle_clip_name(std::string_view model_name) {
    // Without a "_" find returns npos and the whole name is the stem. "ab_1" gives the stem "ab"
    // and the clip "ANM_anut2"; an empty name gives none.
    const std::string_view stem = model_name.substr(0, model_name.find('_'));
    if (!stem.ends_with('b')) return std::nullopt;
    return fmt::format("ANM_{}nut2", stem.substr(0, stem.size() - 1));
}

std::uint64_t pack_creation_points(const std::array<std::uint16_t, 8>& points) {
    std::uint64_t word = 0;
    // The cast keeps a count above 255 from spilling into the next stat's byte, but drops its high
    // bits: 257 packs as 1. Widening to 64 bits before the shift is needed because the shift
    // reaches 56.
    for (std::size_t i = 0; i < points.size(); ++i) word |= std::uint64_t{static_cast<std::uint8_t>(points[i])} << (8 * i);
    return word;
}

}  // namespace ostwend::data
