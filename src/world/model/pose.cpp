/*
 * Advances clip cursors and turns a clip's sampled tracks into world matrices, each the local
 * matrix times the parent's world, or times the root where the chain ends. Advancing sets the
 * sample frame that posing then reads. Whole clips are posed by position in the clip's object
 * list; the listed forms go by object id, trying a sorted list first and hash maps when it gives
 * up. Those two routes have to agree on duplicates, absent parents and missing locals, so a change
 * to one needs its match in the other. Scratch lists are per thread and reused from call to call.
 */
#include "world/model/pose.hpp"

#include <algorithm>
#include <memory_resource>
#include <unordered_set>

#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/posed_matrices.hpp"

namespace ostwend::world {
namespace {

// Past this depth an object is placed on the root: it ends any cycle in the hierarchy.
constexpr std::uint32_t POSE_MAX_PARENT_DEPTH = 63;

// An index equal to the clip count already fails, so a scene without clips fails for the default
// cursor too.
const data::AnimationClip& pose_clip(const data::SceneResource& scene, const ClipCursor& cursor) {
    if (cursor.clip >= scene.clips.size()) data::invariant_failure("clip cursor outside the scene's clips");
    return scene.clips[cursor.clip];
}

// The zero case keeps the unsigned subtraction from wrapping to 0xFFFFFFFF; a clip without frames
// then advances like one of a single frame.
std::uint32_t pose_last_frame(const data::AnimationClip& clip) {
    return clip.frame_count == 0 ? 0 : clip.frame_count - 1;
}

// The first relation is the instance records' first object, the second the object records' parent.
std::optional<std::uint32_t> pose_scene_parent(const data::SceneMetadata& metadata, std::uint32_t id) {
    // An id found in the first relation is answered from it even when the value is 0, which the
    // callers take as no parent; the second is then not asked.
    if (auto first = metadata.external_firsts.find(id); first != metadata.external_firsts.end()) return first->second;
    if (auto second = metadata.parents.find(id); second != metadata.parents.end()) return second->second;
    return std::nullopt;
}

// Both positions are in 24.8 units, old_frame included. reached is kept apart from the cursor
// because a looping clip may already have set the cursor back to 0 when the events are collected.
struct PoseAdvance {
    bool finished = false;
    std::uint32_t old_frame = 0;
    std::uint32_t reached = 0;
};

// Moves the cursor one step, cut off at the last frame. With 10 frames the last is 9, or 2304
// units: from 2200 with step 256 the target 2456 becomes 2304, and whole frame 8 becomes 9. A clip
// that does not loop reports finished and stays at 2304; a looping one samples at 2304, reports
// nothing and starts its next advance from 0.
PoseAdvance pose_advance(ClipCursor& cursor, const data::AnimationClip& clip) {
    const std::uint32_t last = pose_last_frame(clip);
    const std::uint32_t last_units = last * 256u;
    const std::uint32_t target = cursor.frame + cursor.step;
    const std::uint32_t reached = std::min(last_units, target);
    const std::uint32_t old_frame = cursor.frame / 256u;
    const std::uint32_t new_frame = reached / 256u;
    const bool loops = clip.ends_with_minus_two;
    // While the whole frame stays the same, only a target past the end counts as finished. A clip
    // resting on its last frame therefore reports it again at each further step above 0, and so
    // does a looping clip of one frame.
    const bool finished = old_frame == new_frame ? target > last_units : !loops && new_frame >= last;
    const PoseAdvance result{finished, cursor.frame, reached};
    // After a wrap the sample position still holds the last frame while frame is already 0, so the
    // loop's last pose is sampled; with step 256 the next advance then samples at 256.
    if (reached != cursor.frame) cursor.sample_frame = reached;
    cursor.frame = loops && new_frame >= last && old_frame != new_frame ? 0 : reached;
    return result;
}

// The per-call containers of the pose maps come from a pool of the thread, so that a warm frame allocates
// nothing; each map is still built fresh, so its iteration order is that of a new std::unordered_map.
std::pmr::memory_resource& pose_pool() {
    thread_local std::pmr::unsynchronized_pool_resource pool;
    return pool;
}

template <typename Key, typename Value>
using PosePoolMap = std::pmr::unordered_map<Key, Value>;

// The recursion of the transform map: ids in the map are results, the others are composed and inserted.
template <typename Map, typename Parents>
struct PoseMapComposer {
    const PosePoolMap<std::uint32_t, data::NativeMat4>& locals;
    const std::pmr::unordered_set<std::uint32_t>& listed;
    const data::SceneMetadata& metadata;
    const Parents* caller_parents;
    const Matrix4& root;
    Map& map;

