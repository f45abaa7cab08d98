#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace ostwend::draw {

struct Prim;
struct ModelDraw;
struct ShadowPolygon;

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
    template <typename Fn>
    static Target* make_target(Fn fn);
    explicit DrawCallback(Target* target) noexcept : target_(target) {}
    void release() noexcept;

    Target* target_ = nullptr;  // owned jointly with every copy
};

}  // namespace ostwend::draw
