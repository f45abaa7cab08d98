/*
 * Collects one step's draw commands in keyed layers and flattens them into a draw list. A layer
 * holds plain groups, depth-sorted entries, post groups and final groups; finishing emits them in
 * that order, each kind with its own ordering. A mark records how many plain groups each layer
 * had, so later passes can scale, grey, flag or measure just the plain groups added since, and it
 * must be taken before those pushes. Finishing also trades storage with the output list: old
 * vectors, model draws, shadow casters and copied texture pixels return to the builder, so passing
 * the same list each step avoids fresh allocations.
 */
#include "desktop/layers.hpp"

#include "desktop/shadow_groups.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostwend::desktop {
namespace {

// Back to a default command, keeping the storage of its string and lists: field by field, cheaper than
// assigning a blank one.
void reset_model_draw(draw::ModelDraw& model) {
    static_assert(sizeof(draw::ModelDraw) == 504, "a new field of ModelDraw is reset here too");
    // Built once, as the source of the default values; the strings and lists above are cleared
    // instead, which keeps their capacity.
    static const draw::ModelDraw blank{};
    model.callback.reset();
    model.source.clear();
    model.object_view.clear();
    model.parts.clear();
    model.palette_bindings.clear();
    model.extra_palette_bindings.clear();
    model.extra_bound_clumps.clear();
    model.state = blank.state;
    model.fog = blank.fog;
    model.fog_word.reset();
    model.lights.reset();
    model.model_view = blank.model_view;
    model.attachment.reset();
    model.clump_id = blank.clump_id;
    model.far = blank.far;
    model.colour.reset();
    model.articulated = blank.articulated;
    model.clip_box = blank.clip_box;
}

// Keys in their total order with −0 equal to +0: negative NaNs first, then −infinity .. +infinity, then
// positive NaNs.
std::uint32_t key_order(NativeFloat key) {
    // Flipping a negative's bits puts larger magnitudes first, and setting the top bit of a
    // positive puts it above the negatives: −1.0 (0xBF800000) gives 0x407FFFFF, 1.0 (0x3F800000)
    // gives 0xBF800000. Plain unsigned comparison then orders the keys.
    std::uint32_t bits = key.bits == 0x80000000u ? 0u : key.bits;
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// Ends the process in release builds too, so code after a failed check never runs.
[[noreturn]] void programming_error(const char* what) {
    std::fprintf(stderr, "ostwend desktop: %s\n", what);
    std::abort();
}

std::size_t mark_count(const LayerMark& mark, std::int16_t key) {
    for (const LayerMarkEntry& entry : mark.layers)
        if (entry.key == key) return static_cast<std::size_t>(entry.group_count);
    return 0;  // a layer created after the mark
}

// Calls fn on the entries of plain groups pushed after the mark: with 3 groups marked and 5 now
// present, groups 3 and 4 are visited. Sorted, post and final entries are not reached.
template <typename Fn>
void for_each_entry_since(Layers& layers, const LayerMark& mark, Fn&& fn) {
    layers.layers.for_each([&](std::int16_t key, Layer& layer) {
        const std::size_t n = mark_count(mark, key);
        // Nothing was added, or the layer was cleared and has fewer groups than the mark counted.
        if (n >= layer.groups.group_count()) return;
        for (LayerEntry& entry : layer.groups.groups_from(n)) fn(entry);
    });
}

// A magnified sprite would sample its neighbour's texels at the span's ends: pull each end in by half a
// texel, unless the span is a texel or less.
void pull_sprite_texture_span(draw::Vertex& a, draw::Vertex& b) {
    // A span of 10 to 26 has h = 8 and m = 18, so it becomes 10.5 to 25.5. A mirrored span, 26 to
    // 10, has a negative h and keeps its direction: 25.5 to 10.5.
    const auto pull = [](float& c0, float& c1) {
        const double h = (double{c1} - double{c0}) / 2.0;
        const double m = (double{c0} + double{c1}) / 2.0;
        // Written as a negated comparison so that a NaN end also leaves the span as it was.
        if (!(std::fabs(h) > 0.5)) return;
        const double reach = (std::fabs(h) - 0.5) * (h < 0 ? -1.0 : 1.0);
        c0 = static_cast<float>(m - reach);
        c1 = static_cast<float>(m + reach);
    };
    pull(a.u, b.u);
    pull(a.v, b.v);
}

// A scissor edge held to the 0..4095 the scaled scissor keeps in each 16-bit field; NaN counts as 0.
double scaled_scissor_edge(double v) { return v >= 0.0 ? std::min(v, 4095.0) : 0.0; }

// An offset rounded to whole pixels, halves away from zero; NaN counts as 0.
double scaled_whole_offset(float d) { return std::isnan(d) ? 0.0 : std::round(double{d}); }

// Clamps once more, because the caller has added an offset to an edge already clamped; a negative
// or oversized sum would otherwise spill into the neighbouring fields of the register.
std::uint64_t scaled_scissor_field(double v, int shift) {
    return static_cast<std::uint64_t>(scaled_scissor_edge(v)) << shift;
}

// Appends the entry to the output and leaves it moved from. Flags and callbacks refer to a command
// by its index in `out.cmds`, so the index is read before the append.
void move_entry(LayerEntry& entry, draw::DrawList& out) {
    const std::uint64_t i = out.cmds.size();
    if (entry.overlay) out.flagged.push_back(i);
    if (entry.callback) out.prim_callbacks.push_back({i, std::move(*entry.callback)});
    // A primitive, by far the most common, moves without a visit of the command.
    if (auto* prim = std::get_if<draw::Prim>(&entry.cmd)) {
        out.cmds.emplace_back(std::in_place_type<draw::Prim>, std::move(*prim));
        return;
    }
    out.cmds.push_back(std::move(entry.cmd));
}

// `to` receives the list and `from` ends up empty. The clear has to come before the swap, or the
// previous step's elements would land back in the builder.
template <typename T>
void hand_over(std::vector<T>& from, std::vector<T>& to) {
    to.clear();
    std::swap(from, to);  // the builder keeps the list's old storage for the next step
}

}  // namespace

Layers::Layers(Layers&&) noexcept = default;
Layers& Layers::operator=(Layers&&) noexcept = default;
Layers::~Layers() = default;

// Entries of all groups lie in one array, and `ends_[i]` is one past the last entry of group i:
// with ends 2 and 5, group 1 is entries 2 to 4. The index must be below the group count; it is not
// checked.
std::span<LayerEntry> GroupList::group(std::size_t i) {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::span<LayerEntry>{entries_}.subspan(begin, ends_[i] - begin);
}

std::span<const LayerEntry> GroupList::group(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::span<const LayerEntry>{entries_}.subspan(begin, ends_[i] - begin);
}

// One span covers several groups because they lie back to back. A start at or past the group count
// gives an empty span.
std::span<LayerEntry> GroupList::groups_from(std::size_t first) {
    if (first >= ends_.size()) return {};
    const std::size_t begin = first == 0 ? 0 : ends_[first - 1];
    return std::span<LayerEntry>{entries_}.subspan(begin);
}

// Moves the commands out of the caller's span and closes them as one group. An empty span adds no
// group, so group counts, and the marks built on them, change only when entries do.
void GroupList::push(std::span<draw::Cmd> cmds) {
    if (cmds.empty()) return;
    for (draw::Cmd& cmd : cmds) entries_.emplace_back(std::move(cmd));
    ends_.push_back(entries_.size());
}

// Builds an empty primitive inside the new entry and moves the caller's into it, so no temporary
// command is needed. The caller's primitives are left moved from.
void GroupList::push(std::span<draw::Prim> prims) {
    if (prims.empty()) return;
    for (draw::Prim& prim : prims)
        std::get<draw::Prim>(entries_.emplace_back(std::in_place_type<draw::Prim>).cmd) = std::move(prim);
    ends_.push_back(entries_.size());
}

// Leaves the caller's primitives intact, so the same ones can be pushed again.
void GroupList::push_copies(std::span<const draw::Prim> prims) {
    if (prims.empty()) return;
    for (const draw::Prim& prim : prims) entries_.emplace_back(std::in_place_type<draw::Prim>, prim);
    ends_.push_back(entries_.size());
}

void GroupList::push_one(draw::Cmd cmd) {
    entries_.emplace_back(std::move(cmd));
    ends_.push_back(entries_.size());
}

// Both arrays must be emptied together, since the ends index the entries; their capacity stays for
// the next step.
void GroupList::clear() {
    entries_.clear();
    ends_.clear();
}

// Finds or creates the layer and marks it live. Runs of pushes to one key are served by `last_`
// without a search. An insert shifts the slots behind it, so a returned reference holds only until
// another key is added.
Layer& LayerMap::at(std::int16_t key) {
    if (last_ < slots_.size() && slots_[last_].key == key) {
        slots_[last_].live = true;
        return slots_[last_].layer;
    }
    auto it = std::lower_bound(slots_.begin(), slots_.end(), key,
                               [](const Slot& slot, std::int16_t k) { return slot.key < k; });
    // Inserting at the lower bound keeps the slots sorted by key, which both binary searches rely
    // on. A slot left by a clear is found here and reused with its storage.
    if (it == slots_.end() || it->key != key) it = slots_.insert(it, Slot{key, false, {}});
    it->live = true;
    last_ = static_cast<std::size_t>(it - slots_.begin());
    return it->layer;
}

// Unlike `at`, neither creates nor revives a layer: a slot that was cleared and not used since
// counts as absent and gives null.
Layer* LayerMap::find(std::int16_t key) {
    auto it = std::lower_bound(slots_.begin(), slots_.end(), key,
                               [](const Slot& slot, std::int16_t k) { return slot.key < k; });
    return it != slots_.end() && it->key == key && it->live ? &it->layer : nullptr;
}

std::size_t LayerMap::size() const {
    return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.live; }));
}