    // With a caller's relation the instance records are not consulted; the object records fill in
    // only for ids the caller left out. A caller's 0 is returned as it is and makes the object a
    // top one.
    std::optional<std::uint32_t> parent_of(std::uint32_t id) const {
        if (caller_parents == nullptr) return pose_scene_parent(metadata, id);
        if (auto found = caller_parents->find(id); found != caller_parents->end()) return found->second;
        if (auto second = metadata.parents.find(id); second != metadata.parents.end()) return second->second;
        return std::nullopt;
    }

    // Climbs to the parent first and multiplies on the way back, using the map as its memory.
    // Matrices the caller put in the map beforehand are returned as they are, without a look at
    // their parents.
    Matrix4 compose(std::uint32_t id, std::uint32_t depth) {
        if (auto done = map.find(id); done != map.end()) return done->second;
        const auto local = locals.find(id);
        const Matrix4 local_matrix = local == locals.end() ? IDENTITY_MATRIX : host_matrix_of(local->second);
        Matrix4 base = root;
        // The parent must be among the listed ids: one that is merely in the prefilled map does
        // not count, and the child goes on the root. Depths run from 0 to 64, and the call at 64
        // takes the root whatever its parent.
        if (const auto parent = parent_of(id);
            parent && *parent != 0 && depth <= POSE_MAX_PARENT_DEPTH && *parent != id && listed.contains(*parent))
            base = compose(*parent, depth + 1);
        const Matrix4 world = host_mat4_mul(local_matrix, base);
        // In a cycle the deeper calls have stored this id already; the outermost call writes last,
        // and its matrix is the one kept.
        map.insert_or_assign(id, world);
        return world;
    }
};

// Scratch lists of the pose maps; nothing called while they are in use poses again.
struct PoseMapScratch {
    std::vector<std::pair<std::uint32_t, data::NativeMat4>> entries;
    std::vector<std::uint32_t> list;
};

PoseMapScratch& pose_map_scratch() {
    thread_local PoseMapScratch scratch;
    return scratch;
}

template <typename Map, typename Parents = ParentRelation>
void pose_compose_into(const ClipCursor& cursor, const data::SceneResource& scene, const Matrix4& root,
                       std::span<const std::uint32_t> ids, const Parents* parents, Map& map) {
    const data::AnimationClip& clip = pose_clip(scene, cursor);
    PoseMapScratch& scratch = pose_map_scratch();
    data::clip_pose_entries(clip, cursor.sample_frame, scratch.entries);
    PosePoolMap<std::uint32_t, data::NativeMat4> locals(&pose_pool());
    locals.reserve(data::clip_pose_map_reserve(clip));
    // The first entry of a target wins, the same choice flat_pose_compose makes.
    for (const auto& [target, local] : scratch.entries) locals.try_emplace(target, local);
    std::vector<std::uint32_t>& list = scratch.list;
    list.clear();
    list.reserve(locals.size() + ids.size());
    // The clip's targets go ahead of the asked ids, in the map's iteration order. This order
    // matters for cycles and chains past the depth limit, where a matrix depends on the id the
    // recursion started from.
    for (const auto& entry : locals) list.push_back(entry.first);
    list.insert(list.end(), ids.begin(), ids.end());
    const std::pmr::unordered_set<std::uint32_t> listed(list.begin(), list.end(), 0, {}, {}, &pose_pool());
    PoseMapComposer<Map, Parents> composer{locals, listed, scene.metadata, parents, root, map};
    for (const std::uint32_t id : list) composer.compose(id, 0);
}

// The listed forms without hash maps: the same recursion over a sorted list of the ids. Without a cycle and with
// every parent chain inside the depth limit, an id's matrix does not depend on the order the ids are composed in,
// so it is the map recursion's; anything else returns false for the maps to answer.
struct FlatPoseNode {
    std::uint32_t id = 0;
    std::uint32_t parent = 0;             // the node's position, or FLAT_POSE_NO_PARENT
    const data::ClipPoseEntrySource* local = nullptr;  // the entry of its local matrix; none: identity
    std::uint32_t height = 0;             // links to the end of its chain
    std::uint8_t state = 0;               // 0 open, 1 on the chain being composed, 2 done
};
constexpr std::uint32_t FLAT_POSE_NO_PARENT = 0xFFFFFFFFu;

// A node's world matrix, written before it is read: made without clearing it.
struct FlatPoseWorld {
    FlatPoseWorld() {}  // NOLINT: left unset on purpose
    Matrix4 m;
};

struct FlatPoseScratch {
    std::vector<data::ClipPoseEntrySource> entries;
    std::vector<FlatPoseNode> nodes;
    std::vector<FlatPoseWorld> worlds;  // by node position
    std::vector<std::pair<std::uint32_t, std::uint32_t>> relation;
    std::vector<std::uint32_t> chain;
};

FlatPoseScratch& flat_pose_scratch() {
    thread_local FlatPoseScratch scratch;
    return scratch;
}

// Needs nodes sorted by id without repeats. A missing id gives the same marker as having no
// parent, so a parent outside the list puts its child on the root without a further test.
std::uint32_t flat_pose_find(const std::vector<FlatPoseNode>& nodes, std::uint32_t id) {
    const auto at = std::lower_bound(nodes.begin(), nodes.end(), id,
                                     [](const FlatPoseNode& n, std::uint32_t v) { return n.id < v; });
    return at != nodes.end() && at->id == id ? static_cast<std::uint32_t>(at - nodes.begin()) : FLAT_POSE_NO_PARENT;
}

// Makes one node per distinct id, seeds the posed ones, turns parent ids into node positions and
// composes each chain from its top down. On false, out has not been touched, so the caller can
// start over with the maps.
bool flat_pose_compose(const ClipCursor& cursor, const data::SceneResource& scene, const Matrix4& root,
                       std::span<const PosedObject> posed, std::span<const std::uint32_t> ids,
                       const std::span<const std::pair<std::uint32_t, std::uint32_t>>* parents,
                       std::vector<Matrix4>& out) {
    const data::AnimationClip& clip = pose_clip(scene, cursor);
    FlatPoseScratch& scratch = flat_pose_scratch();
    // The entries' targets first; a local matrix is sampled only where a chain composes it.
    data::clip_pose_entry_sources(clip, cursor.sample_frame, scratch.entries);
    const auto& entries = scratch.entries;
    std::vector<FlatPoseNode>& nodes = scratch.nodes;
    nodes.clear();
    for (const auto& entry : entries) nodes.emplace_back().id = entry.target;
    for (const std::uint32_t id : ids) nodes.emplace_back().id = id;
    std::sort(nodes.begin(), nodes.end(), [](const FlatPoseNode& a, const FlatPoseNode& b) { return a.id < b.id; });
    nodes.erase(std::unique(nodes.begin(), nodes.end(),
                            [](const FlatPoseNode& a, const FlatPoseNode& b) { return a.id == b.id; }),
                nodes.end());
    std::vector<FlatPoseWorld>& worlds = scratch.worlds;
    // The list only grows and may hold matrices of earlier calls; a node's state tells whether its
    // matrix belongs to this one.
    if (worlds.size() < nodes.size()) worlds.resize(nodes.size());
    // The first entry of a target is its local matrix.
    for (const auto& entry : entries) {
        // Each target became a node above, so the search cannot miss. The pointer kept in the node
        // leads into the scratch entries and is good only until they are refilled.
        FlatPoseNode& node = nodes[flat_pose_find(nodes, entry.target)];
        if (node.local == nullptr) node.local = &entry;
    }
    // A posed object is a result as it stands; a later one of an id wins.
    for (const PosedObject& p : posed)
        if (const std::uint32_t at = flat_pose_find(nodes, p.object_id); at != FLAT_POSE_NO_PARENT) {
            // State 2 keeps the node from being composed, and its height stays 0, so chains count
            // their links only up to a posed object. Posed ids without a node are dropped, just as
            // the map recursion ignores parents that are not listed.
            worlds[at].m = p.world;
            nodes[at].state = 2;
        }
    auto& relation = scratch.relation;
    if (parents != nullptr) {
        // (child, position): sorted, the first pair of a child comes first.
        relation.clear();
        // Pairs (7, 3) and (7, 5) become (7, 0) and (7, 1); the search below lands on position 0,
        // so 7 gets parent 3. The map route keeps the first pair too.
        for (std::uint32_t i = 0; i < parents->size(); ++i) relation.emplace_back((*parents)[i].first, i);
        std::sort(relation.begin(), relation.end());
    }
    for (FlatPoseNode& node : nodes) {
        std::optional<std::uint32_t> parent;
        if (parents == nullptr) {
            parent = pose_scene_parent(scene.metadata, node.id);
        } else {
            const auto first = std::lower_bound(relation.begin(), relation.end(), node.id,
                                                [](const auto& pair, std::uint32_t v) { return pair.first < v; });
            if (first != relation.end() && first->first == node.id) {
                parent = (*parents)[first->second].second;
            } else if (auto second = scene.metadata.parents.find(node.id); second != scene.metadata.parents.end()) {
                parent = second->second;
            }
        }
        // An id of 0, a link to itself and a parent without a node all end the chain on the root.
        node.parent = parent && *parent != 0 && *parent != node.id ? flat_pose_find(nodes, *parent)
                                                                    : FLAT_POSE_NO_PARENT;
    }
    std::vector<std::uint32_t>& chain = scratch.chain;
    for (std::uint32_t start = 0; start < nodes.size(); ++start) {
        chain.clear();
        std::uint32_t at = start;
        // Climbs from the start node, noting each open node, until it meets one that is not open
        // or has no parent. A start that is already done leaves the chain empty.
        while (nodes[at].state == 0) {
            nodes[at].state = 1;
            chain.push_back(at);
            if (nodes[at].parent == FLAT_POSE_NO_PARENT) break;
            at = nodes[at].parent;
        }
        // Earlier chains are wholly at state 2 by now, so a node at 1 was marked by this climb. If
        // it has a parent, the climb did not end there but came back to it.
        if (nodes[at].state == 1 && nodes[at].parent != FLAT_POSE_NO_PARENT) return false;  // a cycle
        // The chain was noted child first, so going backwards finds each parent's matrix and
        // height ready. For a child, its parent and its grandparent the heights come out as 2, 1
        // and 0.
        for (std::size_t k = chain.size(); k-- > 0;) {
            FlatPoseNode& node = nodes[chain[k]];
            const bool rooted = node.parent == FLAT_POSE_NO_PARENT;
            node.height = rooted ? 0 : nodes[node.parent].height + 1;
            // A chain of 64 links is left to the maps. Nodes done by an earlier climb keep their
            // height, so a shared upper part counts in full.
            if (node.height > POSE_MAX_PARENT_DEPTH) return false;
            const Matrix4 local = node.local == nullptr
                                      ? IDENTITY_MATRIX
                                      : host_matrix_of(data::clip_pose_entry_local(clip, cursor.sample_frame, *node.local));
            worlds[chain[k]].m = host_mat4_mul(local, rooted ? root : worlds[node.parent].m);
            node.state = 2;
        }
    }
    out.clear();
    out.reserve(ids.size());
    // Each id has a node and each node is done by now, so out matches ids in length and order,
    // repeats included.
    for (const std::uint32_t id : ids) out.push_back(worlds[flat_pose_find(nodes, id)].m);
    return true;
}

ObjectTransformMap pose_compose_map(const ClipCursor& cursor, const data::SceneResource& scene, const Matrix4& root,
                                    std::span<const std::uint32_t> ids, const ParentRelation* parents,
                                    ObjectTransformMap map) {
    pose_compose_into(cursor, scene, root, ids, parents, map);
    return map;
}

// The per-call lists of evaluate_clip_pose_into.
struct PoseEvaluateSlot {
    // world holds a result only once done is set.
    Matrix4 local;
    Matrix4 world;
    bool done = false;
};
struct PoseEvaluateScratch {
    std::vector<std::optional<data::PoseSample>> samples;
    std::vector<std::optional<std::uint32_t>> derived;
    std::vector<PoseEvaluateSlot> slots;
};

PoseEvaluateScratch& pose_evaluate_scratch() {
    thread_local PoseEvaluateScratch scratch;
    return scratch;
}

}  // namespace

// Each rotation row is multiplied by the scale of its own axis, so with row vectors the scaling
// acts before the rotation: scale (2, 1, 1) with no rotation gives a first row of (2, 0, 0, 0).
// The position fills row 3. No sample means the identity, which leaves the object on its parent.
Matrix4 pose_local_matrix(const std::optional<data::PoseSample>& sample) {
    if (!sample) return IDENTITY_MATRIX;
    Matrix4 m{};
    for (std::size_t r = 0; r < 3; ++r) {
        const float s = data::host_single(sample->scale[r]);
        for (std::size_t c = 0; c < 3; ++c) m[r * 4 + c] = data::host_single(sample->rotation[r * 3 + c]) * s;
        m[r * 4 + 3] = 0.0f;
    }
    for (std::size_t c = 0; c < 3; ++c) m[12 + c] = data::host_single(sample->position[c]);
    m[15] = 1.0f;
    return m;
}

// An unknown name gives no cursor. A found clip starts at frame 0 and moves one whole frame per
// advance.
std::optional<ClipCursor> find_animation_index(const data::SceneResource& scene, std::string_view name) {
    const auto index = data::scene_animation_index(scene, name);
    if (!index) return std::nullopt;
    return ClipCursor{.clip = *index, .frame = 0, .sample_frame = 0, .step = 256};
}

bool advance_clip_cursor(ClipCursor& cursor, const data::SceneResource& scene) {
    return pose_advance(cursor, pose_clip(scene, cursor)).finished;
}

// Takes the clip from the caller, so cursor.clip is neither read nor checked here.
bool advance_clip_cursor_in(ClipCursor& cursor, const data::AnimationClip& clip) {
    return pose_advance(cursor, clip).finished;
}

AdvanceEvents advance_clip_cursor_events(ClipCursor& cursor, const data::SceneResource& scene) {
    const data::AnimationClip& clip = pose_clip(scene, cursor);
    const PoseAdvance step = pose_advance(cursor, clip);
    // Both bounds are whole frames plus one: a step from 0 to 256 units passes 1 and 2, and one
    // that stays within a frame passes equal bounds. The end comes from the reached position, not
    // from the cursor, which may have wrapped to 0.
    return {step.finished, data::collect_clip_events(clip.events, step.old_frame / 256u + 1, step.reached / 256u + 1)};
}

std::vector<PosedObject> evaluate_clip_pose(const ClipCursor& cursor, const data::SceneResource& scene,
                                            const Matrix4& root) {
    std::vector<PosedObject> posed;
    evaluate_clip_pose_into(cursor, scene, root, posed);
    return posed;
}

// Samples all objects at once, then composes them by position. The ids serve to find parents when
// the clip does not supply them, so two entries of one object each keep their own matrix.
void evaluate_clip_pose_into(const ClipCursor& cursor, const data::SceneResource& scene, const Matrix4& root,
                             std::vector<PosedObject>& posed) {
    const data::AnimationClip& clip = pose_clip(scene, cursor);
    PoseEvaluateScratch& scratch = pose_evaluate_scratch();
    const auto& samples = scratch.samples;
    data::sample_clip_poses_into(clip, cursor.sample_frame, scratch.samples);
    const std::size_t n = clip.objects.size();

    const std::vector<std::optional<std::uint32_t>>* parents = &clip.object_sources;
    // The clip's own parent positions count only when there is one for each object; otherwise all
    // of them are derived from the scene's relations.
    if (clip.object_sources.size() != n) {
        // The parent's position is the last entry of the parent's object.
        std::vector<std::optional<std::uint32_t>>& derived = scratch.derived;
        derived.assign(n, std::nullopt);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t id = clip.objects[i].object;
            const std::uint32_t parent = pose_scene_parent(scene.metadata, id).value_or(0);
            if (parent == 0 || parent == id) continue;
            // Searching from the back makes the last entry win. With objects 5, 8, 5, a child of 5
            // is bound to position 2.
            for (std::size_t j = n; j-- > 0;)
                if (clip.objects[j].object == parent) {
                    derived[i] = static_cast<std::uint32_t>(j);
                    break;
                }
        }
        parents = &derived;
    }

