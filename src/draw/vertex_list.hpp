#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace ostwend::draw {

/// A vertex of a primitive, in GS frame pixels (GS X maps to (X − 28672) / 16, Y to (Y − 29184) / 16).
struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    std::uint32_t z = 0;                    // GS depth, larger is nearer
    float u = 0.0f;                         // texels of the bound texture
    float v = 0.0f;
    std::array<std::uint8_t, 4> rgba{};     // R, G, B, A; A is GS alpha (128 opaque)
    friend bool operator==(const Vertex&, const Vertex&) = default;
};

/// The vertices of one primitive. Sprites, strips and quads have at most four, so those stay inside the
/// record and copying a draw list allocates nothing for them.
class VertexList {
public:
    static constexpr std::size_t INLINE_CAPACITY = 4;

    VertexList() noexcept {}
    VertexList(std::initializer_list<Vertex> vertices) {
        reserve(vertices.size());
        for (const Vertex& v : vertices) push_back(v);
    }
    VertexList(const VertexList& other) : size_(other.size_), spill_(other.spill_) { copy_inline(other); }
    VertexList(VertexList&& other) noexcept : size_(other.size_), spill_(std::move(other.spill_)) {
        copy_inline(other);
        other.size_ = 0;
    }
    VertexList& operator=(const VertexList& other) {
        if (this == &other) return *this;
        size_ = other.size_;
        spill_ = other.spill_;
        copy_inline(other);
        return *this;
    }
    VertexList& operator=(VertexList&& other) noexcept {
        if (this == &other) return *this;
        size_ = std::exchange(other.size_, 0);
        spill_ = std::move(other.spill_);
        copy_inline_from(other.inline_.v);
        return *this;
    }
    ~VertexList() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Vertex* data() { return size_ > INLINE_CAPACITY ? spill_.data() : inline_.v; }
    const Vertex* data() const { return size_ > INLINE_CAPACITY ? spill_.data() : inline_.v; }
    Vertex* begin() { return data(); }
    Vertex* end() { return data() + size_; }
    const Vertex* begin() const { return data(); }
    const Vertex* end() const { return data() + size_; }
    Vertex& operator[](std::size_t i) {
        assert(i < size_);
        return data()[i];
    }
    const Vertex& operator[](std::size_t i) const {
        assert(i < size_);
        return data()[i];
    }

    void clear() {
        size_ = 0;
        spill_.clear();
    }
    void reserve(std::size_t n) {
        if (n > INLINE_CAPACITY) spill_.reserve(n);
    }
    void push_back(const Vertex& v) {
        if (size_ < INLINE_CAPACITY) {
            std::construct_at(&inline_.v[size_++], v);
            return;
        }
        if (size_ == INLINE_CAPACITY) spill_.assign(inline_.v, inline_.v + INLINE_CAPACITY);
        spill_.push_back(v);
        ++size_;
    }

    /// The list becomes n vertices (at most INLINE_CAPACITY), vertex i as make(i) gives it, each made in place.
    template <typename Make>
    void assign_inline(std::size_t n, Make&& make) {
        assert(n <= INLINE_CAPACITY);
        clear();
        for (std::size_t i = 0; i < n; ++i) std::construct_at(&inline_.v[i], make(i));
        size_ = n;
    }

    friend bool operator==(const VertexList& a, const VertexList& b) {
        if (a.size_ != b.size_) return false;
        for (std::size_t i = 0; i < a.size_; ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }

private:
    // Vertices are trivially copyable: the inline slots are left unset until used, so a new list clears
    // nothing.
    union InlineSlots {
        InlineSlots() noexcept {}
        Vertex v[INLINE_CAPACITY];
    };

    void copy_inline(const VertexList& other) {
        if (size_ <= INLINE_CAPACITY) copy_inline_from(other.inline_.v);
    }
    // Every slot's bytes at once, set or not: a fixed copy is cheaper than a loop over the vertices.
    void copy_inline_from(const Vertex* from) {
        if (size_ <= INLINE_CAPACITY) std::memcpy(static_cast<void*>(inline_.v), from, sizeof inline_.v);
    }

    std::size_t size_ = 0;
    InlineSlots inline_;
    std::vector<Vertex> spill_;  // holds every vertex once there are more than INLINE_CAPACITY
};

}  // namespace ostwend::draw
