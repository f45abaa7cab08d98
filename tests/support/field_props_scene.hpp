/*
 * Builds a repeatable field and reduces what it draws to one number, so that two runs can be
 * compared. scene_source() makes the scene members in memory; Field's constructor loads them
 * through its cache, places everything from the seed and binds the ribbon; step() advances and
 * draws it all into the caller's layers and finishes them into a list. list_and_blends_digest()
 * then hashes that list through Digest. Field keeps its state between steps, so digests compare
 * only between runs with the same seed and the same steps.
 */
#pragma once

// A busy field-props step: symbol bodies with running halos, food breakables and the weapon ribbon, placed from a
// seed (seed 0 is the benchmark's field), and a digest of every field of a finished list and of its blends.

#include "client/effects/actors/symbol_step.hpp"
#include "client/effects/combat/field_props.hpp"
#include "client/effects/overlays/ribbon_binding.hpp"
#include "client/effects/particles/particle_fx.hpp"
#include "data/archive/lathrim_catalog.hpp"
#include "data/core/load_profile.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/wbx_types.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_list.hpp"
#include "world/character/avatar.hpp"
#include "world/character/model_instance.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_cache.hpp"

#include "support/animation_builder.hpp"
#include "support/catalog_builder.hpp"
#include "support/effect_scene.hpp"
#include "support/particle_fx_fixture.hpp"

#include <fmt/format.h>

#include <bit>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <type_traits>

namespace ostwend::client::props_scene {

// The returned source shares ownership of the bytes, so it outlives this call. Each request parses
// its member anew; names other than "body", "xgfood0f" and "wpn" are not found.
inline world::SceneSource scene_source() {
    auto members = std::make_shared<std::map<std::string, data::SharedBytes>>();
    std::vector<std::string> clips;
    // ANM_m00 to ANM_m25. Field's constructor spells out the same 26 names for the avatar, so
    // change both lists together.
    for (int i = 0; i < 26; ++i) clips.push_back(fmt::format("ANM_m{:02}", i));
    for (const char* name : {"body", "xgfood0f"}) {
        support::BodyScene body{.name = name, .model_name = "CMP_trall"};
        // The std::string makes this compare the text; two plain pointers would compare addresses.
        body.clip_name = name == std::string{"body"} ? "ANM_walk" : "ANM_xgfood0f";
        body.loops = true;
        body.motion_clip_names = clips;
        body.motion_clips = 26;
        // Bits 0 to 25, one for each motion clip: 0x03FFFFFF.
        body.motion_loop_mask = (1u << 26) - 1;
        members->emplace(name, support::body_scene(body).shared());
    }
    support::WbxBuilder w;
    w.version(0x100).name("wpn");
    for (const char* name : {"ROOT", "MDL_wpnr", "MDL_wpnl", "MDL_wpn", "DMY_xdummy_w01", "DMY_xdummy_w02",
                             "DMY_xdummy_w03", "DMY_xdummy_w04"})
        w.object(name);
    // Counted from 0, the dummies are entries 4 to 7 of the name list above, so its order must
    // stay in step with 4 + n. Their first floats are 0, 10, 20 and 30.
    for (std::uint32_t n = 0; n < 4; ++n)
        w.record(data::WBX_KIND_DUMMY,
                 support::LeWriter{}.u32(4 + n).u32(support::f32_bits(10.0f * n)).u32(0).u32(0).take());
    w.record(0x0005, {});
    members->emplace("wpn", w.shared());
    return [members](std::string_view name) -> std::expected<data::SceneResource, data::AssetError> {
        const auto it = members->find(std::string{name});
        if (it == members->end()) return std::unexpected(data::AssetError::not_found(std::string{name}));
        data::LoadProfile profile("scene-resource", name, false);
        return data::build_scene_resource(name, it->second, profile);
    };
}

inline data::NativeFloat word(float v) { return data::native_word(v); }

/// Seed 0 is the benchmark's field; other seeds move, turn, scale, fade and phase everything.
struct Field {
    world::SceneResourceCache cache{scene_source()};
    std::vector<SymbolBody> symbols;
    std::vector<BreakableObject> food;
    world::Avatar avatar;
    PlayerRibbon ribbon;
    ParticleFx particles = support::every_sprite_particle_fx();
    data::ViewFrame reference{.space = {.kind = data::COORDINATE_PLAIN},
                              .eye = {word(0), word(-2000), word(0), data::NATIVE_ONE},
                              .look_at = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE}};
    std::vector<data::NativeVec4> points{{data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE}};
    // One counter for all symbol bodies, handed to each step_symbol_body() call and not reset
    // between steps.
    std::uint64_t serials = 0;
    world::LightRig rig;
    std::uint32_t seed = 0;

