/*
 * Holds reference-counted callbacks whose target sits either in an ordinary heap allocation or in
 * a block recycled by a CallbackPool. A pooled block carries the target and the closure behind it;
 * releasing the last copy destroys both and returns the block to the free list of its size class.
 * The pool's state counts the pools that share it and the blocks in use, and is freed when both
 * reach zero, so callbacks may outlive their pool. The counts are plain integers and need a single
 * thread.
 */
#include "draw/draw_callback.hpp"

#include <array>
#include <memory>
#include <utility>
#include <variant>

namespace ostwend::draw {
namespace {

// Closure blocks come in classes of 64 bytes; blocks of up to 2 KiB are kept for reuse, larger ones freed.
constexpr std::size_t POOL_GRAIN = 64;
// A class number is the block size in grains, so the lists cover classes 0 to 31 and the largest
// block kept is 31 × 64 = 1984 bytes.
constexpr std::size_t POOL_CLASSES = 32;

}  // namespace

// Each free list is threaded through the unused blocks themselves, so keeping a block needs no
// further memory.
struct CallbackPool::State {
    struct FreeBlock {
        FreeBlock* next = nullptr;
    };
    std::array<FreeBlock*, POOL_CLASSES> free{};
    std::size_t holders = 1;      // pools sharing this state
    std::size_t outstanding = 0;  // blocks held by callbacks

    // Hands out raw storage, the most recently returned block of the class first, or a new one of
    // size_class × 64 bytes when the list is empty or the class is not kept.
    void* take(std::size_t size_class) {
        void* block = nullptr;
        if (size_class < POOL_CLASSES && free[size_class] != nullptr) {
            FreeBlock* head = free[size_class];
            free[size_class] = head->next;
            head->~FreeBlock();
            block = head;
        } else {
            block = ::operator new(size_class * POOL_GRAIN);
        }
        ++outstanding;  // counted once the block is had, so a failed allocation leaves the count true
        return block;
    }

    // Expects a block whose objects are already destroyed, because the list link is written over
    // its first bytes. It never frees the state; the caller runs settle afterwards.
    void give(void* block, std::size_t size_class) noexcept {
        --outstanding;
        if (size_class < POOL_CLASSES)
            free[size_class] = ::new (block) FreeBlock{free[size_class]};
        else
            ::operator delete(block);
    }