// Slots stay in place, marked not live, so the next step finds the same keys without inserting and
// refills lists that kept their capacity.
void LayerMap::clear() {
    for (Slot& slot : slots_) {
        slot.live = false;
        slot.layer.groups.clear();
        slot.layer.sorted.clear();
        slot.layer.post_groups.clear();
        slot.layer.final_groups.clear();
    }
}

// Sets the shadow view, without which finishing adds no shadow requests.
Layers new_layers(const std::array<float, 4>& light, const ShadowView& view) {
    Layers layers;
    layers.shadow_view = view;
    layers.shadow_spec = 0;
    layers.light = light;
    layers.shadow_specs = default_shadow_specs();
    return layers;
}

// Resets the builder for a new step by moving the reusable storage into a fresh `Layers` and
// assigning that back. A member not moved here returns to its initial value, so a new scratch list
// has to be added to keep its capacity.
void renew_layers(Layers& layers, const std::array<float, 4>& light, const ShadowView& view) {
    Layers renewed;
    renewed.layers = std::move(layers.layers);
    renewed.layers.clear();
    // Drops the elements and carries just the capacity across, so jobs, callbacks and textures of
    // an unfinished step do not leak into the next.
    const auto keep = [](auto& from, auto& to) {
        from.clear();
        to = std::move(from);
    };
    keep(layers.rebuild_jobs, renewed.rebuild_jobs);
    keep(layers.model_callbacks, renewed.model_callbacks);
    keep(layers.textures, renewed.textures);
    renewed.sort_scratch = std::move(layers.sort_scratch);
    renewed.spare_models = std::move(layers.spare_models);
    renewed.spare_casters = std::move(layers.spare_casters);
    renewed.part_scratch = std::move(layers.part_scratch);
    renewed.matrix_scratch = std::move(layers.matrix_scratch);
    renewed.prim_scratch = std::move(layers.prim_scratch);
    renewed.callbacks = std::move(layers.callbacks);
    // These two keep their contents: the next finish matches the handed stamps against the output
    // list, and the returned pixels are still waiting to be reused.
    renewed.handed_textures = std::move(layers.handed_textures);
    renewed.returned_textures = std::move(layers.returned_textures);
    // The default specs field by field, each keeping its caster list's storage.
    static const std::vector<ShadowSpec> defaults = default_shadow_specs();
    renewed.shadow_specs = std::move(layers.shadow_specs);
    renewed.shadow_specs.resize(defaults.size());
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        // The caster list is taken out before the defaults are assigned, which would overwrite it.
        // Its casters go to the spare pool with their lists emptied, and the emptied list goes
        // back into the spec.
        std::vector<draw::ShadowCaster> casters = std::move(renewed.shadow_specs[i].casters);
        for (draw::ShadowCaster& caster : casters) {
            caster.polygons.clear();
            caster.rebuild_items.clear();
            renewed.spare_casters.push_back(std::move(caster));
        }
        casters.clear();
        renewed.shadow_specs[i] = defaults[i];
        renewed.shadow_specs[i].casters = std::move(casters);
    }
    renewed.shadow_view = view;
    renewed.shadow_spec = 0;
    renewed.light = light;
    layers = std::move(renewed);
}