    // Limits the work to positions that have both a sample slot and an object; a parent at or past
    // this count is treated as missing.
    const std::size_t count = std::min(samples.size(), n);
    std::vector<PoseEvaluateSlot>& slots = scratch.slots;
    slots.assign(count, PoseEvaluateSlot{});
    for (std::size_t i = 0; i < count; ++i) slots[i].local = pose_local_matrix(samples[i]);
    // Memoised recursion like the map composer's, with the same depth limit to end cycles. It may
    // return a reference because the slots are not resized while it runs, and base takes a copy
    // before the multiplication.
    const auto world_of = [&](auto&& self, std::size_t i, std::uint32_t depth) -> const Matrix4& {
        PoseEvaluateSlot& slot = slots[i];
        if (slot.done) return slot.world;
        Matrix4 base = root;
        if (const auto& parent = (*parents)[i]; depth <= POSE_MAX_PARENT_DEPTH && parent && *parent < count)
            base = self(self, *parent, depth + 1);
        slot.world = host_mat4_mul(slot.local, base);
        slot.done = true;
        return slot.world;
    };

    posed.clear();
    posed.reserve(count);
    // The track is looked up by the object id, but the pose is reported under the target id, which
    // later lookups by id use. An object without a sample gets scalar 1.
    for (std::size_t i = 0; i < count; ++i)
        posed.push_back({.world = world_of(world_of, i, 0),
                         .track_object_id = clip.objects[i].object,
                         .object_id = clip.objects[i].target,
                         .scalar = samples[i] ? data::host_single(samples[i]->scalar) : 1.0f});
}

