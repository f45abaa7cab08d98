/*
 * Checks how a decoded area record becomes an admission, then a validated descriptor, and how
 * generation drives its steps from the two. The descriptor tests change one value at a time in a
 * valid area and look for the refusal. The generation tests use a scripted set of steps that logs
 * each call with its arguments and fails on request, so order, arguments, error text and the point
 * where the run stops can all be compared. The last test covers the choice of the water spot,
 * alone and within a run.
 */
#include "client/field/normal_field.hpp"

#include "support/account_records.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using data::AssetError;
using data::NativeFloat;

// A valid area whose reserved words all differ, so that two of them swapped on the way to the
// descriptor would show. The other tests start from it and change only what they need.
protocol::GeneratedArea surface_area() {
    protocol::GeneratedArea area;
    area.town = 2;
    area.word_ids = {3, 17, 40};
    area.area_value = 9;
    area.area_word = 0xA1;
    //                 seed  reserved_b  c     type ds wea gnd obj lvl enm itm cir event
    area.area_params = {777, 0xB1, 0xB2, 0xC1, 2, 0, 3, 1, 2, 5, 6, 7, 8, 0};
    area.area_flag = true;
    // The first three words come out as reserved_d and reserved_e, and the 13 as the area class.
    // The 3 equals the weather word in area_params, as the background must match the weather in
    // the descriptor.
    area.area_params_b = {0xD1, 0xD2, 0xE1, 13, 3, 2};
    area.area_byte = 0x5A;
    return area;
}

AreaAdmission surface_admission() { return area_admission_from(surface_area()); }

// Both areas must pass the protocol's own check and then the descriptor's validation, so a rule
// tightened on one side only fails here. The second area differs in words, town, area value and
// event alone, which lets one list of expectations serve both.
TEST(NormalFieldDescriptor, TheDecodersRulesAndTheValidationAgree) {
    // Event 16 is accepted only with words 1, 14, 27, variant 1 and stage 4. The variant comes
    // from the town and the stage from the area value, so those are set along with the event in
    // slot 13.
    protocol::GeneratedArea doze = surface_area();
    doze.town = 1;
    doze.word_ids = {1, 14, 27};
    doze.area_value = 4;
    doze.area_params[13] = 16;
    for (const protocol::GeneratedArea& area : {surface_area(), doze}) {
        ASSERT_TRUE(protocol::is_valid_generated_area(area));
        const auto descriptor = validate_normal_field_descriptor(area_admission_from(area));
        ASSERT_TRUE(descriptor.has_value()) << descriptor.error();
        EXPECT_EQ(descriptor->seed, 777u);
        EXPECT_EQ(descriptor->attrs, (data::LathrimWordAttrs{2, 0, 3, 1, 2, 5, 6, 7, 8}));
        // The event is the one value here that differs between the two areas, 0 and 16, so it is
        // read from the area.
        EXPECT_EQ(descriptor->event, area.area_params[13]);
        EXPECT_EQ(descriptor->reserved_b, (std::array<std::uint32_t, 2>{0xB1, 0xB2}));
        EXPECT_EQ(descriptor->reserved_c, 0xC1u);
        EXPECT_EQ(descriptor->reserved_d, (std::array<std::uint32_t, 2>{0xD1, 0xD2}));
        EXPECT_EQ(descriptor->reserved_e, 0xE1u);
        EXPECT_EQ(descriptor->reserved_a, 0xA1u);
        EXPECT_EQ(descriptor->tail, 0x5A);
        EXPECT_EQ(descriptor->area_class, 13u);
    }
    // These values are checked on the admission itself. Town 2 gives the event variant, area value
    // 9 the event stage, and the true area flag becomes 1.
    const AreaAdmission admission = surface_admission();
    EXPECT_EQ(admission.background, 3);
    EXPECT_EQ(admission.scene_kind, 2u);
    EXPECT_EQ(admission.background_flag, 1);
    EXPECT_EQ(admission.event_variant, 2);
    EXPECT_EQ(admission.event_stage, 9);
}

// Encodes the area to bytes and decodes it again before the conversion. The admission must equal
// the one built straight from the struct, so a field lost or moved in the record shows up here.
TEST(NormalFieldDescriptor, ComesFromTheDecodedRecord) {
    const std::vector<std::uint8_t> bytes = support::encode_generated_area_record(surface_area());
    protocol::BodyReader reader(bytes, 0);
    const auto decoded = protocol::decode_generated_area(reader);
    ASSERT_TRUE(decoded.has_value());
    const AreaAdmission admission = area_admission_from(*decoded);
    EXPECT_EQ(admission, surface_admission());
    const auto descriptor = validate_normal_field_descriptor(admission);
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(descriptor->words, (std::array<std::uint32_t, 3>{3, 17, 40}));
    EXPECT_EQ(descriptor->attrs.weather, admission.background);
}

