#pragma once

// Deferred presentations: what a step leaves in its draw list so that blending the list poses animated models
// again at the render-time factor and rewrites their commands' matrices, lights and shadows.

#include <array>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "data/native/native_matrix.hpp"
#include "draw/draw_callback.hpp"
#include "world/model/model_types.hpp"

namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::world {

struct PoseResult {
    std::vector<PosedObject> posed;
    std::vector<Matrix4> object_matrices;
};

/// Poses one model at a cursor.
class PoseSource {
public:
    virtual ~PoseSource() = default;
    virtual PoseResult pose(const ClipCursor& cursor) = 0;
};

/// What poses one model at any time within the step it was made in.
struct PoseCell {
    std::shared_ptr<const data::SceneResource> scene;
    PoseSource* source = nullptr;              // owned_source, or the source living in the cell's own block
    std::unique_ptr<PoseSource> owned_source;
    ClipCursor cursor;  // the model's cursor at the time of the step
    std::optional<std::uint32_t> cached_position;
    PoseResult cached;
    bool posing = false;  // set while the source refills the cache
};

std::shared_ptr<PoseCell> make_pose_cell(std::shared_ptr<const data::SceneResource> scene, const ClipCursor& cursor,
                                         std::unique_ptr<PoseSource> source);

/// Storage of single objects of one type that the thread let go, taken again before the heap is asked, so that
/// a step making as many cells as the one before allocates none for them. A thread's list goes with the thread;
/// what is let go after that goes back to the heap.
template <typename T>
class PoseBlockList {
public:
    static T* take() {
        Blocks& list = blocks();
        if (list.head == nullptr) return std::allocator<T>{}.allocate(1);
        Free* free = list.head;
        list.head = free->next;
        --list.count;
        return reinterpret_cast<T*>(free);
    }
    static void give(T* p) noexcept {
        if (gone || blocks().count >= MAX_KEPT) {
            std::allocator<T>{}.deallocate(p, 1);
            return;
        }
        Blocks& list = blocks();
        list.head = ::new (static_cast<void*>(p)) Free{list.head};
        ++list.count;
    }

private:
    struct Free {
        Free* next;
    };
    static_assert(sizeof(T) >= sizeof(Free) && alignof(T) >= alignof(Free));
    static constexpr std::size_t MAX_KEPT = 4096;
    struct Blocks {
        Free* head = nullptr;
        std::size_t count = 0;
        ~Blocks() {
            gone = true;
            while (head != nullptr) {
                Free* next = head->next;
                std::allocator<T>{}.deallocate(reinterpret_cast<T*>(head), 1);
                head = next;
            }
        }
    };
    static Blocks& blocks() {
        thread_local Blocks list;
        return list;
    }
    static inline thread_local constinit bool gone = false;
};

/// The allocator of a cell's block: one object at a time through the thread's list of the type.
template <typename T>
struct PoseBlockAllocator {
    using value_type = T;
    PoseBlockAllocator() noexcept = default;
    template <typename U>
    PoseBlockAllocator(const PoseBlockAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return n == 1 ? PoseBlockList<T>::take() : std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1) PoseBlockList<T>::give(p);
        else std::allocator<T>{}.deallocate(p, n);
    }
    template <typename U>
    friend bool operator==(const PoseBlockAllocator&, const PoseBlockAllocator<U>&) noexcept {
        return true;
    }
};

/// The same with the source made from the arguments in the cell's own allocation.
template <typename Source, typename... Args>
std::shared_ptr<PoseCell> make_pose_cell_with(std::shared_ptr<const data::SceneResource> scene,
                                              const ClipCursor& cursor, Args&&... args) {
    struct Block {
        explicit Block(Args&&... a) : source(std::forward<Args>(a)...) {}
        PoseCell cell;
        Source source;
    };
    auto block = std::allocate_shared<Block>(PoseBlockAllocator<Block>{}, std::forward<Args>(args)...);
    block->cell.scene = std::move(scene);
    block->cell.source = &block->source;
    block->cell.cursor = cursor;
    return std::shared_ptr<PoseCell>(block, &block->cell);
}

/// The pose at step × t past the cell's frame (t held to [0, 1]), cached by position; t = 0 is the step's pose.
const PoseResult& pose_at_blend(PoseCell& cell, float t);

/// Rewrites a model command from its cell at the blend factor.
struct ModelDrawPresentation {
    Matrix4 view{};
    std::shared_ptr<const LightRig> rig;  // none: the command keeps its lights
    std::uint8_t fixed_directional = 0;
    std::shared_ptr<PoseCell> cell;
    std::uint32_t track = 0;  // the posed object whose clump the command draws

    void present(float t, draw::ModelDraw& draw) const;
};

/// Rewrites a shadow's placement from its cell at the blend factor.
struct ShadowPresentation {
    std::shared_ptr<PoseCell> cell;
    std::uint32_t track = 0;

    void present(float t, Matrix4& placement) const;
};

/// The presentation as the layers' model callback.
draw::DrawCallback model_draw_callback(ModelDrawPresentation presentation);
/// The same with its closure in a block of the pool.
draw::DrawCallback model_draw_callback(draw::CallbackPool& pool, ModelDrawPresentation presentation);

/// The shadow push of a posed object when the model has a cell: its shadow is rebuilt from the cell when the
/// list is blended.
void push_object_shadow_deferred(const std::shared_ptr<PoseCell>& cell, desktop::Layers& layers,
                                 const std::shared_ptr<const data::SceneResource>& scene, std::uint32_t object,
                                 std::uint32_t track, const Matrix4& world);

/// The point through the matrix in GS 12.4 screen coordinates (x, y, z after the division by w, and 16 w), in
/// native arithmetic.
std::array<std::int32_t, 4> project_point_gs(const data::NativeMat4& m, const data::NativeVec4& p);

}  // namespace ostwend::world
