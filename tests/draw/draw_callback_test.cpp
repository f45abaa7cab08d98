#include "draw/draw_callback.hpp"

#include "draw/draw_types.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace ostwend::draw {
namespace {

// A closure that moves the prim's first vertex by t times its step, notes where it lives, and holds a token
// whose count shows when it is destroyed.
struct PoolProbe {
    std::shared_ptr<int> token;
    float step = 1.0f;
    const void** home = nullptr;
    std::array<unsigned char, 200> padding{};  // larger than a std::function keeps in place

    void operator()(float t, Prim& prim) const {
        if (home != nullptr) *home = this;
        prim.vertices[0].x += t * step;
    }
};

Prim pool_test_prim() {
    Prim prim;
    prim.vertices.push_back({});
    return prim;
}

TEST(CallbackPool, PooledCallbacksRunAndShareTheirClosureUntilTheLastCopyGoes) {
    auto token = std::make_shared<int>(0);
    std::optional<DrawCallback> copy;
    {
        CallbackPool pool;
        const DrawCallback made = DrawCallback::for_prim(pool, PoolProbe{.token = token, .step = 4.0f});
        copy = made;
        EXPECT_EQ(made.use_count(), 2u);
        EXPECT_EQ(*copy, made);
        EXPECT_EQ(token.use_count(), 2) << "one closure for both copies";
    }
    // The pool and the first copy are gone: the closure lives on in the other copy.
    Prim prim = pool_test_prim();
    (*copy)(0.5f, prim);
    EXPECT_EQ(prim.vertices[0].x, 2.0f);
    ModelDraw model;
    (*copy)(0.5f, model);  // a call of the wrong kind does nothing
    copy.reset();
    EXPECT_EQ(token.use_count(), 1) << "the closure is destroyed with the last copy";
}

TEST(CallbackPool, AReleasedBlockServesTheNextCallback) {
    CallbackPool pool;
    const void* first = nullptr;
    const void* second = nullptr;
    Prim prim = pool_test_prim();
    {
        const DrawCallback a = DrawCallback::for_prim(pool, PoolProbe{.home = &first});
        a(1.0f, prim);
    }
    {
        const DrawCallback b = DrawCallback::for_prim(pool, PoolProbe{.home = &second});
        b(1.0f, prim);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    // A copy of the pool hands out the blocks of the same store.
    CallbackPool shared = pool;
    {
        const DrawCallback c = DrawCallback::for_prim(shared, PoolProbe{.home = &second});
        c(1.0f, prim);
    }
    EXPECT_EQ(second, first);
    // Two live at once take two blocks.
    const DrawCallback c = DrawCallback::for_prim(pool, PoolProbe{.home = &first});
    const DrawCallback d = DrawCallback::for_prim(shared, PoolProbe{.home = &second});
    c(1.0f, prim);
    d(1.0f, prim);
    EXPECT_NE(first, second);
    EXPECT_EQ(prim.vertices[0].x, 5.0f);
}

}  // namespace
}  // namespace ostwend::draw
