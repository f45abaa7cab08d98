#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostwend::draw {

struct Prim;
struct ModelDraw;
struct ShadowPolygon;

/// Blocks for callback closures, each taken back when the last copy of its callback is released, so that a step
/// that makes as many callbacks as the one before allocates none. Copies share one pool; the pool lives until
/// every copy and every callback it made has let go. Main thread only, like the callbacks.
class CallbackPool {
public:
    CallbackPool() noexcept = default;
    CallbackPool(const CallbackPool& other) noexcept;
    CallbackPool(CallbackPool&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    CallbackPool& operator=(const CallbackPool& other) noexcept;
    CallbackPool& operator=(CallbackPool&& other) noexcept;
    ~CallbackPool();

    struct State;

private:
    friend class DrawCallback;
    State* state_ = nullptr;  // made at the first callback
};

/// An interpolation callback of a draw list: rewrites a primitive, a model command or a shadow polygon list
/// for a blend factor between two game steps. Copies share one closure; the count is not atomic, so a
/// callback (and any draw list holding one) stays on the main thread.
class DrawCallback {
public:
    using PrimFn = std::function<void(float, Prim&)>;
    using ModelFn = std::function<void(float, ModelDraw&)>;
    using RebuildFn = std::function<void(float, std::vector<ShadowPolygon>&)>;

    /// A callback that rewrites one `Cmd::Prim`.
    static DrawCallback for_prim(PrimFn fn);
    /// A callback that rewrites one model command.
    static DrawCallback for_model(ModelFn fn);
    /// A shadow rebuild job: fills an empty polygon list for the factor.
    static DrawCallback for_rebuild(RebuildFn fn);
    /// A callback that rewrites one `Cmd::Prim`, its closure held in a block of `pool`.
    template <typename Fn>
    static DrawCallback for_prim(CallbackPool& pool, Fn fn) {
        return pooled_for<Fn, Prim>(pool, std::move(fn));
    }
    /// The same for a model command and for a shadow rebuild job.
    template <typename Fn>
    static DrawCallback for_model(CallbackPool& pool, Fn fn) {
        return pooled_for<Fn, ModelDraw>(pool, std::move(fn));
    }
    template <typename Fn>
    static DrawCallback for_rebuild(CallbackPool& pool, Fn fn) {
        return pooled_for<Fn, std::vector<ShadowPolygon>>(pool, std::move(fn));
    }

    DrawCallback(const DrawCallback& other) noexcept;
    DrawCallback(DrawCallback&& other) noexcept;
    DrawCallback& operator=(const DrawCallback& other) noexcept;
    DrawCallback& operator=(DrawCallback&& other) noexcept;
    ~DrawCallback();

    // A call of the wrong kind (a prim callback handed a model) does nothing.
    void operator()(float t, Prim& prim) const;
    void operator()(float t, ModelDraw& model) const;
    void operator()(float t, std::vector<ShadowPolygon>& polygons) const;

    /// How many holders share the closure (0 for a moved-from callback).
    std::uint32_t use_count() const;

    /// Callbacks are equal when they share one closure.
    friend bool operator==(const DrawCallback& a, const DrawCallback& b) { return a.target_ == b.target_; }

private:
    struct Target;
    template <typename Arg>
    using ClosureCall = void (*)(void*, float, Arg&);
    using ClosureDrop = void (*)(void*) noexcept;
    template <typename Fn>
    static Target* make_target(Fn fn);
    // A callback over a fresh closure block of `bytes`, whose address goes to `closure` for the caller to fill.
    static DrawCallback pooled(CallbackPool& pool, std::size_t bytes, void*& closure, ClosureCall<Prim> call,
                               ClosureDrop drop);
    static DrawCallback pooled(CallbackPool& pool, std::size_t bytes, void*& closure, ClosureCall<ModelDraw> call,
                               ClosureDrop drop);
    static DrawCallback pooled(CallbackPool& pool, std::size_t bytes, void*& closure,
                               ClosureCall<std::vector<ShadowPolygon>> call, ClosureDrop drop);
    template <typename Fn, typename Arg>
    static DrawCallback pooled_for(CallbackPool& pool, Fn fn) {
        static_assert(alignof(Fn) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<Fn>);
        void* closure = nullptr;
        DrawCallback made = pooled(pool, sizeof(Fn), closure, &call_closure<Fn, Arg>, &drop_closure<Fn>);
        ::new (closure) Fn(std::move(fn));
        return made;
    }
    template <typename Fn, typename Arg>
    static void call_closure(void* closure, float t, Arg& arg) {
        (*static_cast<Fn*>(closure))(t, arg);
    }
    template <typename Fn>
    static void drop_closure(void* closure) noexcept {
        static_cast<Fn*>(closure)->~Fn();
    }
    explicit DrawCallback(Target* target) noexcept : target_(target) {}
    void release() noexcept;

    Target* target_ = nullptr;  // owned jointly with every copy
};

}  // namespace ostwend::draw
