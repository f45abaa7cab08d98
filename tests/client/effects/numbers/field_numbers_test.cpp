/*
 * Checks the numbers shown over field targets, from event to drawn glyph. An event queues at most
 * one request, made of target, colour and amount. A draw step then moves the waiting requests into
 * slots, one per target, and clears the list; it needs screen anchors worked out beforehand and
 * drops requests whose target has none. The glyph step turns the sprites of visible slots into
 * layer primitives, so it has to come after the draw step.
 */
#include "client/effects/numbers/field_numbers.hpp"

#include "client/field/field_context.hpp"
#include "client/field/field_event_types.hpp"
#include "client/field/field_snapshot_types.hpp"
#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "support/log_capture.hpp"
#include "support/numeric_member.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ostwend;
using client::NumberRequest;
using client::NumberTarget;
using client::SharedFieldEvent;

constexpr std::uint32_t NUMBERS_TEST_ME = 7;
constexpr std::uint32_t NUMBERS_TEST_OTHER = 8;
// Wider than 32 bits, so an id cut short on its way would not match.
constexpr std::uint64_t NUMBERS_TEST_ENEMY = 0x1234'5678'9ABCull;

// Variants start at kind 7, so variant 9 becomes kind 16. Tag 0 names a player by character and
// tag 1 an object by id; the field not in use stays 0.
SharedFieldEvent numbers_event(std::uint8_t variant, std::uint8_t tag, std::uint16_t amount = 0) {
    SharedFieldEvent e;
    e.kind = static_cast<std::uint8_t>(variant + 7);
    e.target = {.tag = tag, .character = tag == 0 ? NUMBERS_TEST_ME : 0u, .id = tag == 1 ? NUMBERS_TEST_ENEMY : 0u};
    e.amount = amount;
    return e;
}

template <typename Change>
SharedFieldEvent numbers_with(SharedFieldEvent e, Change change) {
    change(e);
    return e;
}

NumberTarget numbers_me() { return {.kind = 0, .player = NUMBERS_TEST_ME}; }
NumberTarget numbers_other() { return {.kind = 0, .player = NUMBERS_TEST_OTHER}; }
NumberTarget numbers_enemy() { return {.kind = 1, .object = NUMBERS_TEST_ENEMY}; }

const auto numbers_to_other = [](SharedFieldEvent& e) { e.target.character = NUMBERS_TEST_OTHER; };

