/*
 * Checks what becomes of a finished list of requests: which are passed on as events, which are
 * dropped because of a flag on their owner, and which objects they place in the world. Requests
 * start from a pattern that gives words 1 to 33 different values, and the expected objects are
 * built from the same pattern, so a field read from the wrong word fails the comparison. Selection
 * runs on a fresh world with an owner number, after which the tests read the event list, the pool
 * and the slots it points to.
 */
#include "data/effect/cinematic/cinematic_selector.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ostwend::data {
namespace {

constexpr NativeFloat SEL_T_ONE{0x3F800000u};
constexpr NativeVec4 SEL_T_UNIT_W{NativeFloat{0}, NativeFloat{0}, NativeFloat{0}, SEL_T_ONE};

NativeVec4 sel_quad(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
    return {NativeFloat{x}, NativeFloat{y}, NativeFloat{z}, NativeFloat{w}};
}

// Distinct quads at every word position, so that a shape that reads the wrong words shows.
CinematicRequest sel_request(std::uint8_t type) {
    CinematicRequest r;
    // Word k holds the float 8 + k / 16, for example 8.1875 in word 3 (0x41030000). Word 0 is left
    // out because its first byte carries the type.
    for (std::size_t k = 1; k < 34; ++k) set_request_word(r, k, 0x41000000u + static_cast<std::uint32_t>(k) * 0x10000u);
    r.bytes[0] = type;
    return r;
}

// The edit runs after the pattern and the type are in place, so whatever it writes wins.
CinematicRequest sel_with(std::uint8_t type, const std::function<void(CinematicRequest&)>& edit) {
    CinematicRequest r = sel_request(type);
    edit(r);
    return r;
}

// The index counts words, not quads: sel_words(6) is words 6 to 9, and sel_words(2) overlaps
// sel_words(3) in three of them.
NativeVec4 sel_words(std::size_t a) {
    const CinematicRequest r = sel_request(0);
    return request_quad(r, a);
}

// The steps used with this are 4/15 with limit 5 and 2/15 with limit 3, so in both cases about
// fifteen steps span the distance from 1 to the limit. The fourth component has step 0 and stays
// out of the growth.
LimitMove sel_spread(std::uint32_t step, std::uint32_t limit) {
    const NativeFloat s{step};
    return {{SEL_T_ONE, SEL_T_ONE, SEL_T_ONE, SEL_T_ONE}, {s, s, s, NativeFloat{0}}, NativeFloat{limit}, 1};
}

// The first three components already equal the limit and their steps are 0, so this object has no
// growing left to do.
LimitMove sel_fixed_two() {
    const NativeFloat two{0x40000000u};
    return {{two, two, two, SEL_T_ONE}, SEL_T_UNIT_W, two, 0};
}

// The last field is the finished flag; a fresh fade has to start with it off, or it would be
// removed instead of shown.
GroundFadeObject sel_fade(const NativeVec4& a, const NativeVec4& b, std::uint32_t code) {
    return {a, b, code, SEL_T_ONE, SEL_T_ONE, false};
}

// Fields not set here keep their defaults and are compared as well, so the selector must not touch
// them either.
AnimatedObject sel_animated(const NativeVec4& a, const NativeVec4& b, std::uint32_t code, std::uint8_t mode,
                            const LimitMove& growth) {
    AnimatedObject o;
    o.first = a;
    o.second = b;
    o.code = code;
    o.fade_mode = mode;
    o.growing = growth;
    return o;
}

struct SelectorCase {
    const char* name;
    CinematicRequest request;
    std::vector<CinematicObject> objects;
    bool event;
};

// Rows set the few words or bytes that choose a branch and leave the rest to the pattern. In types
// 3 and 12, word 1 chooses the shape: 0 gives a ground fade in type 3, 1 gives an animated object,
// and 2 in type 3 gives one of each. The order of a row's objects is the order of their slots.
TEST(CinematicSelector, ActionsByRequestType) {
    const NativeFloat w2{request_word(sel_request(0), 2)};
    const SelectorCase cases[] = {
        {"ground mark at triangle corner 1",
         sel_with(0, [](CinematicRequest& r) {
             // Corner 1 comes out at x = 850 and y = 2259.81, an offset of -150 and 259.81 from
             // the given point, which is a radius of 300 at 120 degrees. The third component stays
             // 100 and the fourth becomes 2.
             set_request_quad(r, 2, sel_quad(0x447A0000u, 0x44FA0000u, 0x42C80000u, 0x3F800000u));  // 1000, 2000, 100, 1
             r.bytes[24] = 0;
             r.bytes[25] = 2;
             r.bytes[26] = 1;
         }),
         {sel_fade(sel_quad(0x44548000u, 0x450D3CEBu, 0x42C80000u, 0x40000000u), SEL_T_UNIT_W, 195)},
         true},
        {"ground pair other than a mark", sel_with(0, [](CinematicRequest& r) { r.bytes[24] = 0; r.bytes[25] = 1; }), {}, true},
        {"water fade on an odd word", sel_with(2, [](CinematicRequest& r) { set_request_word(r, 1, 3); }),
         {sel_fade(sel_words(6), {sel_words(2)[0], sel_words(2)[1], sel_words(2)[2], SEL_T_ONE}, request_word(sel_request(0), 5))},
         true},
        {"water fade not on an even word", sel_with(2, [](CinematicRequest& r) { set_request_word(r, 1, 2); }), {}, true},
        {"delayed shape G", sel_with(3, [](CinematicRequest& r) { set_request_word(r, 1, 0); }),
         {sel_fade(sel_words(3), sel_words(7), request_word(sel_request(0), 2))}, true},
        {"delayed shape H, code 64",
         sel_with(3, [](CinematicRequest& r) {
             set_request_word(r, 1, 1);
             // Word 3 is translated and not copied into the object: 2 becomes code 64 here, and 5
             // becomes code 4 in the type 12 row below.
             set_request_word(r, 3, 2);
         }),
         {sel_animated(sel_words(4), sel_words(8), 64, ANIMATED_FADE_FIXED,
                       {{w2, w2, w2, SEL_T_ONE}, SEL_T_UNIT_W, w2, 0})},
         true},
        {"delayed mark and grower",
         sel_with(3, [](CinematicRequest& r) { set_request_word(r, 1, 2); }),
         {sel_fade(sel_words(2), SEL_T_UNIT_W, 200),
          sel_animated(sel_words(2), SEL_T_UNIT_W, 64, ANIMATED_FADE_FIXED, sel_spread(0x3E888888u, 0x40A00000u))},
         true},
        {"wood fade", sel_with(4, [](CinematicRequest& r) { r.bytes[8] = 2; }),
         {sel_fade(sel_words(4), sel_words(8), request_word(sel_with(4, [](CinematicRequest& r) { r.bytes[8] = 2; }), 3))},
         true},
        {"dark orb grower", sel_with(5, [](CinematicRequest& r) { r.bytes[8] = 3; }),
         {sel_animated(sel_words(3), SEL_T_UNIT_W, 128, ANIMATED_FADE_FIXED, sel_spread(0x3E088888u, 0x40400000u))},
         true},
        {"wood sub-kind 3 makes nothing", sel_with(4, [](CinematicRequest& r) { r.bytes[8] = 3; }), {}, true},
        {"delayed fade of type 9", sel_with(9, [](CinematicRequest& r) { set_request_word(r, 1, 0); }),
         {sel_fade(sel_words(10), sel_words(14), 202)}, true},
        {"falling grower",
         sel_with(10, [](CinematicRequest& r) {
             set_request_word(r, 1, 77);
             set_request_word(r, 2, 1);
         }),
         {sel_animated(sel_words(3), SEL_T_UNIT_W, 77, ANIMATED_FADE_FIXED, sel_fixed_two())}, true},
        {"tier-four thunder fading",
         sel_with(11, [](CinematicRequest& r) {
             // Byte 1 decides between the two thunder forms: 4 grows from 0 towards 4 while
             // fading, 3 stays at a fixed size of 2. Byte 20 lies in word 5, so clearing it leaves
             // the position in words 6 to 9 alone.
             r.bytes[1] = 4;
             r.bytes[20] = 0;
         }),
         {sel_animated(request_quad(sel_with(11, [](CinematicRequest& r) { r.bytes[20] = 0; }), 6), SEL_T_UNIT_W, 64,
                       ANIMATED_FADE_FADING,
                       {SEL_T_UNIT_W,
                        {NativeFloat{0x3E888888u}, NativeFloat{0x3E888888u}, NativeFloat{0x3E888888u}, NativeFloat{0}},
                        NativeFloat{0x40800000u}, 1})},
         true},
        {"tier-three thunder fixed",
         sel_with(11, [](CinematicRequest& r) {
             r.bytes[1] = 3;
             r.bytes[20] = 0;
         }),
         {sel_animated(request_quad(sel_with(11, [](CinematicRequest& r) { r.bytes[20] = 0; }), 6), SEL_T_UNIT_W, 64,
                       ANIMATED_FADE_FIXED, sel_fixed_two())},
         true},
        {"shot shape H, code 4",
         sel_with(12, [](CinematicRequest& r) {
             set_request_word(r, 1, 1);
             set_request_word(r, 3, 5);
         }),
         {sel_animated(sel_words(4), sel_words(8), 4, ANIMATED_FADE_FIXED, {{w2, w2, w2, SEL_T_ONE}, SEL_T_UNIT_W, w2, 0})},
         true},
        {"point shape G only", sel_with(14, [](CinematicRequest& r) { set_request_word(r, 1, 1); }), {}, true},
        {"homing fade with the high half of word 2",
         sel_with(15, [](CinematicRequest& r) {
             // These two bytes share word 2 with the code, so the expected code is taken from a
             // request with the same edit and then shifted down by 16 bits.
             r.bytes[8] = 2;
             r.bytes[9] = 0;
         }),
         {sel_fade(request_quad(sel_request(0), 3), request_quad(sel_request(0), 7),
                   request_word(sel_with(15, [](CinematicRequest& r) { r.bytes[8] = 2; r.bytes[9] = 0; }), 2) >> 16)},
         true},
        {"homing grower",
         sel_with(15, [](CinematicRequest& r) {
             r.bytes[8] = 4;
             r.bytes[9] = 0;
         }),
         {sel_animated(sel_words(3), SEL_T_UNIT_W,
                       request_word(sel_with(15, [](CinematicRequest& r) { r.bytes[8] = 4; r.bytes[9] = 0; }), 1),
                       ANIMATED_FADE_FIXED, sel_spread(0x3E888888u, 0x40A00000u))},
         true},
        {"shake request makes nothing", sel_request(8), {}, true},
    };
    for (const SelectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        CinematicWorld world;
        CinematicPool pool{};
        select_cinematic_events(world, pool, 42, std::span(&c.request, 1));
        std::vector<CinematicObject> objects;
        // Objects go into the lowest free slot of an empty pool, so the first zero entry marks the
        // end of what was placed.
        for (std::size_t i = 0; i < CINEMATIC_SLOTS && pool[i] != 0; ++i) objects.push_back(*world.globals[i]);
        EXPECT_EQ(objects, c.objects);
        ASSERT_EQ(world.events.size(), c.event ? 1u : 0u);
        // The event is expected even in rows that place no object; making an object and passing
        // the request on are separate results.
        if (c.event) {
            EXPECT_EQ(world.events[0], (CinematicEvent{42, c.request}));
        }
    }
}

// Requests are tested against flags of owner 42, and the type of the request decides which owner
// map is asked. A dropped request leaves no event, and the kept ones are chosen so that they place
// no object, which is why the pool has to stay empty in each row.
TEST(CinematicSelector, OwnerFlagsDropTheirRequestsWhole) {
    const auto silent_delayed = [](CinematicWorld& w) { w.delayed_owners[42].silent = true; };
    // Unlike the name suggests, silent is off here: the owner is in the map but its requests go
    // through, so being registered does not drop anything by itself.
    const auto quiet_delayed = [](CinematicWorld& w) { w.delayed_owners[42].silent = false; };
    const auto alternate_water = [](CinematicWorld& w) { w.water_owners[42].alternate_codes = true; };
    const auto closed_burst = [](CinematicWorld& w) { w.burst_owners[42].owner_flag = true; };
    const auto open_burst = [](CinematicWorld& w) { w.burst_owners[42].owner_flag = false; };
    const auto nobody = [](CinematicWorld&) {};
    const auto word1 = [](std::uint8_t type, std::uint32_t value) {
        return sel_with(type, [value](CinematicRequest& r) { set_request_word(r, 1, value); });
    };
    const auto water = [](std::uint8_t lo) {
        return sel_with(1, [lo](CinematicRequest& r) { r.bytes[4] = lo; r.bytes[5] = 0; });
    };
    // Byte 131 is the tag that write_burst_piece sets to 1 for a piece to be placed. With tag 3
    // the owner's flag decides instead, read from the burst map for type 6 and from the wood map
    // for type 7.
    const auto piece_tag = [](std::uint8_t type, std::uint8_t tag) {
        return sel_with(type, [tag](CinematicRequest& r) { r.bytes[131] = tag; });
    };
    const struct {
        const char* name;
        std::function<void(CinematicWorld&)> owners;
        CinematicRequest request;
        bool kept;
    } cases[] = {
        {"point request of a silent owner", silent_delayed, word1(14, 4), false},
        {"point request of an owner no map holds", nobody, word1(14, 4), true},
        {"point request of a sounding owner", quiet_delayed, word1(14, 4), true},
        {"another word of a silent owner", silent_delayed, word1(14, 3), true},
        {"delayed type 3 word 6, silent", silent_delayed, word1(3, 6), false},
        {"delayed type 13 word 5, silent", silent_delayed, word1(13, 5), false},
        {"wood sub-kind 0, silent", silent_delayed, sel_with(4, [](CinematicRequest& r) { r.bytes[8] = 0; }), false},
        {"water value 0, alternate codes", alternate_water, water(0), false},
        {"water value 0, plain codes", [](CinematicWorld& w) { w.water_owners[42]; }, water(0), true},
        {"water value 1, alternate codes", alternate_water, water(1), true},
        {"burst tag 3, closed owner", closed_burst, piece_tag(6, 3), false},
        {"burst tag 3, open owner", open_burst, piece_tag(6, 3), true},
        {"wood tag 3, mode flag", [](CinematicWorld& w) { w.wood_owners[42].mode_flag = true; }, piece_tag(7, 3), false},
        {"wood tag 3 read in the wood map only", closed_burst, piece_tag(7, 3), true},
        {"falling word 2, closed", [](CinematicWorld& w) { w.falling_owners[42].owner_flag = true; },
         sel_with(10, [](CinematicRequest& r) { set_request_word(r, 2, 2); }), false},
        {"thunder byte 20, closed", [](CinematicWorld& w) { w.thunder_owners[42].owner_flag = true; },
         sel_with(11, [](CinematicRequest& r) { r.bytes[20] = 1; }), false},
        {"ground requests are never dropped", silent_delayed, sel_request(0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CinematicWorld world;
        c.owners(world);
        CinematicPool pool{};
        select_cinematic_events(world, pool, 42, std::span(&c.request, 1));
        EXPECT_EQ(world.events.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(pool, CinematicPool{});
    }
}

// The fields get different numbers, and life a negative one, so that a swapped field or a lost
// sign shows when the piece is written into a request and read back.
TEST(CinematicSelector, BurstPiecesAreCountedAgainstTheirOwnerWhenPlaced) {
    CinematicBurstPiece piece;
    piece.position = sel_quad(1, 2, 3, 4);
    piece.base = sel_quad(5, 6, 7, 8);
    piece.rotation = sel_quad(9, 10, 11, 12);
    piece.scale = sel_quad(13, 14, 15, 16);
    piece.offset = sel_quad(17, 18, 19, 20);
    piece.speed = sel_quad(21, 22, 23, 24);
    piece.element = 32;
    piece.fade = NativeFloat{25};
    piece.step = 26;
    piece.life = -27;
    piece.fade_from = NativeFloat{28};
    piece.fade_to = NativeFloat{29};
    piece.fade_delta = NativeFloat{30};
    piece.variant = 3;
    piece.settled = true;
    piece.fade_active = true;
    CinematicRequest request;
    request.bytes[0] = 7;
    write_burst_piece(request, piece);
    EXPECT_EQ(request.bytes[131], 1);
    EXPECT_EQ(read_burst_piece(request), piece);

    CinematicWorld world;
    // Owner 42 is in both maps with the same count, so only the type of the request, 7, can tell
    // which count has to rise.
    world.wood_owners[42].live_objects = 1;
    world.burst_owners[42].live_objects = 1;
    CinematicPool pool{};
    select_cinematic_events(world, pool, 42, std::span(&request, 1));
    ASSERT_EQ(pool[0], 1u);
    EXPECT_EQ(*world.globals[0], (CinematicObject{BurstPieceObject{42, {}, piece}}));
    EXPECT_EQ(world.wood_owners[42].live_objects, 2u);
    EXPECT_EQ(world.burst_owners[42].live_objects, 1u);

    // A full world loses the piece but keeps the event; the count stays.
    CinematicPool full;
    // Any entry other than 0 counts as taken, so filling the pool is enough to make the insertion
    // fail without placing 1024 objects. The count must rise only for a placed piece: a count for
    // a lost one would never be given back, and the owner would stay registered.
    full.fill(1);
    world.events.clear();
    select_cinematic_events(world, full, 42, std::span(&request, 1));
    EXPECT_EQ(world.events.size(), 1u);
    EXPECT_EQ(world.wood_owners[42].live_objects, 2u);
}

// Type 255 ends the list and makes no event itself. The first call starts at the mark and yields
// nothing; the second yields the request before it but not the one after.
TEST(CinematicSelector, TheEndMarkStopsTheList) {
    std::vector<CinematicRequest> requests{sel_request(8), sel_request(255), sel_request(8)};
    CinematicWorld world;
    CinematicPool pool{};
    select_cinematic_events(world, pool, 1, std::span(requests).subspan(1));
    EXPECT_TRUE(world.events.empty());
    select_cinematic_events(world, pool, 1, requests);
    EXPECT_EQ(world.events.size(), 1u);
}

// These requests cannot be carried out and have to stop the program: a word 3 of type 12 that has
// no code, a piece whose owner is not registered, and a triangle corner 4. The flag checks above
// are more lenient, since an owner that no map holds counts there as one without the flag.
TEST(CinematicSelectorDeathTest, ProducerFaultsStop) {
    const auto run = [](const CinematicRequest& request) {
        CinematicWorld world;
        CinematicPool pool{};
        select_cinematic_events(world, pool, 1, std::span(&request, 1));
    };
    EXPECT_DEATH(run(sel_with(12, [](CinematicRequest& r) {
                     set_request_word(r, 1, 1);
                     set_request_word(r, 3, 3);
                 })),
                 "internal error: entered unreachable code: recovered delayed selector");
    EXPECT_DEATH(run(sel_with(6, [](CinematicRequest& r) { r.bytes[131] = 1; })), "no entry found for key");
    EXPECT_DEATH(run(sel_with(0, [](CinematicRequest& r) {
                     r.bytes[24] = 0;
                     r.bytes[25] = 2;
                     r.bytes[26] = 4;
                 })),
                 "internal error: entered unreachable code: ground triangle index");
}

}  // namespace
}  // namespace ostwend::data
