/*
 * Turns an animated instance set into draw commands. compute_instance_poses_into works out the
 * world matrix and opacity of each entry, collect_drawables_into keeps the visible drawables, and
 * push_anm_model turns one of these into commands on a layer. States, poses and entries share one
 * index, so the spans must be at least as long as the entry list. Opacity is cached in the states
 * with a stale flag and refreshed while poses are computed, so collecting has to come after that
 * step.
 */
#include "desktop/animation_instances.hpp"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

#include "data/scene/animation_instances.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"

namespace ostwend::desktop {
namespace {

using data::native_less;
using data::native_mul;
using data::NATIVE_ONE;

constexpr NativeFloat INSTANCE_ALPHA_FLOOR{0x3C000000u};  // 1/128
constexpr NativeFloat INSTANCE_OPAQUE_FROM{0x3F7E0000u};  // 127/128
constexpr float INSTANCE_FAR_LIMIT = 1000.0f;
constexpr float INSTANCE_FRAME_ORIGIN_X = 1792.0f;
constexpr float INSTANCE_FRAME_ORIGIN_Y = 1824.0f;

draw::Matrix4 instance_host_matrix(const NativeMat4& m) {
    draw::Matrix4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r * 4 + c] = std::bit_cast<float>(m[r][c].bits);
    return out;
}

NativeMat4 instance_native_matrix(const draw::Matrix4& m) {
    NativeMat4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r][c] = NativeFloat{std::bit_cast<std::uint32_t>(m[r * 4 + c])};
    return out;
}

// GS ALPHA selectors of a model's blend code: (Cs − Cd)·As + Cd, Cs·As + Cd, Cd − Cs·As, Cd·As + Cs.
draw::Blend instance_model_blend(std::uint8_t code) {
    // The selectors fill (A − B)·C + D, where A, B and D take 0 for source, 1 for destination and
    // 2 for zero; code 1 is thus (Cs − 0)·As + Cd. Only the low two bits count.
    switch (code & 3u) {
        case 0:
            return {0, 1, 0, 1, 0};
        case 1:
            return {0, 2, 0, 1, 0};
        case 2:
            return {2, 0, 0, 1, 0};
        default:
            return {1, 2, 0, 0, 0};
    }
}

std::uint16_t instance_scroll_offset(std::span<const TextureScroll> scroll, std::optional<std::uint32_t> texture) {
    if (!texture) return 0;
    // The first entry for the texture wins, so a later duplicate has no effect.
    for (const TextureScroll& s : scroll)
        if (s.texture == *texture) return s.offset;
    return 0;
}

}  // namespace

NativeFloat effective_opacity(const data::InstanceSet& set, std::uint32_t entry, std::span<InstanceState> states,
                              NativeFloat base) {
    const data::InstanceEntry& self = set.entries[entry];
    if (!self.inherits_opacity) return states[entry].effective_opacity;
    const std::vector<std::uint32_t>& chain = set.opacity_chains.at(entry);
    std::size_t start = 0;
    // Searches from the far end of the chain for the outermost stale entry; from there down to
    // index 0 everything is recomputed, since each value is a product built on the one beyond it.
    // With nothing stale, start stays 0 and just the entry at index 0 is worked out again.
    for (std::size_t k = chain.size(); k-- > 0;) {
        if (states[chain[k]].opacity_stale) {
            start = k;
            break;
        }
    }
    const std::uint32_t first = chain[start];
    const data::InstanceEntry& head = set.entries[first];
    InstanceState& head_state = states[first];
    if (head.inherits_opacity) {
        if (!head.parent) {
            head_state.effective_opacity = native_mul(head_state.own_opacity, base);
        } else if (set.entries[*head.parent].has_transform) {
            head_state.effective_opacity = native_mul(head_state.own_opacity, states[*head.parent].effective_opacity);
        }
        // Under a parent without a transform the stored value stays.
    }
    head_state.opacity_stale = false;
    NativeFloat value = head_state.effective_opacity;
    // Walks back toward index 0, multiplying: if the head comes to 0.4 and the next two own
    // opacities are 0.5 and 1, both get 0.2.
    for (std::size_t k = start; k-- > 0;) {
        InstanceState& s = states[chain[k]];
        value = native_mul(s.own_opacity, value);
        s.effective_opacity = value;
        s.opacity_stale = false;
    }
    return value;
}

