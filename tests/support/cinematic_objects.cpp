/*
 * Fills cinematic records with round numbers, so that a test can count steps by hand. Larger
 * objects are put together from the small helpers: the water burst from a rising piece, the homing
 * spell from resting projectiles, the falling object from falling pieces. Everything is returned
 * by value and nothing is registered in a world here.
 */
#include "support/cinematic_objects.hpp"

namespace ostwend::support {

namespace {

// The bit pattern of 1.0f, also used as the fourth component of every point.
constexpr data::NativeFloat OBJECTS_ONE{0x3F800000u};

data::NativeVec4 objects_point(float x, float y, float z) {
    return {native_word(x), native_word(y), native_word(z), OBJECTS_ONE};
}

}  // namespace

data::FallingPiece falling_piece(float z, float speed, std::int32_t delay) {
    data::FallingPiece p;
    p.position = objects_point(10, 20, z);
    p.landing = objects_point(10, 20, 0);
    // `speed` is given as a positive number and negated to point down: from z 70 at speed 10, the
    // piece reaches 0 after seven steps.
    p.velocity = {data::NativeFloat{0}, data::NativeFloat{0}, native_word(-speed), data::NativeFloat{0}};
    p.delay = delay;
    return p;
}

data::WaterPiece rising_water_piece() {
    data::WaterPiece piece;
    piece.target = objects_point(0, 0, 2);
    piece.velocity = {data::NativeFloat{0}, data::NativeFloat{0}, OBJECTS_ONE, data::NativeFloat{0}};
    piece.moving = true;
    return piece;
}

data::WaterOwner tier4_water_burst() {
    data::WaterOwner record;
    record.tier = 4;
    record.pieces.assign(86, data::WaterPiece{});
    data::WaterPiece main = rising_water_piece();
    // Raises the helper's target from 2 to 3, which at 1 a step makes three rising steps.
    main.target = objects_point(0, 0, 3);
    main.growing = 1;
    main.value_step = native_word(0.25f);
    record.main_piece = main;
    return record;
}

data::HomingProjectile resting_projectile(const data::NativeVec4& at, std::int32_t delay, std::int32_t timer,
                                          std::uint8_t state) {
    data::HomingProjectile p;
    p.position = at;
    p.delay = delay;
    p.timer = timer;
    p.ramping = p.growing = p.moving = false;
    p.element_index = state;
    return p;
}

data::HomingRecord centred_homing_spell(std::uint8_t variant, std::uint32_t element,
                                        std::initializer_list<std::size_t> slots) {
    data::HomingRecord record;
    record.variant = variant;
    record.element = element;
    // Has to be set before the loop, since each projectile copies it as its position.
    record.centre = objects_point(500, 0, 0);
    for (const std::size_t slot : slots) record.projectiles[slot] = resting_projectile(record.centre, 0, 0, 0);
    return record;
}

data::FallingOwner two_piece_falling_object() {
    data::FallingOwner record;
    record.falling.element = 128;
    // Must run before the two assignments below, or it would mark those pieces as landed as well.
    for (data::FallingPiece& p : record.falling.pieces) p.landed = true;
    record.falling.pieces[0] = falling_piece(70, 10, 0);
    record.falling.pieces[1] = falling_piece(10, 20, 2);
    record.moved = true;
    return record;
}

data::CinematicEmitter plain_emitter(std::size_t elements) {
    data::CinematicEmitter e;
    e.elements.assign(elements, data::EmitterElement{});
    // Distinct tags from 40 upwards show which element an output came from: element 2 carries 42.
    for (std::size_t i = 0; i < elements; ++i) e.elements[i].tag = static_cast<std::uint16_t>(40 + i);
    e.centre = objects_point(100, 200, 0);
    e.base_speed = OBJECTS_ONE;
    e.radius_spread = OBJECTS_ONE;
    e.radius = native_word(10);
    e.fade_in = native_word(2);
    e.hold = OBJECTS_ONE;
    e.fade_out = native_word(2);
    e.remaining = 1;
    e.per_step = 3;
    e.per_step_change = -1;
    return e;
}

}  // namespace ostwend::support