// The emptiness test comes before `at`, so pushing nothing does not create or revive a layer. The
// commands are moved out of the span.
void push_layer_group(Layers& layers, std::int16_t key, std::span<draw::Cmd> cmds) {
    if (cmds.empty()) return;
    layers.layers.at(key).groups.push(cmds);
}

void push_layer_group(Layers& layers, std::int16_t key, std::vector<draw::Cmd>&& cmds) {
    push_layer_group(layers, key, std::span<draw::Cmd>{cmds});
}

void push_layer_group(Layers& layers, std::int16_t key, draw::Cmd cmd) {
    layers.layers.at(key).groups.push_one(std::move(cmd));
}

void push_layer_group(Layers& layers, std::int16_t key, std::span<draw::Prim> prims) {
    if (prims.empty()) return;
    layers.layers.at(key).groups.push(prims);
}

void push_layer_group_copies(Layers& layers, std::int16_t key, std::span<const draw::Prim> prims) {
    if (prims.empty()) return;
    layers.layers.at(key).groups.push_copies(prims);
}

// Sorted entries come after the layer's plain groups, lowest key first and, for equal keys, newest
// first. They belong to no group, so the passes working from a mark do not touch them.
void push_sorted_prim(Layers& layers, std::int16_t key, NativeFloat sort_key, draw::Cmd cmd) {
    layers.layers.at(key).sorted.emplace_back(sort_key, std::move(cmd));
}