void pose_listed_objects(const ClipCursor& cursor, const data::SceneResource& scene, const Matrix4& root,
                         std::span<const PosedObject> posed, std::span<const std::uint32_t> ids,
                         std::vector<Matrix4>& out) {
    // The sorted list answers the ordinary case. For the rest the posed matrices seed a map, where
    // a later one of an id wins as in the flat form, and the recursion fills in what is missing.
    if (flat_pose_compose(cursor, scene, root, posed, ids, nullptr, out)) return;
    PosePoolMap<std::uint32_t, Matrix4> map(&pose_pool());
    map.reserve(posed.size());
    for (const PosedObject& p : posed) map.insert_or_assign(p.object_id, p.world);
    pose_compose_into(cursor, scene, root, ids, static_cast<const ParentRelation*>(nullptr), map);
    posed_matrices_into(ids, map, IDENTITY_MATRIX, out);
}

void compose_listed_objects_with_parents(const ClipCursor& cursor, const data::SceneResource& scene,
                                         const Matrix4& root, std::span<const PosedObject> posed,
                                         std::span<const std::uint32_t> ids,
                                         std::span<const std::pair<std::uint32_t, std::uint32_t>> parents,
                                         const Matrix4& fallback, std::vector<Matrix4>& out) {
    // Same two routes with the caller's parents. The fallback matrix plays no part when the flat
    // form succeeds, since each id then has a composed matrix.
    if (flat_pose_compose(cursor, scene, root, posed, ids, &parents, out)) return;
    PosePoolMap<std::uint32_t, std::uint32_t> relation(&pose_pool());
    relation.reserve(parents.size());
    // Keeps the first pair of a child, in line with the sorted relation of the flat form.
    for (const auto& [child, parent] : parents) relation.try_emplace(child, parent);
    PosePoolMap<std::uint32_t, Matrix4> map(&pose_pool());
    map.reserve(posed.size());
    for (const PosedObject& p : posed) map.insert_or_assign(p.object_id, p.world);
    pose_compose_into(cursor, scene, root, ids, &relation, map);
    posed_matrices_into(ids, map, fallback, out);
}

