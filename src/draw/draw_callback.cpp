#include "draw/draw_callback.hpp"

#include <memory>
#include <utility>
#include <variant>

namespace ostwend::draw {

struct DrawCallback::Target {
    using Callable = std::variant<PrimFn, ModelFn, RebuildFn>;
    std::uint32_t count = 1;
    Callable fn;
};

template <typename Fn>
DrawCallback::Target* DrawCallback::make_target(Fn fn) {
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

DrawCallback::DrawCallback(const DrawCallback& other) noexcept : target_(other.target_) {
    if (target_) ++target_->count;
}

DrawCallback::DrawCallback(DrawCallback&& other) noexcept : target_(std::exchange(other.target_, nullptr)) {}

DrawCallback& DrawCallback::operator=(const DrawCallback& other) noexcept {
    if (other.target_) ++other.target_->count;
    release();
    target_ = other.target_;
    return *this;
}

DrawCallback& DrawCallback::operator=(DrawCallback&& other) noexcept {
    if (this != &other) {
        release();
        target_ = std::exchange(other.target_, nullptr);
    }
    return *this;
}

DrawCallback::~DrawCallback() { release(); }

void DrawCallback::release() noexcept {
    if (target_ && --target_->count == 0) std::unique_ptr<Target>{target_};
    target_ = nullptr;
}

void DrawCallback::operator()(float t, Prim& prim) const {
    if (!target_) return;
    if (const auto* fn = std::get_if<PrimFn>(&target_->fn); fn && *fn) (*fn)(t, prim);
}

void DrawCallback::operator()(float t, ModelDraw& model) const {
    if (!target_) return;
    if (const auto* fn = std::get_if<ModelFn>(&target_->fn); fn && *fn) (*fn)(t, model);
}

void DrawCallback::operator()(float t, std::vector<ShadowPolygon>& polygons) const {
    if (!target_) return;
    if (const auto* fn = std::get_if<RebuildFn>(&target_->fn); fn && *fn) (*fn)(t, polygons);
}

std::uint32_t DrawCallback::use_count() const { return target_ ? target_->count : 0; }

}  // namespace ostwend::draw