void compute_instance_poses_into(const data::InstanceSet& set, std::span<InstanceState> states, const NativeMat4& root,
                                 NativeFloat opacity, std::vector<InstancePose>& out) {
    out.assign(set.entries.size(), InstancePose{});
    // The order must name a parent before its children, because a child reads the world matrix
    // already written for its parent in out.
    for (const std::uint32_t index : set.order) {
        const data::InstanceEntry& entry = set.entries[index];
        NativeMat4& world = out[index].world;
        if (!entry.has_transform) {
            world = data::native_identity_matrix();
        } else if (!entry.parent) {
            world = data::vu_mat4_mul(root, states[index].local);
        } else if (set.entries[*entry.parent].has_transform) {
            world = data::vu_mat4_mul(out[*entry.parent].world, states[index].local);
        } else {
            // Below a parent without a transform the chain starts afresh: neither the parent nor
            // root is applied.
            world = states[index].local;
        }
    }
    // This pass can go by plain index, since effective_opacity resolves the chain itself; it also
    // writes refreshed values and cleared flags back to states.
    for (std::uint32_t i = 0; i < out.size(); ++i) out[i].opacity = effective_opacity(set, i, states, opacity);
}

std::vector<InstancePose> compute_instance_poses(const data::InstanceSet& set, std::span<InstanceState> states,
                                                 const NativeMat4& root, NativeFloat opacity) {
    std::vector<InstancePose> out;
    compute_instance_poses_into(set, states, root, opacity, out);
    return out;
}

void collect_drawables_into(const data::InstanceSet& set, std::span<const InstanceState> states,
                            const std::unordered_map<std::uint32_t, bool>& overrides,
                            std::span<const InstancePose> poses, std::vector<AnmDrawItem>& out) {
    out.clear();
    for (std::uint32_t i = 0; i < set.entries.size(); ++i) {
        const data::InstanceEntry& entry = set.entries[i];
        if (!entry.drawable) continue;
        bool visible = states[i].visible;
        // An override replaces the state's flag in both directions, showing a hidden entry or
        // hiding a shown one. It is keyed by identity, not index.
        if (!overrides.empty())
            if (const auto o = overrides.find(entry.identity); o != overrides.end()) visible = o->second;
        if (!visible) continue;
        out.push_back({.world = poses[i].world,
                       .object = entry.object,
                       .drawable = *entry.drawable,
                       .opacity = poses[i].opacity});
    }
}

std::vector<AnmDrawItem> collect_drawables(const data::InstanceSet& set, std::span<const InstanceState> states,
                                           const std::unordered_map<std::uint32_t, bool>& overrides,
                                           std::span<const InstancePose> poses) {
    std::vector<AnmDrawItem> out;
    collect_drawables_into(set, states, overrides, poses, out);
    return out;
}

std::vector<TransformPose> collect_transform_poses(const data::InstanceSet& set, std::span<const InstancePose> poses) {
    std::vector<TransformPose> out;
    // Visibility plays no part here: hidden entries with a transform are listed too.
    for (std::uint32_t i = 0; i < set.entries.size(); ++i)
        if (set.entries[i].has_transform)
            out.push_back({.world = poses[i].world, .identity = set.entries[i].identity, .opacity = poses[i].opacity});
    return out;
}

