/*
 * Joins a clip's object references with the scene metadata into one entry per instance, then
 * derives a parent-first order, track pairs and opacity chains from those entries. Every index
 * produced here is a position in clip.objects. The cycle check must come before the opacity
 * chains, because the chain walk follows parents with no bound of its own.
 */
#include "data/scene/animation_instances.hpp"

namespace ostwend::data {

std::expected<InstanceSet, AssetError> build_instance_set(const AnimationClip& clip, const SceneMetadata& metadata) {
    InstanceSet set;
    const std::size_t n = clip.objects.size();
    // The first index of an identity is kept, so a repeat leaves the map smaller than the clip:
    // identities 5, 9, 5 give two entries for three objects, which is an error.
    for (std::size_t i = 0; i < n; ++i) set.identities.try_emplace(clip.objects[i].object, static_cast<std::uint32_t>(i));
    if (set.identities.size() < n)
        return std::unexpected(AssetError::format("Lathrim animation contains repeated instance identities"));

    set.entries.reserve(n);
    for (const ClipObject& ref : clip.objects) {
        InstanceEntry entry;
        entry.identity = ref.object;
        entry.object = ref.target;
        std::optional<std::uint32_t> parent_identity;
        // An external first takes precedence over the ordinary parent. If it names an object
        // outside this clip the entry becomes a root; the ordinary parent is not tried instead.
        if (auto first = metadata.external_firsts.find(ref.object); first != metadata.external_firsts.end())
            parent_identity = first->second;
        else if (auto parent = metadata.parents.find(ref.object); parent != metadata.parents.end())
            parent_identity = parent->second;
        if (parent_identity)
            if (auto index = set.identities.find(*parent_identity); index != set.identities.end()) entry.parent = index->second;
        if (auto model = metadata.models.find(ref.target); model != metadata.models.end()) entry.drawable = model->second;
        if (auto kind = metadata.object_kinds.find(ref.target); kind != metadata.object_kinds.end()) {
            entry.has_transform = true;
            entry.is_model = kind->second == WBX_KIND_OBJECT || kind->second == WBX_KIND_0E00;
        }
        if (auto flags = metadata.bindings.find(ref.target); flags != metadata.bindings.end())
            entry.inherits_opacity = (flags->second & 1u) != 0;
        set.entries.push_back(entry);
    }

    enum class Mark : std::uint8_t { Unvisited, InProgress, Done };
    std::vector<Mark> marks(n, Mark::Unvisited);
    std::vector<std::uint32_t> path;
    set.order.reserve(n);
    for (std::uint32_t start = 0; start < n; ++start) {
        path.clear();
        std::optional<std::uint32_t> at = start;
        // Climbs until a finished entry or a root, then appends the path reversed. With 0 under 2
        // and 2 under 1, the path 0, 2, 1 yields the order 1, 2, 0. Finished walks leave only Done
        // marks, so an InProgress mark means this walk has met itself.
        while (at && marks[*at] != Mark::Done) {
            if (marks[*at] == Mark::InProgress)
                return std::unexpected(AssetError::format("Lathrim animation contains cyclic coordinate parents"));
            marks[*at] = Mark::InProgress;
            path.push_back(*at);
            at = set.entries[*at].parent;
        }
        for (auto p = path.rbegin(); p != path.rend(); ++p) {
            marks[*p] = Mark::Done;
            set.order.push_back(*p);
        }
    }

    std::unordered_map<std::uint32_t, std::uint32_t> track_of_identity;
    for (std::size_t t = 0; t < clip.tracks.size(); ++t)
        track_of_identity.insert_or_assign(clip.tracks[t].object, static_cast<std::uint32_t>(t));
    for (std::size_t i = n; i-- > 0;)
        if (auto track = track_of_identity.find(set.entries[i].identity); track != track_of_identity.end())
            set.tracks.emplace_back(static_cast<std::uint32_t>(i), track->second);

    for (std::uint32_t i = 0; i < n; ++i) {
        if (!set.entries[i].inherits_opacity) continue;
        std::vector<std::uint32_t> chain{i};
        // The chain starts with the entry itself and includes the ancestor that ends it, either
        // one that does not inherit or a root.
        while (set.entries[chain.back()].inherits_opacity && set.entries[chain.back()].parent)
            chain.push_back(*set.entries[chain.back()].parent);
        set.opacity_chains.emplace(i, std::move(chain));
    }
    return set;
}

}  // namespace ostwend::data