// Adds an empty primitive and returns it to be filled in place, saving a move. Fill it before
// pushing to the same sorted list again, as growth may move the entries.
draw::Prim& place_sorted_prim(Layer& layer, NativeFloat sort_key) {
    return std::get<draw::Prim>(layer.sorted.emplace_back(sort_key, std::in_place_type<draw::Prim>).entry.cmd);
}

// The callback travels with its entry through the sort; `move_entry` then lists it under the
// command's final index.
void push_sorted_prim_with_callback(Layers& layers, std::int16_t key, NativeFloat sort_key, draw::Cmd cmd,
                                    draw::DrawCallback callback) {
    layers.layers.at(key).sorted.emplace_back(sort_key, std::move(cmd), std::move(callback));
}

// Post groups follow the sorted entries, the newest group first.
void push_post_group(Layers& layers, std::int16_t key, std::span<draw::Cmd> cmds) {
    if (cmds.empty()) return;
    layers.layers.at(key).post_groups.push(cmds);
}

// Final groups close the layer and, unlike the other groups, come out in the order they were
// pushed.
void push_final_group(Layers& layers, std::int16_t key, std::span<draw::Cmd> cmds) {
    if (cmds.empty()) return;
    layers.layers.at(key).final_groups.push(cmds);
}

void push_post_group(Layers& layers, std::int16_t key, std::vector<draw::Cmd>&& cmds) {
    push_post_group(layers, key, std::span<draw::Cmd>{cmds});
}

void push_final_group(Layers& layers, std::int16_t key, std::vector<draw::Cmd>&& cmds) {
    push_final_group(layers, key, std::span<draw::Cmd>{cmds});
}