// Each case spoils one rule in an otherwise valid admission. The error text is the same for each,
// so only the case name tells which rule was let through. The doze rivero cases set the event to
// 16 and get two of its three conditions right: the words case, for example, has variant 1 and
// stage 4 but keeps words 3, 17, 40.
TEST(NormalFieldDescriptor, RefusesWhatTheFieldCannotBuild) {
    const std::vector<std::pair<const char*, std::function<void(AreaAdmission&)>>> refused = {
        {"scene kind", [](AreaAdmission& a) { a.scene_kind = 1; }},
        {"background", [](AreaAdmission& a) { a.background = 4; }},
        {"event", [](AreaAdmission& a) { a.event = 3; }},
        {"doze rivero words", [](AreaAdmission& a) { a.event = 16, a.event_variant = 1, a.event_stage = 4; }},
        {"doze rivero variant",
         [](AreaAdmission& a) { a.event = 16, a.words = {1, 14, 27}, a.event_variant = 2, a.event_stage = 4; }},
        {"doze rivero stage",
         [](AreaAdmission& a) { a.event = 16, a.words = {1, 14, 27}, a.event_variant = 1, a.event_stage = 3; }},
        {"area class", [](AreaAdmission& a) { a.area_class = 12; }},
    };
    for (const auto& [name, breaks] : refused) {
        AreaAdmission admission = surface_admission();
        breaks(admission);
        const auto result = validate_normal_field_descriptor(admission);
        ASSERT_FALSE(result.has_value()) << name;
        EXPECT_EQ(result.error(), "server returned an invalid Lathrim normal-field descriptor") << name;
    }
    // With all three conditions met the same event is accepted, which shows that the refusals
    // above came from the one wrong value and not from event 16 itself.
    AreaAdmission doze = surface_admission();
    doze.event = 16, doze.words = {1, 14, 27}, doze.event_variant = 1, doze.event_stage = 4;
    EXPECT_TRUE(validate_normal_field_descriptor(doze).has_value());
}

// Y gets the bits of x plus one, so a log line shows whether the two were swapped. Only the bit
// patterns matter here; they are not meant as sensible positions.
data::FieldObjectRecord object(data::FieldObjectKind kind, std::uint32_t x_bits) {
    data::FieldObjectRecord record;
    record.kind = kind;
    record.world = {NativeFloat{x_bits}, NativeFloat{x_bits + 1}, NativeFloat{}};
    return record;
}

/// Records the steps in order; a step named in `broken` fails with its own text.
class RecordingSteps final : public NormalFieldSteps {
public:
    std::vector<std::string> calls;
    std::string broken;
    data::LathrimFieldPlacement placement;
    world::FieldEntrances entrances;

    // As in the steps below, the call is logged before the failure is returned, so the number of
    // calls includes the step that failed.
    std::expected<data::LathrimFieldPlacement, AssetError> generate_placement(const NormalFieldDescriptor& d) override {
        calls.push_back(fmt::format("placement seed {}", d.seed));
        if (broken == "placement") return std::unexpected(AssetError::format("invalid Lathrim ground 300"));
        return placement;
    }
    // The expected run logs "collision 2 3 2 1": field type 2, background 3 as the part, scene
    // kind 2 and background flag 1.
    std::expected<void, AssetError> select_collision(std::uint32_t type, std::int32_t part, std::uint32_t kind,
                                                     std::uint8_t flag) override {
        calls.push_back(fmt::format("collision {} {} {} {}", type, part, kind, flag));
        if (broken == "collision") return std::unexpected(AssetError::not_found("ATARI_03"));
        return {};
    }
    std::expected<void, std::string> load_field_water(const data::NativeVec4& at, std::int32_t size) override {
        calls.push_back(fmt::format("water {:#x} {:#x} {:#x} {:#x} {}", at[0].bits, at[1].bits, at[2].bits,
                                    at[3].bits, size));
        // Steps that return a plain string have it passed on unchanged. An asset error gains its
        // own "format: " or "not found: " start, and for some steps a prefix from generation as
        // well.
        if (broken == "water") return std::unexpected(std::string("not found: MDL_water"));
        return {};
    }
    std::expected<void, AssetError> build_scene(std::shared_ptr<const data::LathrimFieldPlacement> p,
                                                std::int32_t background, std::uint32_t kind,
                                                std::uint8_t flag) override {
        // The record count stands for the placement in the log. It counts cover records too, so
        // the ready placement gives 5.
        calls.push_back(fmt::format("scene {} {} {} {}", p->records.size(), background, kind, flag));
        if (broken == "scene") return std::unexpected(AssetError::format("bad clump"));
        return {};
    }
    std::expected<world::FieldEntrances, AssetError> locate_entrances() override {
        calls.push_back("entrances");
        if (broken == "entrances") return std::unexpected(AssetError::not_found("Lathrim entrance"));
        return entrances;
    }
    // This step cannot report a failure, so the failure table has no case for it, but its calls
    // still count.
    void register_emitter(std::uint32_t particle, const data::NativeVec4& at) override {
        calls.push_back(fmt::format("emitter {:#010x} {:#x}", particle, at[0].bits));
    }
    std::expected<void, std::string> init_weather() override {
        calls.push_back("weather");
        if (broken == "weather") return std::unexpected(std::string("weather failed"));
        return {};
    }
    std::expected<std::shared_ptr<FieldMinimapState>, AssetError> build_minimap(std::uint32_t type) override {
        calls.push_back(fmt::format("minimap {}", type));
        if (broken == "minimap") return std::unexpected(AssetError::format("no map"));
        return std::make_shared<FieldMinimapState>();
    }
    std::unique_ptr<NormalFieldEnvironment> assemble_environment() override {
        calls.push_back("environment");
        return std::make_unique<NormalFieldEnvironment>();
    }
};