void push_anm_model(const ModelPushParams& params, Layers& layers, const data::SceneResource& scene,
                    const AnmDrawItem& item) {
    const auto found = scene.model_links.find(item.drawable);
    if (found == scene.model_links.end()) return;
    const data::ModelLink& model = found->second;
    const NativeFloat alpha = native_mul(params.opacity, item.opacity);
    // Exactly 1/128 is refused for the whole model here, while the material test below lets that
    // value through.
    if (data::native_exponent(alpha) == 0 || !native_less(INSTANCE_ALPHA_FLOOR, alpha)) return;

    std::vector<draw::DrawPart> opaque;
    std::vector<draw::DrawPart> translucent;
    for (std::uint32_t m = 0; m < model.materials.size(); ++m) {
        const data::MeshMaterial& material = model.materials[m];
        NativeFloat m_alpha = native_mul(alpha, material.opacity);
        if (data::native_exponent(m_alpha) == 0 || native_less(m_alpha, INSTANCE_ALPHA_FLOOR)) continue;
        bool is_opaque = false;
        std::uint8_t alpha_byte = 0;
        // Only blend code 0 can yield opaque parts. Their opacity is raised to 1, so the byte is
        // the full texture alpha; a translucent part at 0.5 with a texture alpha of 128 gets 64.
        // With other codes the byte stays 0 and the part goes to the translucent list.
        if (model.spare_low_bits == 0) {
            is_opaque = (material.texture_flags & 0x08u) == 0 && !native_less(m_alpha, INSTANCE_OPAQUE_FROM);
            if (is_opaque) m_alpha = NATIVE_ONE;
            alpha_byte = static_cast<std::uint8_t>(
                data::native_f32_to_i32(native_mul(data::native_i32_to_f32(material.texture_alpha), m_alpha)));
        }
        const std::uint16_t scroll = instance_scroll_offset(params.scroll, data::material_texture(scene, material));
        // part_index is the material's own number, so skipped materials leave gaps and do not
        // renumber the rest. The scroll offset is split into bytes: 0x0123 gives low 0x23 and high
        // 0x01.
        const draw::DrawPart part{.part_index = m,
                                  .alpha = std::bit_cast<float>(m_alpha.bits),
                                  .part_flag = static_cast<std::uint16_t>(material.texture_flags & 0x10u),
                                  .override_low = static_cast<std::uint8_t>(scroll),
                                  .override_high = static_cast<std::uint8_t>(scroll >> 8),
                                  .alpha_byte = alpha_byte};
        (is_opaque ? opaque : translucent).push_back(part);
    }
    if (opaque.empty() && translucent.empty()) return;
    // Later materials are drawn first.
    std::reverse(opaque.begin(), opaque.end());
    std::reverse(translucent.begin(), translucent.end());

    // The renderer's matrix is a host product; only the sort key goes back to console arithmetic.
    draw::Matrix4 model_matrix =
        mul_matrix4(instance_host_matrix(params.view.view_projection), instance_host_matrix(item.world));
    // One key, taken at the model's centre, serves all its translucent parts, which are therefore
    // sorted as a unit.
    const NativeFloat key = projected_depth(instance_native_matrix(model_matrix), model.centre);
    // The projection gives drawing-area positions; the renderer reads frame pixels, whose origin is GS
    // (1792, 1824). Depth and w are unchanged.
    for (std::size_t r = 0; r < 4; ++r) {
        // The origin is scaled by w so that the shift survives the division by w: x = 3600 with w
        // = 2 becomes 16, and 16 / 2 = 8 equals 1800 − 1792.
        model_matrix[r * 4 + 0] -= INSTANCE_FRAME_ORIGIN_X * model_matrix[r * 4 + 3];
        model_matrix[r * 4 + 1] -= INSTANCE_FRAME_ORIGIN_Y * model_matrix[r * 4 + 3];
    }
    // Both commands copy this state, so opaque and translucent parts differ in where they are
    // queued, not in depth, blend or alpha test.
    draw::GsState state;
    state.depth = draw::Depth{.write = true, .test = static_cast<std::uint8_t>(params.depth_test ? 2 : 1)};
    state.blend = instance_model_blend(model.spare_low_bits);
    state.alpha_test = draw::AlphaTest{
        .fail = 1, .method = static_cast<std::uint8_t>(model.spare_low_bits == 0 ? 5 : 0), .reference = 0};
    const auto command = [&](std::vector<draw::DrawPart>&& parts) {
        draw::ModelDraw d;
        d.source = scene.member_name;
        d.parts = std::move(parts);
        d.state = state;
        if (params.light_flag != 0) d.lights = params.lights;
        d.model_view = model_matrix;
        d.clump_id = item.drawable;
        d.far = INSTANCE_FAR_LIMIT;
        return draw::Cmd{draw::Box<draw::ModelDraw>{std::move(d)}};
    };
    // Opaque parts join the layer's group without a key, while translucent ones carry theirs for
    // sorting; an empty list makes no command.
    if (!opaque.empty()) push_layer_group(layers, params.layer, command(std::move(opaque)));
    if (!translucent.empty()) push_sorted_prim(layers, params.layer, key, command(std::move(translucent)));
}

}  // namespace ostwend::desktop