// A mark is a count per layer, not a copy, so it is meaningful only while groups are appended;
// after a clear, the counts refer to groups that are gone.
LayerMark layer_marks(const Layers& layers) {
    LayerMark mark;
    layers.layers.for_each([&](std::int16_t key, const Layer& layer) {
        mark.layers.push_back({key, static_cast<std::uint64_t>(layer.groups.group_count())});
    });
    return mark;
}

// Applies to primitives and model draws; other kinds of command are passed over.
void set_scale_class_since(Layers& layers, const LayerMark& mark, draw::ScaleClass scale_class) {
    for_each_entry_since(layers, mark, [&](LayerEntry& entry) {
        if (auto* prim = std::get_if<draw::Prim>(&entry.cmd)) {
            prim->state.scale_class = scale_class;
        } else if (auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&entry.cmd)) {
            (*model)->state.scale_class = scale_class;
        }
    });
}

// Scales a primitive about (256, 224), the middle of the 512 by 448 frame, then shifts it: with s
// = 2 and dx = 10, x = 356 goes to 100 × 2 + 256 + 10 = 466. The scissor is scaled along with the
// vertices so it keeps cutting at the same place in the picture. Other commands are left alone.
void scale_layer_prims(draw::Cmd& cmd, float s, float dx, float dy) {
    auto* prim = std::get_if<draw::Prim>(&cmd);
    if (!prim) return;
    if (prim->kind == draw::PrimKind::Sprites && prim->vertices.size() == 2 && prim->state.texture)
        pull_sprite_texture_span(prim->vertices[0], prim->vertices[1]);
    for (draw::Vertex& v : prim->vertices) {
        v.x = (v.x - 256.0f) * s + 256.0f + dx;
        v.y = (v.y - 224.0f) * s + 224.0f + dy;
    }
    // Four 16-bit fields, from the low end: left, right, top, bottom, with right and bottom
    // inclusive.
    const std::uint64_t reg = prim->state.scissor;
    const auto edge = [&](int shift) { return static_cast<float>((reg >> shift) & 0xFFFFu); };
    // Edges round outwards so no partly covered pixel is lost. An inclusive edge gets 1 added
    // before scaling and taken off after: with s = 2, columns 200 to 299 become 144 to 343,
    // exactly twice as many.
    const double left = scaled_scissor_edge(std::floor((edge(0) - 256.0f) * s + 256.0f));
    const double right = scaled_scissor_edge(std::ceil((edge(16) + 1.0f - 256.0f) * s + 256.0f) - 1.0f);
    const double top = scaled_scissor_edge(std::floor((edge(32) - 224.0f) * s + 224.0f));
    const double bottom = scaled_scissor_edge(std::ceil((edge(48) + 1.0f - 224.0f) * s + 224.0f) - 1.0f);
    // The scissor moves by whole pixels, while the vertices above took the unrounded offset.
    const double ox = scaled_whole_offset(dx);
    const double oy = scaled_whole_offset(dy);
    prim->state.scissor = scaled_scissor_field(left + ox, 0) | scaled_scissor_field(right + ox, 16) | scaled_scissor_field(top + oy, 32) |
                          scaled_scissor_field(bottom + oy, 48);
}

void scale_prims_since(Layers& layers, const LayerMark& mark, float s, float dx, float dy) {
    for_each_entry_since(layers, mark, [&](LayerEntry& entry) { scale_layer_prims(entry.cmd, s, dx, dy); });
}

// Turns scaling about a pivot into scaling about the centre plus an offset that holds the pivot
// still: with s = 0.5 and pivot x = 100, the offset is 0.5 × −156 = −78, and a vertex at 100 lands
// on 256 − 78 − 78 = 100.
void scale_layer_about(Layers& layers, const LayerMark& mark, float s, float pivot_x, float pivot_y) {
    // More than a shortcut: scaling by 1 would still pull in the texture spans of sprites.
    if (s == 1.0f) return;
    scale_prims_since(layers, mark, s, (1.0f - s) * (pivot_x - 256.0f), (1.0f - s) * (pivot_y - 224.0f));
}

// Entries marked by `flag_prims_since` keep their size, so the flags must be set before this call.
void scale_unflagged_since(Layers& layers, const LayerMark& mark, float s) {
    for_each_entry_since(layers, mark, [&](LayerEntry& entry) {
        if (!entry.overlay) scale_layer_prims(entry.cmd, s, 0.0f, 0.0f);
    });
}