    // An asset that fails to load throws, here as runtime_error or from value() on the failed
    // result.
    explicit Field(std::uint32_t s = 0) : seed(s) {
        // The order of the draws is part of the scene: a pick() added, removed or moved shifts
        // every later value of the same seed.
        std::mt19937 random(s);
        // A value in [lo, hi) from the raw stream, the same in every standard library.
        const auto pick = [&](float lo, float hi) {
            // Keeps the top 24 bits, which a float holds exactly: a raw 0x80000000 becomes 0.5, so
            // pick(-40, 40) gives 0.
            return lo + (hi - lo) * static_cast<float>(random() >> 8) * 0x1p-24f;
        };
        const auto turn = [&] {
            // Braces fix the order of evaluation from left to right, so the three angles take
            // successive draws. Arguments of an ordinary call would have no fixed order.
            return data::NativeVec4{word(pick(-3.2f, 3.2f)), word(pick(-3.2f, 3.2f)), word(pick(-3.2f, 3.2f)),
                                    data::NATIVE_ZERO};
        };
        auto scene = world::cached_scene_resource(cache, "body");
        auto sprite = load_eff_resource(support::effect_scene_index(), "EFF_x008");
        if (!scene || !sprite) throw std::runtime_error("props scene assets");
        const auto shared_sprite = std::make_shared<const EffSprite>(std::move(*sprite));
        // With seed 0 neither this branch nor those below draw from `random`, so that field is
        // placed by fixed values alone.
        if (s != 0) {
            rig.lights.push_back({.position = {pick(-500, 500), pick(-500, 500), pick(0, 300)},
                                  .colour = {pick(0, 1), pick(0, 1), pick(0, 1)},
                                  .intensity = pick(0.5f, 2.0f),
                                  .range_start = 0.0f,
                                  .range = pick(500, 3000)});
            rig.ambient = {pick(0, 0.5f), pick(0, 0.5f), pick(0, 0.5f)};
        }
        for (int i = 0; i < 16; ++i) {
            SymbolBody body;
            // Sixteen bodies 60 apart, from x = -480 to 420; other seeds shift each by up to 40
            // either way.
            const float x = 60.0f * i - 480.0f + (s != 0 ? pick(-40, 40) : 0.0f);
            body.row.position = {word(x), word(s != 0 ? pick(-300, 300) : 0.0f), word(s != 0 ? pick(-50, 50) : 0.0f),
                                 data::NATIVE_ONE};
            // Copied once the position is final, so the halo starts at the body's shifted place.
            body.halo.base = body.row.position;
            body.animated = true;
            // The step is 256 for seed 0 and 64 to 463 otherwise. at() throws if the scene lacks
            // the clip.
            body.cursor = {.clip = (*scene)->clip_by_name.at("ANM_walk"), .step = s != 0 ? static_cast<std::uint32_t>(64 + random() % 400) : 256u};
            if (s != 0) body.rotation = turn();
            // Each body has a model instance of its own, while the scene and the sprite are
            // shared.
            body.model = std::make_shared<world::ModelInstance>(world::new_model_instance(*scene, "CMP_trall").value());
            body.sprite = shared_sprite;
            // All bodies pass the same particles.random, so the number of starts and the order of
            // the bodies are part of the scene too.
            for (int k = 0; k < 40; ++k) start_halo_slot(body.halo, particles.random);
            // Sets every slot, also one that the forty starts did not reach.
            for (data::EffectSlot& slot : body.halo.slots.slots) slot.state = 2;  // static: they stay running
            symbols.push_back(std::move(body));
        }
        for (int i = 0; i < 64; ++i) {
            // Eight by eight, 30 apart: i = 19 is column 3, row 2, at (90, 60) before any shift.
            const float x = 30.0f * (i % 8) + (s != 0 ? pick(-20, 20) : 0.0f);
            const float y = 30.0f * (i / 8) + (s != 0 ? pick(-20, 20) : 0.0f);
            auto object = build_food_object(
                cache, {.position = {word(x), word(y), data::NATIVE_ZERO, data::NATIVE_ONE}, .kind = 37});
            if (!object) throw std::runtime_error(object.error());
            object->enabled = true;
            if (s != 0) {
                object->rotation = turn();
                object->scale = {word(pick(0.5f, 2.0f)), word(pick(0.5f, 2.0f)), word(pick(0.5f, 2.0f)), data::NATIVE_ONE};
                // Runs past 1, so about one object in six gets an alpha above 1.
                object->alpha = word(pick(0.0f, 1.2f));
                object->clip.step = static_cast<std::uint32_t>(32 + random() % 500);
            }
            food.push_back(std::move(*object));
        }
        // Asks for the motion clips that scene_source() gave "body", and for "wpn" as the weapon.
        avatar = world::build_avatar(cache, "body", [] {
                     std::vector<std::string> names;
                     for (int i = 0; i < 26; ++i) names.push_back(fmt::format("ANM_m{:02}", i));
                     return names;
                 }(), "wpn", 0).value();
        // The catalog's one equipment row is (3, 7), the pair the ribbon is bound with below, so
        // the two must change together.
        const data::Catalog catalog =
            data::build_catalog(support::catalog_document({support::equipment_row(3, 7).set("aura", "2").text()}).text())
                .value();
        // Needs the finished avatar, whose body it is bound to.
        ribbon = bind_player_ribbon(avatar.body, 0, catalog, 3, 7).value();
    }

