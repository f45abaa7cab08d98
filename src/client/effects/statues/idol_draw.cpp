/*
 * Builds a statue's placement from its row and presents its model at the current clip cursor.
 * Visibility comes from the last update_statues, so a statue not yet stepped is not drawn.
 */
#include "client/effects/statues/idol_draw.hpp"

#include "data/native/host_single.hpp"
#include "desktop/layers.hpp"
#include "world/character/model_instance.hpp"

namespace ostwend::client {

void draw_statue_model(Idol& idol, desktop::Layers& layers, const world::Matrix4& view,
                       const data::CoordinateSpace& space, const world::LightRig& rig) {
    if (idol.in_view != 1 || !idol.instance) return;
    const data::NativeVec4& p = idol.row.position;
    data::NativeFloat x = p[0];
    data::NativeFloat y = p[1];
    if (space.kind != data::COORDINATE_PLAIN) {
        // The position becomes the origin plus the ring delta: origin 100 and delta -30 give 70.
        // The third coordinate is used as it stands.
        const data::NativeVec4 d = data::field_ring_delta(space.origin, p);
        x = data::native_plus(space.origin[0], d[0]);
        y = data::native_plus(space.origin[1], d[1]);
    }
    const data::NativeVec4& r = idol.row.rotation;
    data::NativeMat4 m = data::vu_rotate_matrix(data::native_identity_matrix(), 2, r[2]);
    m = data::vu_rotate_matrix(m, 1, r[1]);
    m = data::vu_rotate_matrix(m, 0, r[0]);
    // Added after the three turns, so they do not swing the position about the origin.
    m[3][0] = data::native_plus(m[3][0], x);
    m[3][1] = data::native_plus(m[3][1], y);
    m[3][2] = data::native_plus(m[3][2], p[2]);
    world::Matrix4 placement{};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = 0; k < 4; ++k) placement[i * 4 + k] = data::host_single(m[i][k]);
    // Saved and put back so that forcing presentations on affects this model alone.
    const std::uint8_t deferral = layers.presentations_enabled;
    layers.presentations_enabled = 1;
    world::present_model_instance(*idol.instance, layers, world::BODY_LAYER, view, idol.cursor, placement, 1.0f, rig,
                                  world::LIGHTING_NORMAL, std::nullopt);
    layers.presentations_enabled = deferral;
}

}  // namespace ostwend::client