// Grows the given box (left, top, right, bottom) by the vertices of the added primitives. The
// starting box counts too, and comes back unchanged when nothing was added.
std::array<float, 4> bounds_since(Layers& layers, const LayerMark& mark, std::array<float, 4> box) {
    for_each_entry_since(layers, mark, [&](LayerEntry& entry) {
        const auto* prim = std::get_if<draw::Prim>(&entry.cmd);
        if (!prim) return;
        for (const draw::Vertex& v : prim->vertices) {
            // A vertex with one NaN coordinate is skipped whole, so its other coordinate does not
            // widen the box.
            if (std::isnan(v.x) || std::isnan(v.y)) continue;
            box = {std::min(box[0], v.x), std::min(box[1], v.y), std::max(box[2], v.x), std::max(box[3], v.y)};
        }
    });
    return box;
}

// A textured primitive gets its grey from the texture function and keeps its vertex colours; an
// untextured one has its vertex colours replaced by their luminance. Red 200, green 100, blue 50
// gives 117.65, stored as 117. Alpha stays as it was.
void grey_prims_since(Layers& layers, const LayerMark& mark) {
    for_each_entry_since(layers, mark, [&](LayerEntry& entry) {
        auto* prim = std::get_if<draw::Prim>(&entry.cmd);
        if (!prim) return;
        if (prim->state.texture) {
            prim->state.function = draw::TextureFunction::ModulateGrey;
            return;
        }
        for (draw::Vertex& v : prim->vertices) {
            const float luminance = (0.7152f * static_cast<float>(v.rgba[1]) + 0.2126f * static_cast<float>(v.rgba[0])) +
                                    0.0722f * static_cast<float>(v.rgba[2]);
            const auto grey = static_cast<std::uint8_t>(std::clamp(luminance, 0.0f, 255.0f));
            v.rgba[0] = v.rgba[1] = v.rgba[2] = grey;
        }
    });
}

// Gives the added model draws one fixed clip box, replacing any they had; other commands are not
// clipped.
void clip_added_layer_commands(Layers& layers, const LayerMark& mark) {
    for_each_entry_since(layers, mark, [&](LayerEntry& entry) {
        if (auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&entry.cmd)) (*model)->clip_box = {96, 235, 103, 370};
    });
}

// Marks the added entries as overlay, which exempts them from `scale_unflagged_since` and puts
// their indices in the output's flagged list. An added command that is not a primitive without
// depth ends the process.
void flag_prims_since(Layers& layers, const LayerMark& mark) {
    for_each_entry_since(layers, mark, [&](LayerEntry& entry) {
        const auto* prim = std::get_if<draw::Prim>(&entry.cmd);
        if (!prim || !(prim->state.depth == draw::Depth::NONE))
            programming_error("flagged entry must be a Cmd::Prim with Depth::NONE");
        entry.overlay = true;
    });
}

// Takes over the textures of a separately finished list and returns its commands for the caller to
// push. Its texture ids are moved past the builder's own: with 3 textures here, its id 0 becomes
// 3. The shift is read before the loop below makes the list longer.
std::vector<draw::Cmd> adopt_finished_list(Layers& layers, draw::DrawList&& finished) {
    const auto shift = static_cast<std::uint32_t>(layers.textures.size());
    for (draw::Cmd& cmd : finished.cmds)
        if (auto* prim = std::get_if<draw::Prim>(&cmd); prim && prim->state.texture)
            if (auto* generated = std::get_if<draw::GeneratedTexture>(&*prim->state.texture)) generated->id += shift;
    for (draw::DrawTexture& texture : finished.textures) {
        texture.id += shift;
        layers.textures.push_back(std::move(texture));
    }
    return std::move(finished.cmds);
}

draw::DrawList finish_layers(Layers&& layers) {
    draw::DrawList out;
    finish_layers_into(layers, out);
    return out;
}

