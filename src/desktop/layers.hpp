#pragma once

// The layered draw builder of a step. Layers are drawn by ascending key; inside a layer the newest group
// first, then sorted entries by key (equal keys newest first), then post groups (newest first), then final
// groups (oldest first).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "data/native/native_float.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/shadow.hpp"
#include "draw/draw_callback.hpp"
#include "draw/draw_list.hpp"
#include "draw/draw_types.hpp"

namespace ostwend::desktop {

struct LayerEntry {
    // A constructor rather than aggregate initialisation, so that an entry is not cleared before its
    // command is moved in.
    explicit LayerEntry(draw::Cmd c, std::optional<draw::DrawCallback> cb = std::nullopt, bool flagged = false)
        : cmd(std::move(c)), callback(std::move(cb)), overlay(flagged) {}
    /// An empty primitive, filled where it lies.
    explicit LayerEntry(std::in_place_type_t<draw::Prim>) : cmd(std::in_place_type<draw::Prim>) {}
    /// A copy of the primitive, made where it lies.
    LayerEntry(std::in_place_type_t<draw::Prim>, const draw::Prim& prim) : cmd(std::in_place_type<draw::Prim>, prim) {}

    draw::Cmd cmd;
    std::optional<draw::DrawCallback> callback;  // interpolation callback of a Cmd::Prim
    bool overlay = false;                        // set by flag_prims_since
};

struct SortedEntry {
    SortedEntry(NativeFloat k, draw::Cmd c, std::optional<draw::DrawCallback> cb = std::nullopt)
        : key(k), entry(std::move(c), std::move(cb)) {}
    SortedEntry(NativeFloat k, std::in_place_type_t<draw::Prim> prim) : key(k), entry(prim) {}

    NativeFloat key;
    LayerEntry entry;
};

/// A list of groups whose entries lie contiguously, so that flattening appends whole blocks.
class GroupList {
public:
    std::size_t group_count() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    /// The entries of group i.
    std::span<LayerEntry> group(std::size_t i);
    std::span<const LayerEntry> group(std::size_t i) const;
    /// Every entry of groups first.. to the end.
    std::span<LayerEntry> groups_from(std::size_t first);
    /// Appends one group, moving the commands in; an empty list adds nothing.
    void push(std::span<draw::Cmd> cmds);
    /// The same for primitives, each moved straight into its entry.
    void push(std::span<draw::Prim> prims);
    /// The same with a copy of each primitive made in its entry.
    void push_copies(std::span<const draw::Prim> prims);
    void push_one(draw::Cmd cmd);
    void clear();

private:
    std::vector<LayerEntry> entries_;
    std::vector<std::size_t> ends_;  // end of each group in entries_
};

struct Layer {
    GroupList groups;
    std::vector<SortedEntry> sorted;
    GroupList post_groups;
    GroupList final_groups;
};

/// One layer existing when a mark was taken, with its group count then.
struct LayerMarkEntry {
    std::int16_t key = 0;
    std::uint64_t group_count = 0;
    friend bool operator==(const LayerMarkEntry&, const LayerMarkEntry&) = default;
};

struct LayerMark {
    std::vector<LayerMarkEntry> layers;  // ascending by key
    friend bool operator==(const LayerMark&, const LayerMark&) = default;
};

/// The layers of a builder by ascending key. Layers emptied by a finish keep their storage for the next step
/// but do not exist until something is pushed to them again.
class LayerMap {
public:
    /// The layer with this key, created when missing.
    Layer& at(std::int16_t key);
    /// The layer with this key, or null when it does not exist.
    Layer* find(std::int16_t key);
    /// Calls fn(key, layer) for every existing layer in ascending key order.
    template <typename Fn>
    void for_each(Fn&& fn) {
        for (Slot& slot : slots_)
            if (slot.live) fn(slot.key, slot.layer);
    }
    template <typename Fn>
    void for_each(Fn&& fn) const {
        for (const Slot& slot : slots_)
            if (slot.live) fn(slot.key, slot.layer);
    }
    std::size_t size() const;
    /// Empties every layer (keeping its storage); afterwards no layer exists.
    void clear();

private:
    struct Slot {
        std::int16_t key = 0;
        bool live = false;
        Layer layer;
    };
    std::vector<Slot> slots_;  // ascending by key
    std::size_t last_ = 0;     // the slot found last, tried first
};

/// What a 3D step records its shadows against.
struct ShadowView {
    std::array<float, 16> view_projection{};  // rows
    std::array<float, 4> window{};            // x min, y min, x max, y max
    std::array<float, 2> offset{};            // GS drawing offset of the frame
    float near = 0.0f;
    float second_view_value = 0.0f;
};

/// Screen-bounds parameters of the clump presenter; 2D screens leave `enabled` at 0.
struct ClumpBoundsParams {
    std::uint32_t enabled = 0;
    std::array<float, 4> values{};
};

/// A texture copied from pixels their owner keeps unchanged for as long as `generation` stays.
struct KeptTextureStamp {
    const std::uint8_t* source = nullptr;
    std::size_t size = 0;
    std::uint64_t generation = 0;
    std::uint32_t id = 0;                  // its position in the step's textures
    const std::uint8_t* buffer = nullptr;  // the copy's storage
};

/// The pixels of push_kept_texture: `tell` is a byte range of them that no other picture of the same size
/// shares, checked before a returned buffer is used again.
struct KeptPixels {
    std::span<const std::uint8_t> pixels;
    std::uint64_t generation = 0;
    std::size_t tell_offset = 0;
    std::size_t tell_size = 0;
};

struct Layers {
    // Moved and destroyed out of line: its lists' code was compiled again in every batch dropping one.
    Layers() = default;
    Layers(const Layers&) = default;
    Layers(Layers&&) noexcept;
    Layers& operator=(const Layers&) = default;
    Layers& operator=(Layers&&) noexcept;
    ~Layers();