// Steps that succeed throughout. The lake at 0x100 is the first object and is passed over, the
// cover record is no object, the key is no lake, so the water belongs at 0x300 and the lake at
// 0x400 is not reached.
RecordingSteps ready_steps() {
    RecordingSteps steps;
    steps.placement.terrain.params.field_type = 2;
    steps.placement.records = {object(data::FieldObjectKind::Lake, 0x100), data::FieldCoverRecord{},
                               object(data::FieldObjectKind::Key, 0x200), object(data::FieldObjectKind::Lake, 0x300),
                               object(data::FieldObjectKind::Lake, 0x400)};
    steps.placement.start_world = {NativeFloat{0x45000000u}, NativeFloat{0x45800000u}, NativeFloat{}};
    // Both entrances get the same x, so the log must hold two equal emitter lines. One line would
    // mean that equal points had been merged.
    steps.entrances.points[0][0] = NativeFloat{0x10u};
    steps.entrances.points[1][0] = NativeFloat{0x10u};
    return steps;
}

// The whole log is compared, so an added, missing or moved step fails. The water line takes its
// size, 5, from the area level and has 0x3f800000, which is 1.0f, as its fourth component.
TEST(NormalFieldGeneration, RunsTheStepsInOrder) {
    RecordingSteps steps = ready_steps();
    const AreaAdmission admission = surface_admission();
    const auto descriptor = validate_normal_field_descriptor(admission);
    ASSERT_TRUE(descriptor.has_value());
    const auto field = generate_normal_field(steps, admission, *descriptor, 6);
    ASSERT_TRUE(field.has_value()) << field.error();
    const std::vector<std::string> expected = {
        "placement seed 777",  "collision 2 3 2 1", "water 0x300 0x301 0x0 0x3f800000 5", "scene 5 3 2 1",
        "entrances",           "emitter 0x006700ee 0x10", "emitter 0x006700ee 0x10", "weather",
        "minimap 2",           "environment",
    };
    EXPECT_EQ(steps.calls, expected);
    EXPECT_EQ(field->area_kind, 0u);
    EXPECT_NE(field->area, nullptr);
    EXPECT_NE(field->surface.minimap, nullptr);
    EXPECT_EQ(field->surface.server_ui_byte, 6);
    EXPECT_EQ(field->start_location, protocol::AreaLocation{});
    EXPECT_EQ(field->start_world, steps.placement.start_world);
    EXPECT_EQ(field->start_facing.bits, 0u);
    // Field type 2 and background 3 are packed above the constant: 4 + 512 + 196608 = 197124.
    EXPECT_EQ(field->scene_word, 4u + (2u << 8) + (3u << 16));
}