// Whatever the given map already holds stands as a result and is not composed again. The returned
// map also gains the clip's own targets, not just the asked ids.
ObjectTransformMap pose_objects_into_map(const ClipCursor& cursor, const data::SceneResource& scene,
                                         const Matrix4& root, std::span<const std::uint32_t> ids,
                                         ObjectTransformMap map) {
    return pose_compose_map(cursor, scene, root, ids, nullptr, std::move(map));
}

// As above, but the caller's relation is asked first and the instance records are left out.
ObjectTransformMap compose_object_world_with_parents(const ClipCursor& cursor, const data::SceneResource& scene,
                                                     const Matrix4& root, std::span<const std::uint32_t> ids,
                                                     const ParentRelation& parents, ObjectTransformMap map) {
    return pose_compose_map(cursor, scene, root, ids, &parents, std::move(map));
}

ObjectTransformMap index_pose_objects(std::vector<PosedObject>&& posed) { return index_pose_object_slice(posed); }

// When an id occurs more than once, its last matrix is kept.
ObjectTransformMap index_pose_object_slice(std::span<const PosedObject> posed) {
    ObjectTransformMap map;
    map.reserve(posed.size());
    for (const PosedObject& p : posed) map.insert_or_assign(p.object_id, p.world);
    return map;
}