    // Frees the state once nothing holds it.
    static void settle(State* state) noexcept {
        // Both counts must be zero: a live pool may still take blocks, and a live callback still
        // has to give its block back here.
        if (state == nullptr || state->holders != 0 || state->outstanding != 0) return;
        for (FreeBlock* head : state->free)
            while (head != nullptr) {
                // The link lies inside the block, so it is read before the block is deleted.
                FreeBlock* next = head->next;
                ::operator delete(head);
                head = next;
            }
        delete state;
    }
};

// Copying a pool that has made no callback yet shares nothing: both state pointers are null, and
// each pool makes its own state later.
CallbackPool::CallbackPool(const CallbackPool& other) noexcept : state_(other.state_) {
    if (state_ != nullptr) ++state_->holders;
}

CallbackPool& CallbackPool::operator=(const CallbackPool& other) noexcept {
    // Counted up before the old state is let go, so assigning a pool to itself goes from 1 holder
    // to 2 and back to 1 instead of touching 0.
    if (other.state_ != nullptr) ++other.state_->holders;
    State* old = std::exchange(state_, other.state_);
    if (old != nullptr) {
        --old->holders;
        State::settle(old);
    }
    return *this;
}

CallbackPool& CallbackPool::operator=(CallbackPool&& other) noexcept {
    if (this == &other) return *this;
    State* old = std::exchange(state_, std::exchange(other.state_, nullptr));
    if (old != nullptr) {
        --old->holders;
        State::settle(old);
    }
    return *this;
}

CallbackPool::~CallbackPool() {
    if (state_ == nullptr) return;
    --state_->holders;
    // The state stays behind if callbacks are still out; the last of them frees it in release().
    State::settle(state_);
}

// The shared part of all copies of a callback. The alternative held in fn fixes which kind of
// argument it accepts, and a null pool marks a target made by make_target.
struct DrawCallback::Target {
    template <typename Arg>
    struct PooledClosure {
        void* closure = nullptr;
        ClosureCall<Arg> call = nullptr;
    };
    using Callable = std::variant<PrimFn, ModelFn, RebuildFn, PooledClosure<Prim>, PooledClosure<ModelDraw>,
                                  PooledClosure<std::vector<ShadowPolygon>>>;
    std::uint32_t count = 1;
    Callable fn;
    CallbackPool::State* pool = nullptr;  // where a pooled target's block goes back to
    ClosureDrop drop = nullptr;
    std::size_t size_class = 0;
};

template <typename Fn>
DrawCallback::Target* DrawCallback::make_target(Fn fn) {
    // The count starts at 1 for the callback about to own it; pool stays null, so release()
    // deletes the target normally.
    return std::make_unique<Target>(Target{1, Target::Callable{std::in_place_type<Fn>, std::move(fn)}}).release();
}

DrawCallback DrawCallback::for_prim(PrimFn fn) {
    return DrawCallback{make_target(std::move(fn))};
}

DrawCallback DrawCallback::for_model(ModelFn fn) {
    return DrawCallback{make_target(std::move(fn))};
}

DrawCallback DrawCallback::for_rebuild(RebuildFn fn) {
    return DrawCallback{make_target(std::move(fn))};
}

namespace {

// A pooled block: the target, then the closure at the next max-aligned offset.
template <typename Target, typename Arg>
Target* pooled_target(CallbackPool::State*& state, std::size_t bytes, void*& closure, void (*call)(void*, float, Arg&),
                      void (*drop)(void*) noexcept, std::size_t grain) {
    constexpr std::size_t align = alignof(std::max_align_t);
    // Rounds the target's size up to the alignment: a 72-byte target with 16-byte alignment puts
    // the closure at (72 + 15) / 16 × 16 = 80.
    constexpr std::size_t POOL_CLOSURE_OFFSET = (sizeof(Target) + align - 1) / align * align;
    // The state is a reference to the pool's own pointer, so the first callback gives the pool its
    // state.
    if (state == nullptr) state = new CallbackPool::State{};
    // Rounds up to whole grains: offset 80 plus a 40-byte closure is 120 bytes, (120 + 63) / 64 =
    // class 2, a 128-byte block.
    const std::size_t size_class = (POOL_CLOSURE_OFFSET + bytes + grain - 1) / grain;
    auto* block = static_cast<unsigned char*>(state->take(size_class));
    // Still raw memory on return: pooled_for builds the closure there. Its move must not throw, or
    // the callback would later drop a closure that was never built.
    closure = block + POOL_CLOSURE_OFFSET;
    return ::new (block) Target{.count = 1,
                                .fn = typename Target::Callable{std::in_place_type<typename Target::template PooledClosure<Arg>>, closure, call},
                                .pool = state,
                                .drop = drop,
                                .size_class = size_class};
}

}  // namespace

DrawCallback DrawCallback::pooled(CallbackPool& pool, std::size_t bytes, void*& closure, ClosureCall<Prim> call,
                                  ClosureDrop drop) {
    return DrawCallback{pooled_target<Target>(pool.state_, bytes, closure, call, drop, POOL_GRAIN)};
}

DrawCallback DrawCallback::pooled(CallbackPool& pool, std::size_t bytes, void*& closure, ClosureCall<ModelDraw> call,
                                  ClosureDrop drop) {
    return DrawCallback{pooled_target<Target>(pool.state_, bytes, closure, call, drop, POOL_GRAIN)};
}

DrawCallback DrawCallback::pooled(CallbackPool& pool, std::size_t bytes, void*& closure,
                                  ClosureCall<std::vector<ShadowPolygon>> call, ClosureDrop drop) {
    return DrawCallback{pooled_target<Target>(pool.state_, bytes, closure, call, drop, POOL_GRAIN)};
}

DrawCallback::DrawCallback(const DrawCallback& other) noexcept : target_(other.target_) {
    if (target_) ++target_->count;
}

DrawCallback::DrawCallback(DrawCallback&& other) noexcept : target_(std::exchange(other.target_, nullptr)) {}

DrawCallback& DrawCallback::operator=(const DrawCallback& other) noexcept {
    // Counted before release(), so self-assignment cannot destroy the target it is about to keep.
    if (other.target_) ++other.target_->count;
    release();
    target_ = other.target_;
    return *this;
}

DrawCallback& DrawCallback::operator=(DrawCallback&& other) noexcept {
    // Without this test a self-move would release the target and leave the callback empty.
    if (this != &other) {
        release();
        target_ = std::exchange(other.target_, nullptr);
    }
    return *this;
}

DrawCallback::~DrawCallback() { release(); }

void DrawCallback::release() noexcept {
    Target* target = std::exchange(target_, nullptr);
    if (target == nullptr || --target->count != 0) return;
    CallbackPool::State* pool = target->pool;
    if (pool == nullptr) {
        std::unique_ptr<Target>{target};
        return;
    }
    // Copied out, like pool, because the target is destroyed before the block goes back.
    const std::size_t size_class = target->size_class;
    // The closure goes first, while the block still counts as outstanding. If it holds callbacks
    // from the same pool, their release cannot free the state under this one.
    target->drop(std::visit(
        [](const auto& fn) -> void* {
            // Only the pooled alternatives have a closure member; the other branch lets the
            // visitor compile for the std::function ones.
            if constexpr (requires { fn.closure; })
                return fn.closure;
            else
                return nullptr;
        },
        target->fn));
    target->~Target();
    pool->give(target, size_class);
    // The pools may all be gone by now, in which case this was the last block and the state is
    // freed here.
    CallbackPool::State::settle(pool);
}

void DrawCallback::operator()(float t, Prim& prim) const {
    if (!target_) return;
    if (const auto* pooled = std::get_if<Target::PooledClosure<Prim>>(&target_->fn)) {
        pooled->call(pooled->closure, t, prim);
        return;
    }
    // An empty std::function is skipped, since calling it would throw.
    if (const auto* fn = std::get_if<PrimFn>(&target_->fn); fn && *fn) (*fn)(t, prim);
}

void DrawCallback::operator()(float t, ModelDraw& model) const {
    if (!target_) return;
    if (const auto* pooled = std::get_if<Target::PooledClosure<ModelDraw>>(&target_->fn)) {
        pooled->call(pooled->closure, t, model);
        return;
    }
    if (const auto* fn = std::get_if<ModelFn>(&target_->fn); fn && *fn) (*fn)(t, model);
}

void DrawCallback::operator()(float t, std::vector<ShadowPolygon>& polygons) const {
    if (!target_) return;
    if (const auto* pooled = std::get_if<Target::PooledClosure<std::vector<ShadowPolygon>>>(&target_->fn)) {
        pooled->call(pooled->closure, t, polygons);
        return;
    }
    if (const auto* fn = std::get_if<RebuildFn>(&target_->fn); fn && *fn) (*fn)(t, polygons);
}

std::uint32_t DrawCallback::use_count() const { return target_ ? target_->count : 0; }

}  // namespace ostwend::draw