    std::optional<ShadowView> shadow_view;
    std::optional<std::uint64_t> shadow_spec;
    std::array<float, 4> light{0.0f, 0.0f, -1.0f, 0.0f};
    std::vector<draw::DrawCallback> rebuild_jobs;
    std::vector<ShadowSpec> shadow_specs;
    float extrusion = 1000.0f;
    std::uint8_t shadow_weight = 128;
    std::optional<draw::DrawCallback> model_callback;
    std::vector<draw::DrawCallback> model_callbacks;
    LayerMap layers;
    ClumpBoundsParams clump_bounds;
    std::vector<draw::DrawTexture> textures;  // a texture's id is its position here
    SceneView scene_view;
    std::uint32_t alpha = 128;          // opacity of a faded body's draws, 128 = full
    float far = 1000.0f;                // far value handed to faded bodies
    std::uint8_t presentations_enabled = 0;  // 1: animated models are posed again when the list is blended
    std::uint8_t widescreen = 0;        // non-zero when the frame is drawn 16:9

    // Scratch of finish_layers_into, kept for the next step.
    std::vector<std::uint64_t> sort_scratch;
    // The model commands of the list a finish replaced, emptied, for take_model_draw to fill again.
    std::vector<draw::Box<draw::ModelDraw>> spare_models;
    // The shadow casters of the list a finish replaced, emptied, for cache_shadow_group to fill again.
    std::vector<draw::ShadowCaster> spare_casters;
    // Scratch of the model presenters: the two part lists of a clump and its object matrices.
    std::array<std::vector<draw::DrawPart>, 2> part_scratch;
    std::vector<draw::Matrix4> matrix_scratch;
    // Scratch of a caller building a group of primitives before pushing it.
    std::vector<draw::Prim> prim_scratch;
    // The blocks of the step's interpolation callbacks, taken back as the lists holding them let go.
    draw::CallbackPool callbacks;
    // The kept textures of this step and of the list the last finish filled, and the buffers a finish took back
    // from that list's copies for the next copy of the same pixels.
    std::vector<KeptTextureStamp> kept_textures;
    std::vector<KeptTextureStamp> handed_textures;
    std::vector<std::pair<KeptTextureStamp, std::vector<std::uint8_t>>> returned_textures;
};

/// Adds a Direct32 texture holding a copy of the pixels and returns its id. When the list the last finish filled
/// still held an earlier copy of the same pixels of the same generation, in the same storage and with the same
/// tell, that finish took the storage back and the copy is that storage, unwritten.
std::uint32_t push_kept_texture(Layers& layers, const KeptPixels& kept, std::uint16_t width, std::uint16_t height);
/// The same for an Indexed8 texture with its palette.
std::uint32_t push_kept_indexed_texture(Layers& layers, const KeptPixels& kept, std::uint16_t width,
                                        std::uint16_t height, std::vector<std::array<std::uint8_t, 4>> palette);

/// An empty model command: a spare one when there is one (its lists keep their storage), else a new one.
draw::Box<draw::ModelDraw> take_model_draw(Layers& layers);

/// A 3D step's builder: shadows recorded against the view, with the two default `ShadowSpec`s.
Layers new_layers(const std::array<float, 4>& light, const ShadowView& view);

/// The builder new_layers gives, made of one that finish_layers_into emptied: its head back to new_layers' and
/// its storage (layers, scratch, spares, shadow specs) kept, so that a warm step allocates nothing here.
void renew_layers(Layers& layers, const std::array<float, 4>& light, const ShadowView& view);

/// Appends one group to the layer's groups (created when missing); an empty list creates nothing.
void push_layer_group(Layers& layers, std::int16_t key, std::span<draw::Cmd> cmds);
void push_layer_group(Layers& layers, std::int16_t key, std::vector<draw::Cmd>&& cmds);
void push_layer_group(Layers& layers, std::int16_t key, draw::Cmd cmd);
void push_layer_group(Layers& layers, std::int16_t key, std::span<draw::Prim> prims);
/// The same with copies of the primitives, which stay as they are.
void push_layer_group_copies(Layers& layers, std::int16_t key, std::span<const draw::Prim> prims);

/// Appends an entry to the layer's sorted list (created when missing).
void push_sorted_prim(Layers& layers, std::int16_t key, NativeFloat sort_key, draw::Cmd cmd);
/// An empty primitive appended to the layer's sorted list (a layer from `Layers::layers.at`, which a run of pushes
/// finds once), returned for the caller to fill before anything else is pushed there.
draw::Prim& place_sorted_prim(Layer& layer, NativeFloat sort_key);
void push_sorted_prim_with_callback(Layers& layers, std::int16_t key, NativeFloat sort_key, draw::Cmd cmd,
                                    draw::DrawCallback callback);

/// Like push_layer_group, into the layer's post groups and final groups.
void push_post_group(Layers& layers, std::int16_t key, std::span<draw::Cmd> cmds);
void push_final_group(Layers& layers, std::int16_t key, std::span<draw::Cmd> cmds);
void push_post_group(Layers& layers, std::int16_t key, std::vector<draw::Cmd>&& cmds);
void push_final_group(Layers& layers, std::int16_t key, std::vector<draw::Cmd>&& cmds);

/// Every existing layer's key and group count.
LayerMark layer_marks(const Layers& layers);

/// Sets the scale class of every prim and model in the groups added since the mark.
void set_scale_class_since(Layers& layers, const LayerMark& mark, draw::ScaleClass scale_class);

/// Scales a Cmd::Prim about the screen centre (256, 224) by s and moves it by (dx, dy), its scissor rounded
/// outwards and held to 0..4095; a textured two-vertex sprite first pulls its texture span in by half a texel
/// at each end. Other commands are left alone.
void scale_layer_prims(draw::Cmd& cmd, float s, float dx, float dy);

/// scale_layer_prims on every entry of the groups added since the mark.
void scale_prims_since(Layers& layers, const LayerMark& mark, float s, float dx, float dy);

/// scale_prims_since by s about the pivot (GS units): every point p goes to pivot + s (p - pivot). Nothing at
/// exactly 1.0.
void scale_layer_about(Layers& layers, const LayerMark& mark, float s, float pivot_x, float pivot_y);

/// The field UI's scaling of what it just added: scale_layer_prims by s about the centre on every entry since
/// the mark that is not flagged overlay.
void scale_unflagged_since(Layers& layers, const LayerMark& mark, float s);

/// The box (min x, min y, max x, max y) grown over every vertex of the primitives since the mark; NaN
/// coordinates leave it as it is.
std::array<float, 4> bounds_since(Layers& layers, const LayerMark& mark, std::array<float, 4> box);
inline constexpr std::array<float, 4> EMPTY_BOUNDS{__builtin_inff(), __builtin_inff(), -__builtin_inff(),
                                                   -__builtin_inff()};

/// Greys the primitives since the mark: textured ones through the grey texture function, others by the
/// luminance of their vertex colours.
void grey_prims_since(Layers& layers, const LayerMark& mark);

/// The file selection screen's clip of what it just added: every model command since the mark gets the clip
/// box (96, 235, 103, 370).
void clip_added_layer_commands(Layers& layers, const LayerMark& mark);

/// Flags the groups' entries added since the mark as overlay; each must be a Cmd::Prim with Depth::NONE,
/// anything else is a programming error that stops the program.
void flag_prims_since(Layers& layers, const LayerMark& mark);

/// The commands of a list finished from another builder, ready to be pushed as one group of this one: the
/// list's generated textures move into the builder, their ids and every primitive's reference to them shifted
/// past the builder's own. The list's callbacks and overlay flags are not carried.
std::vector<draw::Cmd> adopt_finished_list(Layers& layers, draw::DrawList&& finished);

/// The step's draw list; consumes the builder.
draw::DrawList finish_layers(Layers&& layers);

/// The same into `out` (its storage reused), leaving the builder without entries, callbacks or textures but
/// with its storage kept for the next step; its other fields stay as they are.
void finish_layers_into(Layers& layers, draw::DrawList& out);

}  // namespace ostwend::desktop
