/*
 * Turns a 4-byte appearance code into a lit, animated body for the character screens.
 * build_creation_avatar loads the body, hangs the starter weapon on it and finds the idle clip;
 * after that draw_creation_avatar is meant to run once per frame, since each call moves the clip
 * on by one step before it places and presents the body. present_creation_avatar does not advance
 * the clip, so a caller that uses it directly has to call advance_creation_clip itself. Presenting
 * also writes light, shadow, alpha and far values into the caller's layers.
 */
#include "client/creation/creation_avatar.hpp"

#include "data/core/invariant.hpp"
#include "data/native/host_trig.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "desktop/shadow.hpp"
#include "protocol/admission/appearance.hpp"
#include "world/field/field_clumps.hpp"
#include "world/model/host_matrix.hpp"

#include <fmt/core.h>

#include <bit>

namespace ostwend::client {

namespace {

constexpr float AVATAR_EIGHTH_TURN = 0.39269909f;   // pi/8 in single precision
constexpr float AVATAR_QUARTER_TURN = 0.78539819f;  // pi/4
constexpr float AVATAR_COS_QUARTER_TURN = -4.371139e-8f;  // the single-precision cosine of pi/2, never 0
constexpr float AVATAR_DEPTH = 290000.0f;
constexpr std::int16_t AVATAR_LAYER = 10;

}  // namespace

std::expected<CreationAvatar, std::string> build_creation_avatar(const world::SceneSource& source,
                                                                 const std::array<std::uint8_t, 4>& code) {
    // The byte order is fixed: class, colour, variant, model. The third byte is the one the
    // placement code calls the body code.
    const protocol::Appearance appearance{
        .character_class = code[0], .colour = code[1], .variant = code[2], .model = code[3]};
    const std::optional<std::string> model_name = protocol::appearance_model_name(appearance);
    if (!model_name) return std::unexpected(std::string("invalid creation appearance"));

    auto body = world::load_named_part(source, *model_name, "CMP_trall");
    if (!body) return std::unexpected(fmt::format("{}: {}", *model_name, body.error().text()));

    const std::uint8_t cls = code[0];
    const std::optional<std::string_view> weapon = data::starter_weapon_name(cls, code[3]);
    if (!weapon) return std::unexpected(std::string("missing authenticated starter-weapon mapping"));
    // The weapon is attached to the body just loaded, so the body has to exist first. A failure
    // here discards the whole avatar rather than returning one with empty hands.
    if (!world::attach_weapon_model(*body, source, *weapon, cls))
        return std::unexpected(fmt::format("{}: authenticated starter weapon is missing or invalid", *weapon));

    // The clip name is kept in the avatar as well as the cursor, because advance_creation_clip
    // looks the clip up again by name whenever a clip ends.
    std::optional<std::string> clip_name = data::creation_idle_clip_name(*model_name);
    if (!clip_name) return std::unexpected(std::string("invalid authenticated character member"));
    const auto cursor = world::find_body_clip(*body, *clip_name);
    if (!cursor) return std::unexpected(fmt::format("{}: missing {}", *model_name, *clip_name));
    return CreationAvatar{.body = std::move(*body), .clip_name = std::move(*clip_name), .cursor = *cursor};
}

// Picks hand-set offsets per class. The tests run in ascending order, so each range starts where
// the one before it stopped: class 3, model 1, body code 6 fails <= 2 and <= 5, passes <= 7 and
// gets {0, -120, pi/8}. Moving a test changes the ranges after it.
CreationPlacement creation_avatar_placement(std::uint64_t class_index, std::uint8_t model, std::uint8_t body_code) {
    switch (class_index) {
        case 0: return {-10.0f, -100.0f, -AVATAR_EIGHTH_TURN};
        case 1: return {20.0f, -100.0f, -AVATAR_EIGHTH_TURN};
        case 2:
            if (model <= 2) return {10.0f, -100.0f, -AVATAR_EIGHTH_TURN};
            if (model <= 4) return {10.0f, -100.0f, AVATAR_EIGHTH_TURN};
            return {20.0f, -100.0f, AVATAR_EIGHTH_TURN};
        case 3:
            if (model <= 1) {
                if (body_code <= 2) return {30.0f, -80.0f, AVATAR_EIGHTH_TURN};
                if (body_code <= 5) return {0.0f, -100.0f, AVATAR_EIGHTH_TURN};
                if (body_code <= 7) return {0.0f, -120.0f, AVATAR_EIGHTH_TURN};
                return {-10.0f, -120.0f, AVATAR_EIGHTH_TURN};
            }
            if (model <= 3) return body_code <= 2 ? CreationPlacement{0.0f, -90.0f, AVATAR_QUARTER_TURN}
                                                  : CreationPlacement{0.0f, -100.0f, AVATAR_QUARTER_TURN};
            if (body_code <= 2) return {10.0f, -90.0f, AVATAR_QUARTER_TURN};
            if (body_code <= 5) return {20.0f, -90.0f, AVATAR_EIGHTH_TURN};
            return {20.0f, -110.0f, AVATAR_EIGHTH_TURN};
        case 4:
            // Within class 4 only models 0 to 2 with a body code of 6 or more get height -110; the
            // other combinations share -100.
            if (model <= 2 && body_code >= 6) return {0.0f, -110.0f, -AVATAR_QUARTER_TURN};
            return {0.0f, -100.0f, -AVATAR_QUARTER_TURN};
        case 5: return {-10.0f, -100.0f, -AVATAR_EIGHTH_TURN};
        default: return {0.0f, -100.0f, -AVATAR_EIGHTH_TURN};
    }
}

void advance_creation_clip(CreationAvatar& avatar) {
    world::ClipCursor& cursor = avatar.cursor;
    const auto& clips = avatar.body.scene->clips;
    // This check has to come before clips[cursor.clip] is read on the next line.
    if (cursor.clip >= clips.size()) data::invariant_failure("creation clip outside the scene's clips");
    if (!world::advance_field_clip(cursor.frame, cursor.sample_frame, cursor.step, clips[cursor.clip])) return;
    // The idle clip was found when the avatar was built, in the same scene.
    const auto idle = world::find_body_clip(avatar.body, avatar.clip_name);
    if (!idle) data::invariant_failure("creation idle clip missing from its own scene");
    // The whole cursor is replaced, so no frame, sample position or step of the finished clip
    // carries over into the idle clip.
    cursor = world::ClipCursor{.clip = idle->clip, .frame = 0, .sample_frame = 0, .step = 256};
}

void draw_creation_avatar(desktop::Layers& layers, CreationAvatar& avatar, const data::CreationAppearance& appearance,
                          float x_offset, float yaw) {
    advance_creation_clip(avatar);
    const CreationPlacement at = creation_avatar_placement(appearance.class_index, appearance.model, appearance.body_code);
    // The caller's offset and the class offset add up: an x_offset of 140 with class 0 puts the
    // body at 130.
    const float x = x_offset + at.x;
    const float angle = yaw + at.yaw;

    // Row vectors: Rx(-pi/2) x Ry(angle) x T(x, height, depth), with the cosine of pi/2 as the console has it.
    const float c = data::host_cosf(angle);
    const float s = data::host_sinf(angle);
    constexpr float e = AVATAR_COS_QUARTER_TURN;
    // At angle 0 (c = 1, s = 0) the second row becomes (0, e, -1) and the third (0, 1, e): the
    // body's third axis runs along frame y and its second axis along negative depth, which stands
    // the model up. The fourth row is the translation.
    const draw::Matrix4 model{c,     0.0f, -s,    0.0f,  //
                              -s,    e,    -c,    0.0f,  //
                              e * s, 1.0f, e * c, 0.0f,  //
                              x,     at.height, AVATAR_DEPTH, 1.0f};
    present_creation_avatar(layers, avatar, AVATAR_LAYER, model);
}

void present_creation_avatar(desktop::Layers& layers, CreationAvatar& avatar, std::int16_t layer,
                             const draw::Matrix4& model) {
    // A single light whose direction has unit length and equals the vector given to new_layers
    // below; change both together, or shading and shadow will disagree. The colour is 253, 218 and
    // 177 divided by 255.
    world::LightRig rig;
    rig.lights.push_back(world::LightEntry{.direction = {0.6464245f, 0.6352395f, -0.4226181f},
                                           .colour = {0.99215686f, 0.85490197f, 0.69411767f},
                                           .intensity = 1.0f,
                                           .range_start = 0.0f,
                                           .range = 0.0f,
                                           .kind = 1,
                                           .priority = -1});
    rig.ambient = {0.35f, 0.35f, 0.35f};

    // Models are placed in frame pixels.
    const draw::Matrix4 view = world::frame_pixel_view(layers.scene_view.view_projection);
    // This temporary set of layers exists only to derive the shadow and light values. Just those
    // four fields are moved over, so the rest of the caller's layers is left as it was.
    desktop::Layers head = desktop::new_layers(
        {0.6464245f, 0.6352395f, -0.4226181f, 0.0f},
        desktop::ShadowView{.view_projection = view, .window = {0.0f, 0.0f, 512.0f, 448.0f}, .offset = {1792.0f, 1824.0f},
                            .near = 8.0f, .second_view_value = 1048576.0f});
    layers.shadow_view = head.shadow_view;
    layers.shadow_spec = head.shadow_spec;
    layers.light = head.light;
    layers.shadow_specs = std::move(head.shadow_specs);

    const auto [alpha, far] = data::native_fixed_pair(data::NATIVE_ONE, data::NATIVE_ONE);
    layers.alpha = alpha;
    // The bits of the result are reinterpreted as a float, not converted by value.
    layers.far = std::bit_cast<float>(far.bits);
    world::ClumpShading shading;
    world::present_body(avatar.body, layers, layer, view, avatar.cursor, model, 1.0f, rig, 0, {}, shading, 1.0f);
    // Alpha is set to 128 for what is drawn next. The far, light and shadow values stay as set
    // here for later drawing into the same layers.
    layers.alpha = 128;
}

}  // namespace ostwend::client