// Holds positions rather than matrices, so the map goes stale once the list is reordered or
// shortened. The last position of an id wins.
std::unordered_map<std::uint32_t, std::size_t> index_pose_object_positions(std::span<const PosedObject> posed) {
    std::unordered_map<std::uint32_t, std::size_t> map;
    map.reserve(posed.size());
    for (std::size_t i = 0; i < posed.size(); ++i) map.insert_or_assign(posed[i].object_id, i);
    return map;
}

UvOffsetMap evaluate_uv_animations(std::span<const data::UvScroll> tracks, const data::SceneResource& scene,
                                   const ClipCursor& cursor) {
    UvOffsetMap map;
    for (const data::UvScroll& track : tracks) {
        data::UvBase base;
        // A track whose object has no stored base scrolls from a default one.
        if (auto found = scene.uv_bases.find(track.object); found != scene.uv_bases.end()) base = found->second;
        const std::uint32_t packed = data::sample_uv_scroll(track, cursor.sample_frame, base.u, base.v);
        // V sits in the upper half of the packed word and U in the lower. From 0x01230456 the
        // first term gives 0x1200 and the second 0x45, so 0x1245 is stored; the lowest four bits
        // of both are lost.
        map.insert_or_assign(track.object,
                             static_cast<std::uint16_t>(((packed >> 12) & 0xFF00u) | ((packed >> 4) & 0xFFu)));
    }
    return map;
}

UvOffsetMap evaluate_clip_uv_animations(const ClipCursor& cursor, const data::SceneResource& scene) {
    return evaluate_uv_animations(pose_clip(scene, cursor).uv_scrolls, scene, cursor);
}

// Gives all listed materials the same V target, each as a move from its own base, with U left at
// 0. For v 0x135 and base 0x010 the difference 0x125 times 16 is 0x1250, and the mask leaves
// 0x1200.
UvOffsetMap uniform_uv_scroll_map(const std::unordered_map<std::uint32_t, data::UvBase>& bases, std::uint16_t v) {
    UvOffsetMap map;
    map.reserve(bases.size());
    for (const auto& [id, base] : bases)
        map.insert_or_assign(id, static_cast<std::uint16_t>(static_cast<std::uint16_t>((v - base.v) * 16) & 0xFF00u));
    return map;
}

}  // namespace ostwend::world