// Reuses a model draw recovered by an earlier finish; it was reset there, so it reads as a default
// one but still owns its lists' storage.
draw::Box<draw::ModelDraw> take_model_draw(Layers& layers) {
    if (layers.spare_models.empty()) return draw::Box<draw::ModelDraw>{draw::ModelDraw{}};
    draw::Box<draw::ModelDraw> model = std::move(layers.spare_models.back());
    layers.spare_models.pop_back();
    return model;
}

namespace {

// The texture with a copy of the kept pixels: the storage the last finish took back when it holds them.
std::uint32_t push_kept_pixels(Layers& layers, const KeptPixels& kept, draw::DrawTexture texture) {
    const auto id = static_cast<std::uint32_t>(layers.textures.size());
    texture.id = id;
    // Compared by subtraction so that a huge offset plus size cannot wrap round. A tell range
    // outside the pixels rules out reuse and forces a full copy.
    const bool tell_inside =
        kept.tell_offset <= kept.pixels.size() && kept.tell_size <= kept.pixels.size() - kept.tell_offset;
    auto& returned = layers.returned_textures;
    const auto again = std::find_if(returned.begin(), returned.end(), [&](const auto& entry) {
        const KeptTextureStamp& stamp = entry.first;
        // A returned buffer is reused when source address, size, generation and the bytes of the
        // tell range agree. The remaining bytes are not compared, so a change outside that range
        // must come with a new generation.
        return tell_inside && stamp.source == kept.pixels.data() && stamp.size == kept.pixels.size() &&
               stamp.generation == kept.generation && entry.second.size() == kept.pixels.size() &&
               std::memcmp(entry.second.data() + kept.tell_offset, kept.pixels.data() + kept.tell_offset,
                           kept.tell_size) == 0;
    });
    if (again != returned.end()) {
        texture.pixels = std::move(again->second);
        // Taken off the list, so one returned buffer serves one texture.
        returned.erase(again);
    } else {
        texture.pixels.assign(kept.pixels.begin(), kept.pixels.end());
    }
    // Moving a vector keeps its buffer's address, so the pointer noted here still identifies the
    // copy once the texture has passed through the builder into the output list.
    layers.kept_textures.push_back({.source = kept.pixels.data(), .size = kept.pixels.size(),
                                    .generation = kept.generation, .id = id, .buffer = texture.pixels.data()});
    layers.textures.push_back(std::move(texture));
    return id;
}

}  // namespace

std::uint32_t push_kept_texture(Layers& layers, const KeptPixels& kept, std::uint16_t width, std::uint16_t height) {
    return push_kept_pixels(layers, kept,
                            draw::DrawTexture{.id = 0, .width = width, .height = height,
                                              .format = draw::DrawTextureFormat::Direct32, .pixels = {}, .palette = {}});
}

// The palette plays no part in the reuse test: the index bytes may be recycled while the palette
// is the one given in this call.
std::uint32_t push_kept_indexed_texture(Layers& layers, const KeptPixels& kept, std::uint16_t width,
                                        std::uint16_t height, std::vector<std::array<std::uint8_t, 4>> palette) {
    return push_kept_pixels(layers, kept,
                            draw::DrawTexture{.id = 0, .width = width, .height = height,
                                              .format = draw::DrawTextureFormat::Indexed8, .pixels = {},
                                              .palette = std::move(palette)});
}