    /// One step into the kept builder and list, as the benchmark steps.
    void step(desktop::Layers& layers, draw::DrawList& list, std::uint32_t n) {
        const world::Matrix4 view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 256, 224, 1000, 1};
        data::NativeMat4 projection = data::native_identity_matrix();
        projection[3] = {word(2048), word(2016), data::NATIVE_ONE, data::NATIVE_ONE};
        RibbonPlayer player{.motion = 2, .flags = {1, 1, 1, 1}};
        // The caller reuses the layers, so they are renewed before the first draw of the step.
        desktop::renew_layers(layers, {0.0f, 0.0f, -1.0f, 0.0f}, desktop::ShadowView{});
        // Each body is stepped before it is drawn. The bodies share particles and serials, so
        // their order counts.
        for (SymbolBody& body : symbols) {
            (void)step_symbol_body(body, reference, points, particles, serials);
            draw_symbol_sprites(body, layers, support::effect_scene_camera(), support::effect_scene_view());
            draw_symbol_model(body, layers, view, rig);
        }
        for (BreakableObject& object : food) {
            draw_breakable_object(object, layers, view, reference.space, rig);
            // Advanced after drawing, so the first step shows the cursor as the constructor left
            // it. Seed 0 skips this advance.
            if (seed != 0) (void)world::advance_clip_cursor(object.clip, *object.scene);
        }
        // x runs from 0 to 63 and jumps back to 0 at n = 64.
        player.position = {static_cast<float>(n % 64), 0.0f, 0.0f};
        // Comes after the player's move and before the ribbon is drawn, so the ribbon takes in
        // this step's position.
        update_player_ribbon(ribbon, avatar, player, projection, {.no_wrap = 1});
        draw_player_ribbon(ribbon, layers);
        // Has to follow the last draw, since the list is made from what the layers hold by now.
        desktop::finish_layers_into(layers, list);
    }
};

/// FNV-1a over the bytes of every field, field by field so that padding never counts.
class Digest {
public:
    std::uint64_t value() const { return h_; }