// Another player's colour is 8 lower than that of the local player or an object: 18 becomes 10,
// and code 21 becomes 13. Variant 24 is apart, giving another player 19. The 16-bit amount is read
// as signed, so 0xFFFB is 65531 - 65536 = -5. An amount of -1 stands for none, and variant 38
// holds its unsigned value at 2147483647.
TEST(FieldNumbers, QueuesTheRequestsOfEachVariant) {
    const struct {
        const char* name;
        SharedFieldEvent event;
        std::optional<NumberRequest> expected;
    } cases[] = {
        {"9 plain amount, mine", numbers_event(9, 0, 40), NumberRequest{numbers_me(), 18, 40}},
        {"9 plain amount, other", numbers_with(numbers_event(9, 0, 40), numbers_to_other),
         NumberRequest{numbers_other(), 10, 40}},
        {"9 first flag only", numbers_with(numbers_event(9, 0, 40), [](auto& e) { e.flags = {1, 0}; }), std::nullopt},
        {"9 both flags", numbers_with(numbers_event(9, 0, 40), [](auto& e) { e.flags = {1, 1}; }),
         NumberRequest{numbers_me(), 18, -1}},
        {"13 object keeps its kind byte", numbers_with(numbers_event(13, 1, 0xFFFB), [](auto& e) { e.code = 20; }),
         NumberRequest{numbers_enemy(), 20, -5}},
        {"13 mine keeps its kind byte", numbers_with(numbers_event(13, 0, 3), [](auto& e) { e.code = 19; }),
         NumberRequest{numbers_me(), 19, 3}},
        {"13 another player, 8 lower",
         numbers_with(numbers_event(13, 0, 3), [](auto& e) { e.code = 21; e.target.character = NUMBERS_TEST_OTHER; }),
         NumberRequest{numbers_other(), 13, 3}},
        {"21 amount", numbers_event(21, 0, 12), NumberRequest{numbers_me(), 18, 12}},
        {"21 absent amount", numbers_with(numbers_event(21, 0, 12), [](auto& e) { e.amount_absent = true; }),
         NumberRequest{numbers_me(), 18, -1}},
        {"23 object", numbers_event(23, 1, 9), NumberRequest{numbers_enemy(), 18, 9}},
        {"24 experience, suffixed",
         numbers_with(numbers_event(24, 0), [](auto& e) { e.value = 70000; e.target.character = NUMBERS_TEST_OTHER; }),
         NumberRequest{numbers_other(), 19, 70000, true}},
        {"28 object", numbers_event(28, 1, 5), NumberRequest{numbers_enemy(), 18, 5}},
        {"28 other player", numbers_with(numbers_event(28, 0, 5), numbers_to_other),
         NumberRequest{numbers_other(), 10, 5}},
        {"29 without skip", numbers_event(29, 1, 5), NumberRequest{numbers_enemy(), 18, -1}},
        {"29 skipped", numbers_with(numbers_event(29, 1, 5), [](auto& e) { e.flags[0] = 1; }), std::nullopt},
        {"30 mine", numbers_event(30, 0, 1), NumberRequest{numbers_me(), 18, 1}},
        {"31 other", numbers_with(numbers_event(31, 0, 1), numbers_to_other), NumberRequest{numbers_other(), 11, 1}},
        {"33 mine", numbers_event(33, 0, 2), NumberRequest{numbers_me(), 20, 2}},
        {"34 other", numbers_with(numbers_event(34, 0, 2), numbers_to_other), NumberRequest{numbers_other(), 13, 2}},
        {"37 kind 3", numbers_with(numbers_event(37, 1, 4), [](auto& e) { e.code = 3; }),
         NumberRequest{numbers_enemy(), 18, 4}},
        {"37 kind 4", numbers_with(numbers_event(37, 1, 4), [](auto& e) { e.code = 4; }),
         NumberRequest{numbers_enemy(), 19, 4}},
        {"37 kind 10", numbers_with(numbers_event(37, 1, 4), [](auto& e) { e.code = 10; }),
         NumberRequest{numbers_enemy(), 21, 4}},
        {"37 another kind", numbers_with(numbers_event(37, 1, 4), [](auto& e) { e.code = 5; }), std::nullopt},
        {"38 capped", numbers_with(numbers_event(38, 1), [](auto& e) { e.value = 0xFFFFFFFFu; }),
         NumberRequest{numbers_enemy(), 20, 2147483647}},
        {"38 other player", numbers_with(numbers_event(38, 0), [](auto& e) { e.value = 300; e.target.character = 8; }),
         NumberRequest{numbers_other(), 12, 300}},
        {"a variant without numbers", numbers_event(10, 0, 40), std::nullopt},
        {"a pond state", numbers_with(numbers_event(0, 0, 40), [](auto& e) { e.kind = 2; }), std::nullopt},
        {"a kind past the variants", numbers_with(numbers_event(0, 0, 40), [](auto& e) { e.kind = 100; }),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client::FieldNumbers numbers;
        client::queue_event_numbers(numbers, c.event, NUMBERS_TEST_ME);
        std::vector<NumberRequest> expected;
        // The list holds one entry or none, so comparing it whole also catches a second request.
        if (c.expected) expected.push_back(*c.expected);
        EXPECT_EQ(numbers.requests, expected);
    }
}

// Requests are appended, not replaced, and variant 10 in the middle leaves no placeholder behind.
TEST(FieldNumbers, KeepsTheRequestsOfABatchInOrder) {
    client::FieldNumbers numbers;
    client::queue_event_numbers(numbers, numbers_event(30, 0, 1), NUMBERS_TEST_ME);
    client::queue_event_numbers(numbers, numbers_event(10, 0, 2), NUMBERS_TEST_ME);
    client::queue_event_numbers(numbers, numbers_event(23, 1, 3), NUMBERS_TEST_ME);
    const std::vector<NumberRequest> expected{{numbers_me(), 18, 1}, {numbers_enemy(), 18, 3}};
    EXPECT_EQ(numbers.requests, expected);
}

// The font texture is found by name, at index 2 of this member. Renaming that one entry makes the
// build return an error instead of a font without a texture.
TEST(FieldNumbers, BuildsOverTheNumericTextureOnly) {
    const auto numbers = client::build_event_numbers(support::numeric_member());
    ASSERT_TRUE(numbers.has_value()) << numbers.error();
    EXPECT_EQ(numbers->font.source, "xasc00");
    EXPECT_EQ(numbers->font.texture, 2u);
    EXPECT_TRUE(numbers->slots.empty());
    EXPECT_TRUE(numbers->requests.empty());

    support::NumericMemberSpec missing;
    missing.names[2] = "TEX_xasc01";
    const auto refused = client::build_event_numbers(support::numeric_member(missing));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "missing Lathrim numeric texture");
}

}  // namespace