// The changes are made after validation, so they reach the checks in generation itself. A bad or
// jungle field type stops before any step. A negative background is found only after the
// placement, hence 1 call. Five steps run up to the entrances, two emitters follow, and weather is
// call 8. The minimap row case also ends at 8, because the placement's field type 12 is refused
// before the minimap step is asked.
TEST(NormalFieldGeneration, TheFirstFailureEndsItWithItsText) {
    const struct {
        const char* name;
        std::function<void(AreaAdmission&, NormalFieldDescriptor&, RecordingSteps&)> breaks;
        std::string error;
        std::size_t calls;  // steps asked before the failure, the failing one included
    } cases[] = {
        {"area type 12", [](auto&, auto& d, auto&) { d.attrs.field_type = 12; }, "format: invalid Lathrim normal area type", 0},
        {"negative area type", [](auto&, auto& d, auto&) { d.attrs.field_type = -1; },
         "format: invalid Lathrim normal area type", 0},
        {"jungle", [](auto&, auto& d, auto&) { d.attrs.field_type = 4; }, "jungle area has no ordinary surface", 0},
        {"placement", [](auto&, auto&, auto& s) { s.broken = "placement"; },
         "Lathrim normal field generation: format: invalid Lathrim ground 300", 1},
        {"background", [](auto& a, auto&, auto&) { a.background = -1; }, "Lathrim field background index is negative",
         1},
        {"collision", [](auto&, auto&, auto& s) { s.broken = "collision"; },
         "Lathrim breath collision: not found: ATARI_03", 2},
        {"water", [](auto&, auto&, auto& s) { s.broken = "water"; }, "not found: MDL_water", 3},
        {"scene", [](auto&, auto&, auto& s) { s.broken = "scene"; }, "Lathrim field presentation: format: bad clump",
         4},
        {"entrances", [](auto&, auto&, auto& s) { s.broken = "entrances"; }, "not found: Lathrim entrance", 5},
        {"weather", [](auto&, auto&, auto& s) { s.broken = "weather"; }, "weather failed", 8},
        {"minimap row", [](auto&, auto&, auto& s) { s.placement.terrain.params.field_type = 12; },
         "Lathrim field type 12 has no minimap texture row", 8},
        {"minimap", [](auto&, auto&, auto& s) { s.broken = "minimap"; }, "Lathrim field minimap: format: no map", 9},
    };
    for (const auto& c : cases) {
        RecordingSteps steps = ready_steps();
        AreaAdmission admission = surface_admission();
        // The dereference relies on the plain admission being valid, which the descriptor tests
        // check.
        NormalFieldDescriptor descriptor = *validate_normal_field_descriptor(admission);
        c.breaks(admission, descriptor, steps);
        const auto field = generate_normal_field(steps, admission, descriptor, 0);
        ASSERT_FALSE(field.has_value()) << c.name;
        EXPECT_EQ(field.error(), c.error) << c.name;
        EXPECT_EQ(steps.calls.size(), c.calls) << c.name;
    }
}

// The first object is never the spot, even when it is a lake, and cover records do not count as
// objects. With a cover record and then one lake, the lake is still the first object and there is
// no spot. With lake 1, cover, tree 2 and lake 3, the spot is 3.
TEST(NormalFieldGeneration, TheWaterSpotSkipsTheFirstObject) {
    using Kind = data::FieldObjectKind;
    const struct {
        std::vector<data::FieldPlacementRecord> records;
        std::optional<std::uint32_t> spot;
    } cases[] = {
        {{object(Kind::Lake, 1)}, std::nullopt},
        {{data::FieldCoverRecord{}, object(Kind::Lake, 1)}, std::nullopt},
        {{object(Kind::Entrance, 1), object(Kind::Lake, 2), object(Kind::Lake, 3)}, 2},
        {{object(Kind::Lake, 1), data::FieldCoverRecord{}, object(Kind::Tree, 2), object(Kind::Lake, 3)}, 3},
        {{object(Kind::Entrance, 1), object(Kind::Key, 2)}, std::nullopt},
    };
    for (const auto& c : cases) {
        data::LathrimFieldPlacement placement;
        placement.records = c.records;
        const data::FieldObjectRecord* spot = field_water_spot(placement);
        // Both sides must agree on whether there is a spot before the pointer is read.
        ASSERT_EQ(spot != nullptr, c.spot.has_value());
        if (spot != nullptr) EXPECT_EQ(spot->world[0].bits, *c.spot);
    }
    // Having no water spot is no failure: generation still succeeds and simply leaves the water
    // step out.
    RecordingSteps steps = ready_steps();
    steps.placement.records = {object(Kind::Lake, 1)};
    const AreaAdmission admission = surface_admission();
    ASSERT_TRUE(generate_normal_field(steps, admission, *validate_normal_field_descriptor(admission), 0));
    for (const std::string& call : steps.calls) EXPECT_FALSE(call.starts_with("water")) << call;
}

}  // namespace
}  // namespace ostwend::client