    // Hashes the value's bytes as they lie in memory, so width and byte order count: 1 as an int
    // and 1 as a std::size_t digest differently, and so do 0.0f and -0.0f.
    template <typename T>
        requires std::is_arithmetic_v<T> || std::is_enum_v<T>
    void add(T v) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        // The product wraps modulo 2^64, as the hash requires.
        for (unsigned char b : bytes) h_ = (h_ ^ b) * 0x100000001B3ull;
    }
    // The length is fixed by the type and is left out. Element overloads declared further down are
    // found too, because member bodies see the whole class.
    template <typename T, std::size_t N>
    void add(const std::array<T, N>& a) {
        for (const T& v : a) add(v);
    }
    // The length goes in first; without it {1}, {2, 3} and {1, 2}, {3} would digest alike.
    template <typename T>
    void add(const std::vector<T>& v) {
        add(v.size());
        for (const T& e : v) add(e);
    }
    // The flag keeps an empty optional apart from one that holds zero.
    template <typename T>
    void add(const std::optional<T>& o) {
        add(o.has_value());
        if (o) add(*o);
    }
    // Length first, so "ab", "c" and "a", "bc" differ.
    void add(const std::string& s) {
        add(s.size());
        for (char c : s) add(c);
    }
    // Commas run these adds from left to right. Another order would change every digest.
    void add(const draw::Vertex& v) {
        add(v.x), add(v.y), add(v.z), add(v.u), add(v.v), add(v.rgba);
    }
    void add(const draw::TextureRef& t) {
        // The index keeps alternatives with equal contents apart; one without a branch below
        // counts by its index alone.
        add(t.index());
        // The commas make one statement of the adds, so the `if` governs them all. With semicolons
        // the later ones would read through a null pointer.
        if (const auto* d = std::get_if<draw::DiscTexture>(&t)) add(d->member), add(d->texture), add(d->palette);
        if (const auto* b = std::get_if<draw::DiscBlendTexture>(&t))
            add(b->member), add(b->offset), add(b->texture), add(b->palette), add(b->weight);
        if (const auto* g = std::get_if<draw::GeneratedTexture>(&t)) add(g->id);
    }
    // A field counts only if it is named here; one added to the struct without an add() goes
    // unnoticed by the digest.
    void add(const draw::GsState& s) {
        add(s.texture);
        add(s.wrap.mode), add(s.wrap.mask), add(s.wrap.or_value), add(s.tcc), add(s.bilinear), add(s.function);
        add(s.scissor), add(s.depth.write), add(s.depth.test);
        add(s.fog.mode), add(s.fog.factor), add(s.fog.r), add(s.fog.g), add(s.fog.b);
        add(s.blend.a), add(s.blend.b), add(s.blend.c), add(s.blend.d), add(s.blend.fix), add(s.scale_class);
        add(s.alpha_test.fail), add(s.alpha_test.method), add(s.alpha_test.reference);
    }
    void add(const draw::Prim& p) {
        add(p.vertices.size());
        for (const draw::Vertex& v : p.vertices) add(v);
        add(p.state), add(p.gouraud), add(p.kind), add(p.no_scale);
    }
    void add(const draw::DrawPart& p) {
        add(p.part_index), add(p.alpha), add(p.part_flag), add(p.override_low), add(p.override_high), add(p.alpha_byte);
    }
    void add(const draw::LightBlock& l) { add(l.directions), add(l.colours), add(l.ambient); }
    void add(const draw::ModelDraw& m) {
        add(m.callback), add(m.source), add(m.object_view), add(m.parts), add(m.palette_bindings);
        add(m.extra_palette_bindings), add(m.extra_bound_clumps), add(m.state);
        add(m.fog.present), add(m.fog.slope), add(m.fog.offset), add(m.fog.min), add(m.fog.max), add(m.fog.colour);
        // The attachment counts only as present or absent, since its address can change from run
        // to run.
        add(m.fog_word), add(m.lights), add(m.model_view), add(m.attachment != nullptr), add(m.clump_id), add(m.far);
        add(m.colour), add(m.articulated), add(m.clip_box);
    }
    void add(const draw::ShadowPolygon& p) {
        add(p.vertices.size());
        for (const draw::ShadowVertex& v : p.vertices) add(v.x), add(v.y), add(v.z);
        add(p.front);
    }
    void add(const draw::ShadowRequest& r) {
        add(r.copies.size());
        for (const draw::ShadowOffset& o : r.copies) add(o.dx), add(o.dy);
        add(r.casters.size());
        for (const draw::ShadowCaster& c : r.casters) {
            add(c.rebuild_items.size());
            for (const draw::RebuildItem& i : c.rebuild_items) add(i.first), add(i.end), add(i.job);
            add(c.polygons), add(c.weight);
        }
        add(r.rect), add(r.width), add(r.height), add(r.alpha);
    }
    void add(const draw::Cmd& c) {
        add(c.index());
        if (const auto* p = std::get_if<draw::Prim>(&c)) add(*p);
        // One star undoes the pointer from get_if, the other opens the Box.
        if (const auto* m = std::get_if<draw::Box<draw::ModelDraw>>(&c)) add(**m);
        if (const auto* s = std::get_if<draw::Box<draw::ShadowRequest>>(&c)) add(**s);
    }
    void add(const draw::DrawList& l) {
        add(l.flagged);
        add(l.prim_callbacks.size());
        for (const draw::PrimCallback& p : l.prim_callbacks) add(p.index);
        // Only the number of these entries counts; a change inside one that keeps the number is
        // not seen here.
        add(l.model_callbacks.size()), add(l.rebuild_jobs.size()), add(l.textures.size());
        add(l.cmds);
        add(l.frame_rect.x), add(l.frame_rect.y), add(l.frame_rect.width), add(l.frame_rect.height);
        add(l.clear_colour), add(l.no_deflicker);
    }

private:
    std::uint64_t h_ = 0xCBF29CE484222325ull;
};

/// The digest of the list and of its blends at a quarter, a half and the whole step.
inline std::uint64_t list_and_blends_digest(const draw::DrawList& list) {
    // One running digest takes in all four lists, so their order counts as well.
    Digest d;
    d.add(list);
    for (const float t : {0.25f, 0.5f, 1.0f}) d.add(draw::interpolate_draw_list(list, t));
    return d.value();
}

}  // namespace ostwend::client::props_scene