namespace ostwend::client {
namespace {

constexpr std::int16_t NUMBERS_TEST_LAYER = 242;

// Variant 13 takes its colour from the event, so it can ask for one that does not exist; 23 is the
// highest. The lowering by 8 comes before the range check: for another player 31 becomes 23 and is
// kept, while 3 would become -5 and is dropped.
TEST(FieldNumbers, ServerKindsWithoutAFontColourAreDroppedWithALogLine) {
    support::LogCapture log("ostwend_client::lathrim_field");
    const struct {
        const char* name;
        std::uint8_t code;
        std::uint32_t character;  // 0: the enemy
        bool kept;
    } cases[] = {
        {"the last colour, an object", 23, 0, true},
        {"past the colours, an object", 24, 0, false},
        {"another player's kind 8 lower", 31, NUMBERS_TEST_OTHER, true},
        {"another player's kind below 8", 3, NUMBERS_TEST_OTHER, false},
        {"a byte far past the colours", 200, NUMBERS_TEST_ME, false},
    };
    std::size_t dropped = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedFieldEvent e = numbers_event(13, c.character == 0 ? 1 : 0, 5);
        e.code = c.code;
        if (c.character != 0) e.target.character = c.character;
        FieldNumbers numbers;
        queue_event_numbers(numbers, e, NUMBERS_TEST_ME);
        EXPECT_EQ(numbers.requests.size(), c.kept ? 1u : 0u);
        if (!c.kept) ++dropped;
        // The capture gathers lines over all cases, so its size must equal the drops so far: one
        // line for a drop, none for a kept number.
        EXPECT_EQ(log.lines().size(), dropped);
    }
    ASSERT_FALSE(log.lines().empty());
    // Reads the last line, so the colour 200 case has to stay the last dropped one in the table.
    EXPECT_TRUE(log.lines().back().starts_with("warning dropped a number of colour 200"));
}

// Digit d is code 33 + d, a negative amount starts with 55, and 46, 47, 48 end the text. Leading
// zeros are left out, but 0 keeps one digit. Everything from ten thousand up shares one code: the
// smallest value leaves 214748 there, and 33 + 214748 = 214781 becomes 253 in a byte, followed by
// 3, 6, 4, 8.
TEST(FieldNumbers, SuffixedAmountsSpellTheirDigitsAndSuffix) {
    const struct {
        std::int32_t value;
        std::vector<std::uint8_t> codes;
    } cases[] = {
        {-7, {55, 40, 46, 47, 48}},
        {0, {33, 46, 47, 48}},
        {70000, {40, 33, 33, 33, 33, 46, 47, 48}},
        {1005, {34, 33, 33, 38, 46, 47, 48}},
        {123456, {45, 36, 37, 38, 39, 46, 47, 48}},  // the ten-thousands place holds 12
        {-2147483647 - 1, {55, static_cast<std::uint8_t>(33 + 214748), 36, 39, 37, 41, 46, 47, 48}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(suffixed_number_text(c.value), c.codes);
    }
}

// Some bits share one condition: 2 and 22 together count 1, and the four bits 18, 20, 21 and 34
// count 3. Others mean none, so all 64 bits set give just 21.
TEST(FieldNumbers, StatusConditionsCountPairsOnce) {
    const struct {
        std::uint64_t status;
        std::uint32_t count;
    } cases[] = {
        {0, 0},
        {0b111111, 6},
        {(1ull << 2) | (1ull << 22), 1},
        {(1ull << 18) | (1ull << 34) | (1ull << 20) | (1ull << 21), 3},
        {1ull << 19, 0},  // not a condition
        {~0ull, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(count_status_conditions(c.status), c.count);
    }
}

// World x and y are screen pixels; height lifts a point up the screen; every point lies in front.
data::ScreenTransform numbers_view() {
    data::ScreenTransform t;
    t.width = data::native_word(512.0f);
    t.world_to_screen[0] = {data::NATIVE_ONE, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO};
    t.world_to_screen[1] = {data::NATIVE_ZERO, data::NATIVE_ONE, data::NATIVE_ZERO, data::NATIVE_ZERO};
    // Height enters y with a minus, so a rise of 90 takes 90 off y.
    t.world_to_screen[2] = {data::NATIVE_ZERO, data::NATIVE_MINUS_ONE, data::NATIVE_ZERO, data::NATIVE_ZERO};
    // Shifts the origin to (1792, 1824) and keeps w at one, so distance scales nothing. A point at
    // (200, 300, 0) lands on (1992, 2124), which the anchors report as 200 and 300.
    t.world_to_screen[3] = {data::native_word(1792.0f), data::native_word(1824.0f), data::native_word(100.0f),
                            data::NATIVE_ONE};
    return t;
}

NumberAnchorSource numbers_source_at(float x, float y, float z, float height) {
    return {.position = {data::native_word(x), data::native_word(y), data::native_word(z), data::NATIVE_ONE},
            .label_height = data::native_word(height)};
}

// Over a head, y is 300 - 0.9 * 100 + 16 = 226. Near the top, 170 gives 96 and is held at 106, but
// 140 gives 66 and is hidden. To the left, x is held at 26, or at -59 with the wide marker, for
// points up to 45 further out: -19 still shows at 26, -20 is hidden.
TEST(FieldNumbers, AnchorsStandOverHeadsOrPartyPanels) {
    const NumberTarget me = numbers_me(), other = numbers_other(), enemy = numbers_enemy();
    const NumberTarget missing{.kind = 0, .player = 99}, gone{.kind = 1, .object = 5};
    FieldPlayerTable players;
    // Only player 8 is in the table. The local player gets anchors without an entry, while player
    // 99 gets none.
    players[NUMBERS_TEST_OTHER].conditions = 0;
    // Handle 5 is listed but not present, so it counts as gone. The other enemy's own flags of 2
    // apply although the context has 0.
    const std::vector<NumberEnemy> enemies{{.handle = 5, .present = false},
                                           {.handle = NUMBERS_TEST_ENEMY, .present = true, .display_flags = 2}};
    // Flag 2 asks for the party panel, which also needs camera state 1 and a party slot holding
    // the target. If either is lacking, the number stands at the projected point without being
    // raised.
    const auto context = [&](std::uint32_t flags, std::uint8_t wide, std::uint32_t state, std::uint64_t status) {
        NumberAnchorContext c{.display_flags = flags, .wide_marker = wide, .local_player = NUMBERS_TEST_ME,
                              .local_status = status, .players = &players, .enemies = enemies, .view = numbers_view(),
                              .camera_mode = 1, .camera_state = state};
        // The panel puts this player's number at (230, 360). Bits 0, 1, 3, 4 and 5 plus the pair 2
        // and 22 make six conditions, whose two rows move it up by 64 to 296.
        c.party[1] = {.found = true, .presence_id = NUMBERS_TEST_ME};
        return c;
    };
    const struct {
        const char* name;
        NumberTarget target;
        NumberAnchorSource source;
        NumberAnchorContext context;
        std::optional<NumberAnchor> anchor;
    } cases[] = {
        {"over the head, raised by 0.9 of the label and 16 down", other, numbers_source_at(200, 300, 0, 100),
         context(0, 0, 1, 0), NumberAnchor{0, true, 200, 226}},
        {"x -19 shows", other, numbers_source_at(-19, 300, 0, 100), context(0, 0, 1, 0), NumberAnchor{0, true, 26, 226}},
        {"x -20 does not", other, numbers_source_at(-20, 300, 0, 100), context(0, 0, 1, 0), NumberAnchor{0, false, 0, 0}},
        {"wide: x -104 shows", other, numbers_source_at(-104, 300, 0, 100), context(0, 1, 1, 0),
         NumberAnchor{0, true, -59, 226}},
        {"wide: x -105 does not", other, numbers_source_at(-105, 300, 0, 100), context(0, 1, 1, 0),
         NumberAnchor{0, false, 0, 0}},
        {"held below the top", other, numbers_source_at(600, 170, 0, 100), context(0, 1, 1, 0),
         NumberAnchor{0, true, 571, 106}},
        {"too high to show", other, numbers_source_at(200, 140, 0, 100), context(0, 0, 1, 0), NumberAnchor{0, false, 0, 0}},
        {"panel, no conditions", me, numbers_source_at(200, 300, 0, 100), context(2, 0, 1, 0), NumberAnchor{2, true, 230, 360}},
        {"panel, six conditions in two rows", me, numbers_source_at(200, 300, 0, 100),
         context(2, 0, 1, 0b111011 | (1ull << 2) | (1ull << 22)), NumberAnchor{2, true, 230, 296}},
        {"panel flag without the follow camera: projected, not raised", me, numbers_source_at(200, 300, 0, 100),
         context(2, 0, 0, 0), NumberAnchor{2, true, 200, 300}},
        {"not in a party slot", other, numbers_source_at(200, 300, 0, 100), context(2, 0, 1, 0),
         NumberAnchor{2, true, 200, 300}},
        {"an enemy's own flags", enemy, numbers_source_at(200, 300, 0, 100), context(0, 0, 1, 0),
         NumberAnchor{2, true, 200, 300}},
        {"a player not in the table", missing, numbers_source_at(200, 300, 0, 100), context(0, 0, 1, 0), std::nullopt},
        {"an absent enemy", gone, numbers_source_at(200, 300, 0, 100), context(0, 0, 1, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One source per call, so an empty result means this target has no anchor. A hidden target
        // still has one, with visible false.
        const NumberAnchors anchors = collect_number_anchors({{c.target, c.source}}, c.context);
        if (!c.anchor) {
            EXPECT_TRUE(anchors.empty());
            continue;
        }
        ASSERT_EQ(anchors.size(), 1u);
        EXPECT_EQ(anchors.at(c.target), *c.anchor);
    }
}

std::size_t numbers_layer_prims(const desktop::Layers& layers) {
    std::size_t n = 0;
    layers.layers.for_each([&](std::int16_t key, const desktop::Layer& layer) {
        // Leaves only this visit; the walk goes on to the next layer.
        if (key != NUMBERS_TEST_LAYER) return;
        for (std::size_t g = 0; g < layer.groups.group_count(); ++g) n += layer.groups.group(g).size();
    });
    return n;
}

// Requests for one target share a slot, each as a line of its own: the local player's 12 and its
// missing amount make two live lines. Player 8 has no anchor here, so its request opens no slot.
TEST(FieldNumbers, RequestsBecomeLinesOfTheirTargetsSlots) {
    auto built = build_event_numbers(support::numeric_member());
    ASSERT_TRUE(built.has_value());
    FieldNumbers& numbers = *built;
    NumberAnchors anchors{{numbers_me(), {.visible = true, .x = 100, .y = 200}},
                          {numbers_enemy(), {.visible = false, .x = 300, .y = 100}}};
    // The enemy's request comes last, so its slot is the newest and stands at index 0, which the
    // checks below rely on.
    numbers.requests = {{numbers_me(), 18, 12}, {numbers_me(), 18, -1}, {numbers_other(), 10, 4},
                        {numbers_enemy(), 18, 7}};
    ASSERT_TRUE(draw_field_numbers(numbers, anchors).has_value());
    // Player 8's request is gone too; it does not wait for a later anchor.
    EXPECT_TRUE(numbers.requests.empty());
    ASSERT_EQ(numbers.slots.size(), 2u);  // one new slot per anchored target, the newest first
    EXPECT_EQ(numbers.slots[0].target, numbers_enemy());
    EXPECT_EQ(numbers.slots[1].target, numbers_me());
    EXPECT_EQ(numbers.slots[1].ring.live, 2u);
    EXPECT_EQ(numbers.slots[1].x, 100);
    EXPECT_TRUE(numbers.slots[1].visible);
    EXPECT_FALSE(numbers.slots[0].visible);

    desktop::Layers layers;
    ASSERT_TRUE(draw_number_glyphs(numbers, layers, 1.0f).has_value());
    // "12" and the four codes of no amount, each glyph with its shadow; the hidden enemy adds none.
    EXPECT_EQ(numbers_layer_prims(layers), 2u * (2 + 4));
    // The draw uses the sprites up, so they cannot be drawn twice.
    EXPECT_TRUE(numbers.glyphs.sprites.empty());

    // Without an anchor a slot keeps advancing until its lines are gone, then leaves.
    anchors.erase(numbers_me());
    int frames = 0;
    // The limit of 100 ends the loop if the slot never leaves, and the check on frames then fails.
    while (std::ranges::count(numbers.slots, numbers_me(), &NumberSlot::target) == 1 && frames < 100) {
        ASSERT_TRUE(draw_field_numbers(numbers, anchors).has_value());
        ++frames;
        if (frames == 1) EXPECT_EQ(numbers.slots[1].x, 100);  // the anchor it had
    }
    // The lower bound catches a slot removed as soon as its anchor goes, before its lines have run
    // out.
    EXPECT_GT(frames, 24);
    EXPECT_LT(frames, 100);
    EXPECT_EQ(numbers.slots.size(), 1u);  // the enemy stays while anchored, even empty
}

// The request is put in directly because queue_event_numbers would drop colour 24.
// draw_field_numbers accepts it, and the error comes only from the glyph step, where the colour
// has to be found in the font.
TEST(FieldNumbers, GlyphErrorsOfOurOwnTablesEndTheDraw) {
    auto built = build_event_numbers(support::numeric_member());
    ASSERT_TRUE(built.has_value());
    FieldNumbers& numbers = *built;
    const NumberAnchors anchors{{numbers_me(), {.visible = true, .x = 100, .y = 200}}};
    numbers.requests = {{numbers_me(), 24, 12}};
    ASSERT_TRUE(draw_field_numbers(numbers, anchors).has_value());
    desktop::Layers layers;
    const auto drawn = draw_number_glyphs(numbers, layers, 1.0f);
    ASSERT_FALSE(drawn.has_value());
    EXPECT_EQ(drawn.error(), "unbound Lathrim numeric font colour");
}

// The checked draw returns no error but ends the process on one. A valid number goes through
// first, to show that it stops on the bad glyph and not on ordinary use.
TEST(FieldNumbersDeathTest, TheFieldsCheckedDrawStopsOnlyOnABrokenGlyphSet) {
    auto built = build_event_numbers(support::numeric_member());
    ASSERT_TRUE(built.has_value());
    FieldNumbers& numbers = *built;
    const NumberAnchors anchors{{numbers_me(), {.visible = true, .x = 100, .y = 200}}};
    numbers.requests = {{numbers_me(), 18, 12}};
    ASSERT_TRUE(draw_field_numbers(numbers, anchors).has_value());
    desktop::Layers layers;
    draw_numeric_glyphs_checked(numbers, layers);
    EXPECT_EQ(numbers_layer_prims(layers), 2u * 2);  // "12", each glyph with its shadow

    numbers.requests = {{numbers_me(), 24, 12}};
    ASSERT_TRUE(draw_field_numbers(numbers, anchors).has_value());
    // Runs in a child process, so the state here is unchanged; the text is matched against what
    // the child writes to stderr.
    EXPECT_DEATH(draw_numeric_glyphs_checked(numbers, layers), "validated Lathrim numeric glyphs");
}

// Positions are folded on the same 48000 ring, about x 10 and y 0: 47990 - 10 = 47980 is over
// 24000, so x becomes -10, and y 47000 becomes -1000. Height is left alone, and both players get a
// label height of 160.
TEST(FieldNumbers, RemotePlayersAnchorNearTheViewWithTheirLabelHeight) {
    FieldPlayerTable players;
    players[3].shown = {47990.0f, 20.0f, 5.0f};
    players[4].shown = {100.0f, 47000.0f, 0.0f};
    // Sources are added to the map passed in, so each space needs its own to keep folded and plain
    // positions apart.
    NumberAnchorSources ring_sources, plain_sources;
    add_remote_anchor_sources(players, {data::COORDINATE_FIELD_RING, {data::native_word(10.0f), data::NATIVE_ZERO,
                                                                       data::NATIVE_ZERO, data::NATIVE_ONE}},
                              ring_sources);
    add_remote_anchor_sources(players, {}, plain_sources);
    const NumberTarget three{.kind = 0, .player = 3}, four{.kind = 0, .player = 4};
    EXPECT_EQ(ring_sources.at(three), numbers_source_at(-10, 20, 5, 160));
    EXPECT_EQ(ring_sources.at(four), numbers_source_at(100, -1000, 0, 160));
    EXPECT_EQ(plain_sources.at(three), numbers_source_at(47990, 20, 5, 160));
}

}  // namespace
}  // namespace ostwend::client