// Writes the finished step into `out` and empties the layers for the next. Whatever `out` still
// holds from the previous step is mined for storage first, so each recovery must come before the
// list concerned is cleared.
void finish_layers_into(Layers& layers, draw::DrawList& out) {
    hand_over(layers.model_callbacks, out.model_callbacks);
    hand_over(layers.rebuild_jobs, out.rebuild_jobs);
    // The kept copies `out` still holds in their own storage go back to the builder; the rest is dropped.
    layers.returned_textures.clear();
    for (const KeptTextureStamp& stamp : layers.handed_textures) {
        // Stamps use the texture id as an index. The address and size tests below then reject a
        // different list or a buffer that has since been replaced.
        if (stamp.id >= out.textures.size()) continue;
        std::vector<std::uint8_t>& pixels = out.textures[stamp.id].pixels;
        if (pixels.data() == stamp.buffer && pixels.size() == stamp.size)
            layers.returned_textures.emplace_back(stamp, std::move(pixels));
    }
    // This step's stamps now describe what `out` is about to hold, and the next finish checks
    // them. A copy made in step 1 is thus recovered by the finish of step 2 and can be reused in
    // step 3.
    std::swap(layers.handed_textures, layers.kept_textures);
    layers.kept_textures.clear();
    // Has to follow the recovery loop above, as it clears the old textures.
    hand_over(layers.textures, out.textures);

    if (layers.shadow_view) {
        const ShadowView& view = *layers.shadow_view;
        const std::array<float, 4> rect{view.window[0] - view.offset[0], view.window[1] - view.offset[1],
                                        view.window[2] - view.offset[0], view.window[3] - view.offset[1]};
        // Requests are added before the count below, so the reservation includes them. As the
        // newest plain group of its layer, a request comes out ahead of the groups pushed during
        // the step.
        for (ShadowSpec& spec : layers.shadow_specs) {
            if (auto request = shadow_request(spec, rect))
                layers.layers.at(spec.layer).groups.push_one(draw::Cmd{draw::Box{std::move(*request)}});
        }
    }

    std::size_t total = 0;
    layers.layers.for_each([&](std::int16_t, const Layer& layer) {
        total += layer.sorted.size();
        for (const GroupList* list : {&layer.groups, &layer.post_groups, &layer.final_groups})
            for (std::size_t g = 0; g < list->group_count(); ++g) total += list->group(g).size();
    });
    out.flagged.clear();
    out.prim_callbacks.clear();
    // Model draws and shadow casters of the previous step are saved for reuse before the clear
    // would destroy them.
    for (draw::Cmd& cmd : out.cmds)
        if (auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&cmd)) {
            reset_model_draw(**model);
            layers.spare_models.push_back(std::move(*model));
        } else if (auto* shadow = std::get_if<draw::Box<draw::ShadowRequest>>(&cmd)) {
            keep_shadow_casters(layers, **shadow);
        }
    out.cmds.clear();
    out.cmds.reserve(total);

    auto& order = layers.sort_scratch;
    layers.layers.for_each([&](std::int16_t, Layer& layer) {
        // Groups come out newest first, but entries inside a group keep their order: pushing a1,
        // a2 and then b1 gives b1, a1, a2.
        for (std::size_t g = layer.groups.group_count(); g-- > 0;)
            for (LayerEntry& entry : layer.groups.group(g)) move_entry(entry, out);

        // Sorted by key and, among equal keys, newest first: the key above the entry's distance from the end,
        // one word each, so that no two words are equal.
        order.clear();
        const auto count = static_cast<std::uint32_t>(layer.sorted.size());
        // For keys 2, 1, 1 the low halves are 2, 1, 0, so the entries come out as index 2, 1, 0.
        // Unequal words also make the result independent of `std::sort` not being stable.
        for (std::uint32_t i = 0; i < count; ++i)
            order.push_back(std::uint64_t{key_order(layer.sorted[i].key)} << 32 | (count - 1 - i));
        std::sort(order.begin(), order.end());
        // The cast keeps the low half, the distance from the end, which is turned back into an
        // index.
        for (const std::uint64_t word : order)
            move_entry(layer.sorted[count - 1 - static_cast<std::uint32_t>(word)].entry, out);

        for (std::size_t g = layer.post_groups.group_count(); g-- > 0;)
            for (LayerEntry& entry : layer.post_groups.group(g)) move_entry(entry, out);
        // Counts upwards, so the final group pushed last supplies the layer's last commands.
        for (std::size_t g = 0; g < layer.final_groups.group_count(); ++g)
            for (LayerEntry& entry : layer.final_groups.group(g)) move_entry(entry, out);
    });
    // The entries are moved from by now; clearing keeps the slots and their storage. Light and
    // shadow settings are not reset here but in `renew_layers`.
    layers.layers.clear();

    out.frame_rect = draw::FrameRect{0, 0, 512, 448};
    out.clear_colour = {};
    out.no_deflicker = false;
}

}  // namespace ostwend::desktop
