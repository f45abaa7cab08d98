/*
 * Runs the GPU interface on OpenGL 4.5. GlDevice owns the context, caches of linked programs,
 * vertex arrays and framebuffers, and a record of the GL state it last set. A program goes into a
 * pipeline, which holds state already translated to GL; begin_pass picks and clears the target,
 * and draw sends GL what differs from the record. Code that changes recorded GL state must update
 * the record or restore the state, or later draws skip calls they need. Objects made by the device
 * must be dropped before it, because its end destroys the context.
 */
#include "platform/gl_device.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <epoxy/gl.h>
#include <fmt/format.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/gl_context.hpp"
#include "platform/logging.hpp"

namespace ostwend::platform {
namespace {

GpuError error(GpuError::Kind kind, std::string text) { return GpuError{kind, std::move(text)}; }

/// The drivers allocate and free their command and scene memory on every flush. The allocator would hand
/// the freed top of the heap back to the system each time, so that every frame faults the pages in afresh;
/// from the first device on it keeps up to 64 MiB of it, and serves blocks below 16 MiB from the heap (the
/// threshold it moves to by itself once such blocks have been freed).
void keep_heap_for_drivers() {
#if defined(__GLIBC__)
    // A function-local static runs its initialiser once per process, however many devices are
    // made. The second setting is tried only if the first was accepted.
    static const bool kept = [] {
        return mallopt(M_MMAP_THRESHOLD, 16 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    }();
    (void)kept;
#endif
}

#ifndef NDEBUG
// The length is passed along because a string_view need not end in a zero byte. With NDEBUG
// defined the empty version below takes its place, and GL objects carry no labels.
void label_object(GLenum kind, GLuint name, std::string_view label) {
    if (!label.empty()) glObjectLabel(kind, name, static_cast<GLsizei>(label.size()), label.data());
}
#else
void label_object(GLenum, GLuint, std::string_view) {}
#endif

// Serves colour and alpha factors alike. In the alpha equation GL takes the alpha part of
// GL_CONSTANT_COLOR, so the constant needs no separate alpha case. The return after the switch
// catches values outside the enumeration.
GLenum gl_blend_factor(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::SourceAlpha: return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DestinationAlpha: return GL_DST_ALPHA;
        case BlendFactor::OneMinusDestinationAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::Constant: return GL_CONSTANT_COLOR;
        case BlendFactor::OneMinusConstant: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}

GLenum gl_blend_op(BlendOp op) {
    switch (op) {
        case BlendOp::Add: return GL_FUNC_ADD;
        case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
        case BlendOp::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    }
    return GL_FUNC_ADD;
}

// A value outside the enumeration falls back to a test that passes, so it hides nothing.
GLenum gl_compare(CompareFunction f) {
    switch (f) {
        case CompareFunction::Never: return GL_NEVER;
        case CompareFunction::Always: return GL_ALWAYS;
        case CompareFunction::Less: return GL_LESS;
        case CompareFunction::LessEqual: return GL_LEQUAL;
        case CompareFunction::Equal: return GL_EQUAL;
        case CompareFunction::GreaterEqual: return GL_GEQUAL;
        case CompareFunction::Greater: return GL_GREATER;
        case CompareFunction::NotEqual: return GL_NOTEQUAL;
    }
    return GL_ALWAYS;
}

// Gives sized formats, which glTextureStorage2D requires; an unsized one such as GL_RGBA would be
// an error there.
GLenum gl_texture_format(TextureFormat f) {
    switch (f) {
        case TextureFormat::Rgba8Unorm: return GL_RGBA8;
        case TextureFormat::Rgba8UnormSrgb: return GL_SRGB8_ALPHA8;
        case TextureFormat::Depth32Float: return GL_DEPTH_COMPONENT32F;
        case TextureFormat::R16Float: return GL_R16F;
        case TextureFormat::R8Unorm: return GL_R8;
    }
    return GL_RGBA8;
}

GLint gl_address(AddressMode m) { return m == AddressMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE; }

// Each result is a mipmap filter, chosen by two questions: how to blend within a level and how to
// blend between levels. Linear with nearest mips gives GL_LINEAR_MIPMAP_NEAREST. Textures made by
// this device have one level, so there the second answer makes no difference.
GLint gl_min_filter(FilterMode min, FilterMode mip) {
    if (min == FilterMode::Linear) return mip == FilterMode::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    return mip == FilterMode::Linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

// A GL object name with its delete function, so that each handle has one owner.
template <void (*Delete)(GLuint)>
class GlName {
public:
    GlName() = default;
    explicit GlName(GLuint name) : name_(name) {}
    ~GlName() {
        // Zero is GL's name for no object, and it marks a handle that is empty or was moved from.
        if (name_ != 0) Delete(name_);
    }
    // Leaving 0 behind is what keeps the delete to one call. Declaring the moves also removes the
    // copies, so two owners of one name do not compile.
    GlName(GlName&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
    GlName& operator=(GlName&& other) noexcept {
        if (this != &other) {
            // The object held so far is deleted before the new name replaces it; the self-move
            // check above keeps a handle from deleting its own name.
            if (name_ != 0) Delete(name_);
            name_ = std::exchange(other.name_, 0);
        }
        return *this;
    }
    GLuint get() const { return name_; }

private:
    GLuint name_ = 0;
};

// These wrappers give every kind of object the same one-name signature, which GlName takes as a
// template argument.
void delete_texture(GLuint n) { glDeleteTextures(1, &n); }
void delete_sampler(GLuint n) { glDeleteSamplers(1, &n); }
void delete_buffer(GLuint n) { glDeleteBuffers(1, &n); }
void delete_program(GLuint n) { glDeleteProgram(n); }
void delete_shader(GLuint n) { glDeleteShader(n); }
void delete_vertex_array(GLuint n) { glDeleteVertexArrays(1, &n); }
void delete_framebuffer(GLuint n) { glDeleteFramebuffers(1, &n); }

using TextureName = GlName<delete_texture>;
using SamplerName = GlName<delete_sampler>;
using BufferName = GlName<delete_buffer>;
using ProgramName = GlName<delete_program>;
using ShaderName = GlName<delete_shader>;
using VertexArrayName = GlName<delete_vertex_array>;
using FramebufferName = GlName<delete_framebuffer>;

class GlDevice;

// Keeps a reference to its device, because its destructor has to clear the device's records of the
// texture. The device must therefore outlive each texture.
class GlTexture final : public GpuTexture {
public:
    GlTexture(GlDevice& device, TextureDesc desc, TextureName name) : device_(device), desc_(desc), name_(std::move(name)) {}
    ~GlTexture() override;
    const TextureDesc& desc() const override { return desc_; }
    GLuint name() const { return name_.get(); }

private:
    GlDevice& device_;
    TextureDesc desc_;
    TextureName name_;
};

// A GL object that is only its description and its name.
template <class Base, class Desc, class Name>
class GlNamedObject final : public Base {
public:
    GlNamedObject(Desc desc, Name name) : desc_(desc), name_(std::move(name)) {}
    const Desc& desc() const override { return desc_; }
    GLuint name() const { return name_.get(); }

private:
    Desc desc_;
    Name name_;
};

using GlSampler = GlNamedObject<GpuSampler, SamplerDesc, SamplerName>;
using GlBuffer = GlNamedObject<GpuBuffer, BufferDesc, BufferName>;

class GlProgram final : public GpuProgram {
public:
    // Several GlProgram objects can share one GL program: asking for the same sources again
    // returns a new object on the cached name.
    explicit GlProgram(std::shared_ptr<const ProgramName> name) : name_(std::move(name)) {}
    GLuint name() const { return name_->get(); }

private:
    std::shared_ptr<const ProgramName> name_;  // shared with the device's program cache
};

// Fixed-function state of a pipeline, translated to GL once at creation.
struct GlFixedState {
    // These defaults equal GL's own initial blend factors, masks and depth settings apart from
    // depth_compare and depth_write, which the device's constructor sends by force.
    GLenum mode = GL_TRIANGLES;
    bool blend = false;
    GLenum colour_source = GL_ONE, colour_destination = GL_ZERO, colour_op = GL_FUNC_ADD;
    GLenum alpha_source = GL_ONE, alpha_destination = GL_ZERO, alpha_op = GL_FUNC_ADD;
    std::array<GLboolean, 4> colour_mask{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    bool depth_test = false;  // an always-passing test that writes nothing needs no test at all
    GLenum depth_compare = GL_ALWAYS;
    GLboolean depth_write = GL_FALSE;
};

class GlPipeline final : public GpuPipeline {
public:
    // Holds bare names and frees nothing. The program name outlives the GpuProgram it came from,
    // because the device's program cache holds a share until the device ends.
    GlPipeline(PipelineDesc desc, GLuint program, GLuint vertex_array, GlFixedState state)
        : desc_(desc), program_(program), vertex_array_(vertex_array), state_(state) {}
    const PipelineDesc& desc() const override { return desc_; }
    GLuint program() const { return program_; }
    GLuint vertex_array() const { return vertex_array_; }
    const GlFixedState& state() const { return state_; }

private:
    PipelineDesc desc_;
    GLuint program_;       // owned by the program it was made from
    GLuint vertex_array_;  // owned by the device's vertex array cache
    GlFixedState state_;
};

// Unchecked downcasts: an object made by another backend must not get here. Only blit_to_window at
// the end tests the type, and it tests the device, not the picture.
const GlTexture& gl(const GpuTexture& t) { return static_cast<const GlTexture&>(t); }
const GlSampler& gl(const GpuSampler& s) { return static_cast<const GlSampler&>(s); }
const GlBuffer& gl(const GpuBuffer& b) { return static_cast<const GlBuffer&>(b); }
const GlPipeline& gl(const GpuPipeline& p) { return static_cast<const GlPipeline&>(p); }

struct FramebufferKey {
    // Zero stands for no attachment, so a depth-only pass has the key {0, depth}.
    GLuint colour = 0;
    GLuint depth = 0;
    bool operator==(const FramebufferKey&) const = default;
};

struct FramebufferKeyHash {
    // Puts the colour name in the upper half, so that swapped names hash apart: colour 5 with
    // depth 7 gives 5 * 2^32 + 7. The shift needs a 64-bit size_t.
    std::size_t operator()(const FramebufferKey& k) const { return (std::size_t{k.colour} << 32) ^ k.depth; }
};

// What the device last told GL, so that repeated state costs no GL call.
struct GlStateCache {
    // Zero matches a fresh context, where no program, vertex array or framebuffer object is bound.
    GLuint program = 0;
    GLuint vertex_array = 0;
    GLuint framebuffer = 0;
    bool framebuffer_srgb = false;
    std::optional<TextureFormat> pass_colour;  // the colour target's format; empty in a pass without one
    GlFixedState fixed;
    bool fixed_known = false;
    // The negative values here and in the next two members are meant to differ from what a draw
    // asks for, so that the first draw sends its own.
    ViewportRect viewport{-1.0f, -1.0f, 0.0f, 0.0f};
    Rect scissor{-1, -1, 0, 0};
    std::array<float, 4> blend_constant{-1.0f, -1.0f, -1.0f, -1.0f};
    std::array<GLuint, MAX_TEXTURE_BINDINGS> textures{};
    std::array<GLuint, MAX_TEXTURE_BINDINGS> samplers{};
    GLuint uniforms = 0;
};

// A vertex array object remembers its buffers itself, so what was last attached is recorded per
// array and not in GlStateCache. The offset of -1 makes the first draw attach its buffer.
struct VertexArrayEntry {
    VertexArrayName name;
    GLuint vertex_buffer = 0;
    GLintptr vertex_offset = -1;
    GLuint index_buffer = 0;
};

class GlDevice final : public GpuDevice {
public:
    // The context must already be current on this thread, since the body calls GL at once.
    GlDevice(std::unique_ptr<GlContext> context, bool debug) : context_(std::move(context)) {
        keep_heap_for_drivers();
        info_.name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        info_.backend = "Gl";
        info_.driver = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (debug) {
            glEnable(GL_DEBUG_OUTPUT);
            // Synchronous output makes the driver call back within the failing GL call, on the
            // same thread, so note_error can change the device's members without a lock.
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            glDebugMessageCallback(&GlDevice::debug_message, this);
        }
        // The GS conventions: depth on 0..1, attributes of the first vertex for flat inputs, exact colours (no
        // dithering, sRGB encoding only in passes on an sRGB target), every draw scissored. The top row comes
        // first in memory because every vertex stage flips y (see compile); with the lower-left origin the
        // rasteriser then includes pixel centres on top and left edges of the top-down picture, as the GS does.
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glDisable(GL_DITHER);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_MULTISAMPLE);
        glDisable(GL_CULL_FACE);
        glEnable(GL_SCISSOR_TEST);
        // Uploaded rows are packed without padding, whatever their width.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // Forced, so that GL and the record agree from the start, whatever was done on the context
        // before. Blend factors are not sent while blending is off; the record's defaults equal
        // GL's initial ones.
        apply_fixed(GlFixedState{}, true);
    }

    ~GlDevice() override {
        // The caches delete GL names, which needs the context, so they are emptied before it goes.
        // A program name that a GlProgram still shares survives the clear, which is why programs
        // must be dropped before the device.
        framebuffers_.clear();
        vertex_arrays_.clear();
        programs_.clear();
        context_.reset();
    }

    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;

    const GpuAdapterInfo& adapter_info() const override { return info_; }

    std::expected<std::unique_ptr<GpuTexture>, GpuError> create_texture(const TextureDesc& desc,
                                                                        std::string_view label) override {
        if (desc.width == 0 || desc.height == 0) return std::unexpected(error(GpuError::Kind::Resource, "empty texture"));
        GLuint name = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &name);
        // Owned from here on, so that a later exception still deletes the texture.
        TextureName owned{name};
        const GLenum format = gl_texture_format(desc.format);
        // Allocates one level whose size and format are fixed for good; a texture of another size
        // has to be a new one. The contents are undefined until something writes or clears them.
        glTextureStorage2D(name, 1, format, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height));
        glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, 0);
        label_object(GL_TEXTURE, name, label);
        return std::make_unique<GlTexture>(*this, desc, std::move(owned));
    }

    std::expected<std::unique_ptr<GpuSampler>, GpuError> create_sampler(const SamplerDesc& desc) override {
        GLuint name = 0;
        glCreateSamplers(1, &name);
        SamplerName owned{name};
        // Magnification has no mipmap variants, so mip_filter matters for the minifying filter
        // alone.
        glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, desc.mag_filter == FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, gl_min_filter(desc.min_filter, desc.mip_filter));
        glSamplerParameteri(name, GL_TEXTURE_WRAP_S, gl_address(desc.address_u));
        glSamplerParameteri(name, GL_TEXTURE_WRAP_T, gl_address(desc.address_v));
        glSamplerParameteri(name, GL_TEXTURE_WRAP_R, gl_address(desc.address_w));
        glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.lod_min);
        glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc.lod_max);
        return std::make_unique<GlSampler>(desc, std::move(owned));
    }

    std::expected<std::unique_ptr<GpuBuffer>, GpuError> create_buffer(const BufferDesc& desc,
                                                                      std::string_view label) override {
        if (desc.size == 0) return std::unexpected(error(GpuError::Kind::Resource, "empty buffer"));
        GLuint name = 0;
        glCreateBuffers(1, &name);
        BufferName owned{name};
        // The size is fixed here. GL_DYNAMIC_STORAGE_BIT is what allows write_buffer to change the
        // contents later; without it glNamedBufferSubData fails.
        glNamedBufferStorage(name, static_cast<GLsizeiptr>(desc.size), nullptr, GL_DYNAMIC_STORAGE_BIT);
        label_object(GL_BUFFER, name, label);
        return std::make_unique<GlBuffer>(desc, std::move(owned));
    }

    std::expected<std::unique_ptr<GpuProgram>, GpuError> create_program(const ProgramDesc& desc,
                                                                        std::string_view label) override {
        // The key is the source text, so equal sources compile and link once. The label of a later
        // request is not used, as the GL program already carries the first one.
        if (auto cached = programs_.find(desc); cached != programs_.end())
            return std::make_unique<GlProgram>(cached->second.program);
        auto vertex = compile(GL_VERTEX_SHADER, desc.vertex_source);
        if (!vertex) return std::unexpected(vertex.error());
        auto fragment = compile(GL_FRAGMENT_SHADER, desc.fragment_source);
        if (!fragment) return std::unexpected(fragment.error());
        auto program = std::make_shared<ProgramName>(glCreateProgram());
        glAttachShader(program->get(), vertex->get());
        glAttachShader(program->get(), fragment->get());
        glLinkProgram(program->get());
        GLint linked = GL_FALSE;
        glGetProgramiv(program->get(), GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            GLint length = 0;
            glGetProgramiv(program->get(), GL_INFO_LOG_LENGTH, &length);
            // At least one byte, so that c_str() below yields an empty text when the driver
            // reports no log.
            std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
            glGetProgramInfoLog(program->get(), length, nullptr, log.data());
            return std::unexpected(error(GpuError::Kind::Shader, fmt::format("program link failed: {}", log.c_str())));
        }
        // A shader that is still attached is only marked for deletion. Detaching lets both shader
        // objects go when their handles leave this function; the linked program no longer needs
        // them.
        glDetachShader(program->get(), vertex->get());
        glDetachShader(program->get(), fragment->get());
        label_object(GL_PROGRAM, program->get(), label);
        // The cache keeps its own copies of the sources, since the descriptor only borrows them.
        ProgramEntry entry{std::string{desc.vertex_source}, std::string{desc.fragment_source}, program};
        const ProgramDesc key{entry.vertex_source, entry.fragment_source};
        // Cached after a successful link only, so sources that failed are compiled again at the
        // next request.
        programs_.emplace(key, std::move(entry));
        return std::make_unique<GlProgram>(std::move(program));
    }

    std::expected<std::unique_ptr<GpuPipeline>, GpuError> create_pipeline(const PipelineDesc& desc,
                                                                          std::string_view) override {
        if (desc.program == nullptr) return std::unexpected(error(GpuError::Kind::Resource, "pipeline without program"));
        // Checked before vertex_array_for loops over that many entries of the layout's attributes.
        if (desc.vertex_layout.attribute_count > MAX_VERTEX_ATTRIBUTES)
            return std::unexpected(error(GpuError::Kind::Resource, "too many vertex attributes"));
        GlFixedState state;
        state.mode = desc.topology == Topology::Lines ? GL_LINES : GL_TRIANGLES;
        state.blend = desc.blend.enabled;
        // With blending off the factors keep their defaults, and apply_fixed does not send them.
        if (state.blend) {
            state.colour_source = gl_blend_factor(desc.blend.colour.source);
            state.colour_destination = gl_blend_factor(desc.blend.colour.destination);
            state.colour_op = gl_blend_op(desc.blend.colour.op);
            state.alpha_source = gl_blend_factor(desc.blend.alpha.source);
            state.alpha_destination = gl_blend_factor(desc.blend.alpha.destination);
            state.alpha_op = gl_blend_op(desc.blend.alpha.op);
        }
        // Bit 0 is red, then green, blue and alpha: a mask of 7 writes the three colours and
        // leaves the target's alpha alone.
        for (std::size_t i = 0; i < 4; ++i) state.colour_mask[i] = (desc.write_mask >> i) & 1 ? GL_TRUE : GL_FALSE;
        state.depth_write = desc.depth.write ? GL_TRUE : GL_FALSE;
        state.depth_compare = gl_compare(desc.depth.compare);
        // GL writes depth only while the test is enabled. A pipeline that compares with Always but
        // writes therefore still needs the test; Always without writing does without.
        state.depth_test = desc.depth.write || desc.depth.compare != CompareFunction::Always;
        const GLuint program = static_cast<const GlProgram&>(*desc.program).name();
        // Fetching the vertex array here also puts the layout into the cache, and
        // bind_vertex_input relies on finding it there at draw time.
        return std::make_unique<GlPipeline>(desc, program, vertex_array_for(desc.vertex_layout), state);
    }

    // Expects four bytes a texel with rows back to back: a 3 x 2 region reads 24 bytes from the
    // span. The span's length is not compared with the region, so the caller must supply enough.
    void write_texture(const GpuTexture& texture, Rect region, std::span<const std::uint8_t> texels) override {
        const auto& t = gl(texture);
        glTextureSubImage2D(t.name(), 0, region.x, region.y, static_cast<GLsizei>(region.width),
                            static_cast<GLsizei>(region.height), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }

    void write_buffer(const GpuBuffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        // An empty span ends here, without a GL call. Otherwise offset plus length must stay
        // within the size given at creation, or GL reports an error and writes nothing.
        if (bytes.empty()) return;
        glNamedBufferSubData(gl(buffer).name(), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes.size()),
                             bytes.data());
    }

    void begin_pass(const PassDesc& pass) override {
        // The name comes from the cache, so passes that alternate between the same targets create
        // a framebuffer once and afterwards only rebind it.
        const GLuint framebuffer = framebuffer_for(pass.colour, pass.depth);
        if (state_.framebuffer != framebuffer) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
            state_.framebuffer = framebuffer;
        }
        // Remembered for draw, which refuses pipelines of another colour format. A pass without a
        // colour target leaves it empty and skips that comparison.
        state_.pass_colour.reset();
        if (pass.colour != nullptr) state_.pass_colour = pass.colour->desc().format;
        // GL encodes draws, blends and clears into sRGB attachments only while this is on; it stays off in other
        // passes, so that a window framebuffer the driver made sRGB-capable still takes bytes as they are.
        const bool srgb = state_.pass_colour && is_srgb(*state_.pass_colour);
        if (state_.framebuffer_srgb != srgb) {
            srgb ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB);
            state_.framebuffer_srgb = srgb;
        }
        const bool clear_colour = pass.colour != nullptr && pass.colour_load == LoadOp::Clear;
        const bool clear_depth = pass.depth != nullptr && pass.depth_load == LoadOp::Clear;
        // With both targets loaded rather than cleared, the scissor test and the masks stay
        // untouched.
        if (!clear_colour && !clear_depth) return;
        // A clear obeys the scissor and the write masks in GL, but a pass clear covers the whole target.
        glDisable(GL_SCISSOR_TEST);
        if (clear_colour) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            // The record must follow the mask just set. Otherwise the next pipeline with a
            // narrower mask could look unchanged to apply_fixed and write all channels.
            state_.fixed.colour_mask = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
            glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, pass.clear_colour.data());
        }
        if (clear_depth) {
            glDepthMask(GL_TRUE);
            state_.fixed.depth_write = GL_TRUE;
            glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &pass.clear_depth);
        }
        // Back on, as the draws rely on it. The rectangle itself was not changed, so the recorded
        // scissor still holds.
        glEnable(GL_SCISSOR_TEST);
    }

    void draw(const GpuPipeline& pipeline, const DrawBindings& b, DrawRange range) override {
        const auto& p = gl(pipeline);
        if (state_.pass_colour && *state_.pass_colour != p.desc().colour_format) {
            // Only noted, since draw returns nothing; the text comes out through take_errors. No
            // GL state has changed by this point.
            note_error(GpuErrorClass::RefusedDraw, "draw refused: the pipeline's colour format differs from the pass target's");
            return;
        }
        if (state_.program != p.program()) {
            glUseProgram(p.program());
            state_.program = p.program();
        }
        apply_fixed(p.state(), false);
        bind_vertex_input(p, b);
        for (std::size_t unit = 0; unit < MAX_TEXTURE_BINDINGS; ++unit) {
            const auto& binding = b.textures[unit];
            // An unused unit keeps whatever was bound before. That saves calls, and it means a
            // shader must not sample a unit its draw leaves empty.
            if (binding.texture == nullptr) continue;
            const GLuint texture = gl(*binding.texture).name();
            if (state_.textures[unit] != texture) {
                glBindTextureUnit(static_cast<GLuint>(unit), texture);
                state_.textures[unit] = texture;
            }
            // Sampler 0 makes GL use the texture's own parameters in place of a sampler object.
            const GLuint sampler = binding.sampler == nullptr ? 0 : gl(*binding.sampler).name();
            if (state_.samplers[unit] != sampler) {
                glBindSampler(static_cast<GLuint>(unit), sampler);
                state_.samplers[unit] = sampler;
            }
        }
        // Binds the whole buffer at uniform binding 0. New contents from write_buffer need no
        // rebinding, so only a change of buffer costs a call.
        if (b.uniforms != nullptr && state_.uniforms != gl(*b.uniforms).name()) {
            state_.uniforms = gl(*b.uniforms).name();
            glBindBufferBase(GL_UNIFORM_BUFFER, 0, state_.uniforms);
        }
        if (state_.viewport != b.viewport) {
            // The indexed call takes floats, so a viewport at a fractional position is kept;
            // glViewport would need whole numbers.
            glViewportIndexedf(0, b.viewport.x, b.viewport.y, b.viewport.width, b.viewport.height);
            state_.viewport = b.viewport;
        }
        if (state_.scissor != b.scissor) {
            glScissor(b.scissor.x, b.scissor.y, static_cast<GLsizei>(b.scissor.width),
                      static_cast<GLsizei>(b.scissor.height));
            state_.scissor = b.scissor;
        }
        // The constant matters only while blending. When it is skipped the record stays unchanged
        // too, so the next blending draw still compares with what GL really has.
        if (p.state().blend && state_.blend_constant != b.blend_constant) {
            glBlendColor(b.blend_constant[0], b.blend_constant[1], b.blend_constant[2], b.blend_constant[3]);
            state_.blend_constant = b.blend_constant;
        }
        if (b.indices != nullptr) {
            // GL wants a byte offset into the index buffer, and an index has 4 bytes: index_offset
            // 1024 with first 6 gives 1048. Widening before the multiplication keeps a large first
            // from wrapping at 32 bits.
            const auto offset = static_cast<std::uintptr_t>(b.index_offset + std::uint64_t{range.first} * 4);
            glDrawElementsBaseVertex(p.state().mode, static_cast<GLsizei>(range.count), GL_UNSIGNED_INT,
                                     reinterpret_cast<const void*>(offset), range.base_vertex);
        } else {
            // Without indices there is no vertex offset to add, so base_vertex is not used.
            glDrawArrays(p.state().mode, static_cast<GLint>(range.first), static_cast<GLsizei>(range.count));
        }
    }

    void copy_texture(const GpuTexture& source, Rect region, const GpuTexture& destination, std::int32_t x,
                      std::int32_t y) override {
        // Copies the raw texels with no sRGB conversion or scaling, and touches neither the bound
        // framebuffer nor the scissor. GL requires compatible formats and regions inside both
        // textures.
        glCopyImageSubData(gl(source).name(), GL_TEXTURE_2D, 0, region.x, region.y, 0, gl(destination).name(),
                           GL_TEXTURE_2D, 0, x, y, 0, static_cast<GLsizei>(region.width),
                           static_cast<GLsizei>(region.height), 1);
    }

    // Copies the texture into a buffer on the GPU, waits on a fence for at most the timeout, then
    // maps the buffer. The result holds bytes_per_row bytes for each row, in the order the texture
    // stores them.
    std::expected<std::vector<std::uint8_t>, GpuError> read_back(const GpuTexture& texture, std::uint32_t bytes_per_row,
                                                                 std::chrono::nanoseconds timeout) override {
        const auto& desc = texture.desc();
        const std::uint64_t row_bytes = std::uint64_t{desc.width} * 4;
        const bool colour = desc.format == TextureFormat::Rgba8Unorm || desc.format == TextureFormat::Rgba8UnormSrgb;
        // The row length must hold a full row and be a whole number of texels. For a width of 100,
        // 400 and 512 are accepted, 396 is too short and 402 is not a multiple of 4.
        if (!colour || bytes_per_row < row_bytes || bytes_per_row % 4 != 0)
            return std::unexpected(error(GpuError::Kind::Mapping, "read-back rows do not fit the texture"));
        const std::uint64_t size = std::uint64_t{bytes_per_row} * desc.height;
        GLuint staging_name = 0;
        glCreateBuffers(1, &staging_name);
        BufferName staging{staging_name};
        // GL_MAP_READ_BIT has to be given at creation, or the mapping below would be refused.
        glNamedBufferStorage(staging_name, static_cast<GLsizeiptr>(size), nullptr, GL_MAP_READ_BIT);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, staging_name);
        // Counted in texels, not bytes: 512 bytes a row gives 128.
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(bytes_per_row / 4));
        // While a pack buffer is bound, the null pointer means offset 0 in that buffer, so the
        // call can return before the copy is done.
        glGetTextureImage(gl(texture).name(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(size), nullptr);
        // The row length and the pack buffer are not in the state record, so they go back to their
        // defaults here; a later read into plain memory would otherwise land in the wrong place.
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        // The flush bit makes sure the commands before the fence are submitted, or the wait could
        // run out with nothing started. A negative timeout is raised to 0, which only asks whether
        // the work is done.
        const GLenum waited = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT,
                                               static_cast<GLuint64>(std::max<std::int64_t>(timeout.count(), 0)));
        // Deleted before the result is judged, so that both outcomes release the fence.
        glDeleteSync(fence);
        if (waited != GL_ALREADY_SIGNALED && waited != GL_CONDITION_SATISFIED)
            return std::unexpected(error(GpuError::Kind::Timeout, "read-back did not complete"));
        const void* mapped = glMapNamedBufferRange(staging_name, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
        if (mapped == nullptr) return std::unexpected(error(GpuError::Kind::Mapping, "read-back buffer cannot be mapped"));
        // Starts as zeros, so the padding after each row is zero in the result; the loop copies
        // just the texels.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
        const auto* source = static_cast<const std::uint8_t*>(mapped);
        for (std::uint32_t row = 0; row < desc.height; ++row) {
            // With 512 bytes a row, row 2 starts at byte 1024 on both sides.
            const std::size_t at = std::size_t{row} * bytes_per_row;
            std::memcpy(bytes.data() + at, source + at, static_cast<std::size_t>(row_bytes));
        }
        glUnmapNamedBuffer(staging_name);
        return bytes;
    }

    void blit_to_window(const GpuTexture& picture) {
        const auto& desc = picture.desc();
        // The blit reads through a framebuffer, so the picture gets a cached one with no depth
        // attachment.
        const GLuint source = framebuffer_for(&picture, nullptr);
        if (state_.framebuffer != 0) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            // Framebuffer 0 is the window. Recording it makes the next begin_pass bind its own
            // target again.
            state_.framebuffer = 0;
        }
        if (state_.framebuffer_srgb) {
            // Off, so that the blit stores the picture's bytes as they are, even if the window's
            // framebuffer is sRGB-encoded.
            glDisable(GL_FRAMEBUFFER_SRGB);
            state_.framebuffer_srgb = false;
        }
        // A blit is cut by the scissor test like a draw, and the last draw's rectangle may be
        // smaller than the window.
        glDisable(GL_SCISSOR_TEST);
        const auto w = static_cast<GLint>(desc.width);
        const auto h = static_cast<GLint>(desc.height);
        // Rows are stored top first, the window's lower-left is its origin: the copy turns the picture over.
        glBlitNamedFramebuffer(source, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glEnable(GL_SCISSOR_TEST);
    }

    // Hands the list over and leaves an empty one, so an error is reported once.
    std::vector<std::string> take_errors() override { return std::exchange(errors_, {}); }

    // Must run before the texture's name is deleted, because GL may give the same number to a
    // later texture. A framebuffer or unit still recorded under the old number would then pass for
    // the new one.
    void forget_texture(GLuint texture) {
        std::erase_if(framebuffers_, [texture](const auto& entry) {
            return entry.first.colour == texture || entry.first.depth == texture;
        });
        // GL itself unbinds a deleted texture from the units of the current context, so the record
        // goes back to 0 as well.
        for (std::size_t unit = 0; unit < MAX_TEXTURE_BINDINGS; ++unit)
            if (state_.textures[unit] == texture) state_.textures[unit] = 0;
        // If the bound framebuffer was among those just erased, GL has fallen back to framebuffer
        // 0, and the record must say so. If the window was bound already, the search finds nothing
        // and 0 stays 0.
        if (std::none_of(framebuffers_.begin(), framebuffers_.end(),
                         [this](const auto& entry) { return entry.second.get() == state_.framebuffer; }))
            state_.framebuffer = 0;
    }

private:
    struct ProgramEntry {
        std::string vertex_source;
        std::string fragment_source;
        std::shared_ptr<const ProgramName> program;
    };

    // Static, since GL calls it through a plain function pointer; the constructor passed the
    // device as the user pointer.
    static void GLAPIENTRY debug_message(GLenum, GLenum type, GLuint, GLenum severity, GLsizei length,
                                         const GLchar* message, const void* user) {
        // Keeps errors of any severity and other messages of high severity; the rest are dropped
        // before a string is built.
        if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH) return;
        auto* device = static_cast<GlDevice*>(const_cast<void*>(user));
        device->note_error(GpuErrorClass::DriverError, std::string(message, static_cast<std::size_t>(length)));
    }

    // Errors stay for take_errors(); a real run reads none, so the first of each class is logged as well.
    enum class GpuErrorClass : std::uint8_t { RefusedDraw, DriverError };
    void note_error(GpuErrorClass error_class, std::string text) {
        // A reference to the flag of this class, so that setting it below lasts. The flags are not
        // reset, not even by take_errors.
        bool& logged = error_class == GpuErrorClass::RefusedDraw ? refusal_logged_ : driver_error_logged_;
        if (!logged) {
            logged = true;
            Logger("ostwend_platform::gpu").warn("{} (later ones of this kind are not logged)", text);
        }
        // Moved last, since the warning above still reads the text.
        errors_.push_back(std::move(text));
    }

    // A vertex stage runs inside a wrapper that flips its output y, so that clip y = +1 is the top row (row 0)
    // of every target without each program knowing it.
    static std::string with_y_flip(std::string_view source) {
        // GLSL wants the #version line ahead of everything else, so the first line is split off
        // and the rename of main goes after it. The #line directive keeps the source's own
        // numbering in compile messages. A source without a line break is returned as it is, with
        // no flip.
        const auto line_end = source.find('\n');
        if (line_end == std::string_view::npos) return std::string{source};
        return fmt::format("{}\n#define main ostwend_vertex_main\n#line 2\n{}\n#undef main\n"
                           "void main() {{ ostwend_vertex_main(); gl_Position.y = -gl_Position.y; }}\n",
                           source.substr(0, line_end), source.substr(line_end + 1));
    }

    // On success the caller owns the shader. On failure the handle deletes it on the way out,
    // after the log has been read.
    std::expected<ShaderName, GpuError> compile(GLenum stage, std::string_view source) {
        ShaderName shader{glCreateShader(stage)};
        const std::string wrapped = stage == GL_VERTEX_SHADER ? with_y_flip(source) : std::string{source};
        const GLchar* text = wrapped.data();
        // The length is passed explicitly, so GL does not look for a terminating zero.
        const auto length = static_cast<GLint>(wrapped.size());
        glShaderSource(shader.get(), 1, &text, &length);
        glCompileShader(shader.get());
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &compiled);
        if (compiled == GL_TRUE) return shader;
        GLint log_length = 0;
        glGetShaderiv(shader.get(), GL_INFO_LOG_LENGTH, &log_length);
        std::string log(static_cast<std::size_t>(std::max(log_length, 1)), '\0');
        glGetShaderInfoLog(shader.get(), log_length, nullptr, log.data());
        return std::unexpected(error(GpuError::Kind::Shader,
                                     fmt::format("{} shader compile failed: {}",
                                                 stage == GL_VERTEX_SHADER ? "vertex" : "pixel", log.c_str())));
    }

    GLuint vertex_array_for(const VertexLayout& layout) {
        // Pipelines with equal layouts share one vertex array, which lets draws switch between
        // them without rebinding it.
        if (auto found = vertex_arrays_.find(layout); found != vertex_arrays_.end()) return found->second.name.get();
        GLuint name = 0;
        glCreateVertexArrays(1, &name);
        for (std::size_t i = 0; i < layout.attribute_count; ++i) {
            const auto& a = layout.attributes[i];
            glEnableVertexArrayAttrib(name, a.location);
            switch (a.format) {
                case VertexFormat::Uint32: glVertexArrayAttribIFormat(name, a.location, 1, GL_UNSIGNED_INT, a.offset); break;
                case VertexFormat::Float32: glVertexArrayAttribFormat(name, a.location, 1, GL_FLOAT, GL_FALSE, a.offset); break;
                case VertexFormat::Float32x2: glVertexArrayAttribFormat(name, a.location, 2, GL_FLOAT, GL_FALSE, a.offset); break;
                case VertexFormat::Float32x3: glVertexArrayAttribFormat(name, a.location, 3, GL_FLOAT, GL_FALSE, a.offset); break;
                case VertexFormat::Float32x4: glVertexArrayAttribFormat(name, a.location, 4, GL_FLOAT, GL_FALSE, a.offset); break;
            }
            // All attributes read from binding point 0, so a vertex is one interleaved record,
            // with a.offset as the position inside it. bind_vertex_input supplies the buffer, its
            // start and the stride.
            glVertexArrayAttribBinding(name, a.location, 0);
        }
        auto [entry, inserted] = vertex_arrays_.emplace(layout, VertexArrayEntry{VertexArrayName{name}});
        return entry->second.name.get();
    }

    void bind_vertex_input(const GlPipeline& p, const DrawBindings& b) {
        // The lookup is not checked: creating the pipeline added this layout, and entries stay
        // until the device ends.
        auto& entry = vertex_arrays_.find(p.desc().vertex_layout)->second;
        const GLuint vertices = b.vertices == nullptr ? 0 : gl(*b.vertices).name();
        const auto offset = static_cast<GLintptr>(b.vertex_offset);
        // Drawing from the same buffer at a new offset also needs the call: going from offset 0 to
        // 4096 attaches it again.
        if (entry.vertex_buffer != vertices || entry.vertex_offset != offset) {
            glVertexArrayVertexBuffer(entry.name.get(), 0, vertices, offset,
                                      static_cast<GLsizei>(p.desc().vertex_layout.stride));
            entry.vertex_buffer = vertices;
            entry.vertex_offset = offset;
        }
        const GLuint indices = b.indices == nullptr ? 0 : gl(*b.indices).name();
        // A draw without indices leaves the last index buffer attached, as glDrawArrays does not
        // read it. The next indexed draw from the same buffer then needs no call.
        if (indices != 0 && entry.index_buffer != indices) {
            glVertexArrayElementBuffer(entry.name.get(), indices);
            entry.index_buffer = indices;
        }
        // The calls above name the array directly, so it does not have to be bound before they
        // run.
        if (state_.vertex_array != entry.name.get()) {
            glBindVertexArray(entry.name.get());
            state_.vertex_array = entry.name.get();
        }
    }

    // Sends GL the parts of the pipeline's state that differ from the record, then updates the
    // record. With force every part is sent, apart from the blend factors and equations of a state
    // that does not blend.
    void apply_fixed(const GlFixedState& s, bool force) {
        auto& c = state_.fixed;
        force = force || !state_.fixed_known;
        if (force || c.blend != s.blend) s.blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        if (s.blend && (force || c.colour_source != s.colour_source || c.colour_destination != s.colour_destination ||
                        c.alpha_source != s.alpha_source || c.alpha_destination != s.alpha_destination))
            glBlendFuncSeparate(s.colour_source, s.colour_destination, s.alpha_source, s.alpha_destination);
        if (s.blend && (force || c.colour_op != s.colour_op || c.alpha_op != s.alpha_op))
            glBlendEquationSeparate(s.colour_op, s.alpha_op);
        if (force || c.colour_mask != s.colour_mask)
            glColorMask(s.colour_mask[0], s.colour_mask[1], s.colour_mask[2], s.colour_mask[3]);
        if (force || c.depth_test != s.depth_test) s.depth_test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        // Depth function and mask are kept current even while the test is off, so the record
        // describes GL in every case.
        if (force || c.depth_compare != s.depth_compare) glDepthFunc(s.depth_compare);
        if (force || c.depth_write != s.depth_write) glDepthMask(s.depth_write);
        // Blend factors left unset while blending was off stay whatever GL last had; remember them as such.
        const GlFixedState previous = c;
        c = s;
        // Example: a draw blends with GL_SRC_ALPHA, an opaque one follows, then a third blends
        // with GL_SRC_ALPHA again. The record still says GL_SRC_ALPHA, so the third only enables
        // blending. Had the opaque state's GL_ONE been recorded, a third draw wanting GL_ONE would
        // skip a call it needs.
        if (!s.blend) {
            c.colour_source = previous.colour_source;
            c.colour_destination = previous.colour_destination;
            c.colour_op = previous.colour_op;
            c.alpha_source = previous.alpha_source;
            c.alpha_destination = previous.alpha_destination;
            c.alpha_op = previous.alpha_op;
        }
        state_.fixed_known = true;
    }

    GLuint framebuffer_for(const GpuTexture* colour, const GpuTexture* depth) {
        const FramebufferKey key{colour == nullptr ? 0 : gl(*colour).name(), depth == nullptr ? 0 : gl(*depth).name()};
        // A framebuffer lives until one of its textures is destroyed, when forget_texture removes
        // it.
        if (auto found = framebuffers_.find(key); found != framebuffers_.end()) return found->second.get();
        GLuint name = 0;
        glCreateFramebuffers(1, &name);
        if (key.colour != 0) {
            glNamedFramebufferTexture(name, GL_COLOR_ATTACHMENT0, key.colour, 0);
            glNamedFramebufferDrawBuffer(name, GL_COLOR_ATTACHMENT0);
        } else {
            // Without a colour attachment the colour output is switched off, so a depth-only pass
            // writes depth alone.
            glNamedFramebufferDrawBuffer(name, GL_NONE);
        }
        if (key.depth != 0) glNamedFramebufferTexture(name, GL_DEPTH_ATTACHMENT, key.depth, 0);
        framebuffers_.emplace(key, FramebufferName{name});
        return name;
    }

    std::unique_ptr<GlContext> context_;  // destroyed last: every GL name above needs it
    GpuAdapterInfo info_;
    // Entries are not evicted: programs and vertex arrays stay for the device's life, so their
    // number grows with the distinct sources and layouts used.
    std::unordered_map<ProgramDesc, ProgramEntry, GpuHash> programs_;
    std::unordered_map<VertexLayout, VertexArrayEntry, GpuHash> vertex_arrays_;
    std::unordered_map<FramebufferKey, FramebufferName, FramebufferKeyHash> framebuffers_;
    GlStateCache state_;
    std::vector<std::string> errors_;
    bool refusal_logged_ = false;
    bool driver_error_logged_ = false;
};

// Defined down here because it needs the complete GlDevice. The body runs before name_ is
// destroyed, so the device forgets the name while it is still valid.
GlTexture::~GlTexture() { device_.forget_texture(name_.get()); }

}  // namespace

// Returns an empty text when there is nothing to warn about. The request is not refused: the
// caller logs the text and goes on with OpenGL.
std::string backend_warning(GpuBackend requested) {
    switch (requested) {
        case GpuBackend::Auto: return {};
        case GpuBackend::Dx12: return "backend dx12 is not available in this build; starting on OpenGL";
        case GpuBackend::Vulkan: return "backend vulkan is not available in this build; starting on OpenGL";
    }
    return {};
}

std::expected<std::unique_ptr<GpuDevice>, GpuError> make_gl_device(const GlSurface& surface) {
    if (const std::string warning = backend_warning(surface.backend); !warning.empty())
        Logger("").warn("{}", warning);
    // A surface without a window gets the headless context, so rendering and read-back work there,
    // but there is no window to blit to.
    auto context = surface.window == nullptr ? make_headless_gl_context(surface.debug)
                                             : make_window_gl_context(surface.window, surface.debug);
    if (!context) return std::unexpected(context.error());
    // The version is major times ten plus minor, so 4.5 reads as 45. It is taken from the current
    // context, which is why the check comes after the context is made; on failure the local owner
    // destroys it.
    if (epoxy_gl_version() < 45)
        return std::unexpected(error(GpuError::Kind::NoDevice, "no OpenGL 4.5 core context"));
    return std::make_unique<GlDevice>(std::move(*context), surface.debug);
}

// Takes the context by value, so it is consumed whatever happens: a refused version destroys it on
// return, and the caller does not get it back.
std::expected<std::unique_ptr<GpuDevice>, GpuError> make_gl_device_on(std::unique_ptr<GlContext> context, bool debug) {
    if (context == nullptr) return std::unexpected(error(GpuError::Kind::NoDevice, "no OpenGL context"));
    if (epoxy_gl_version() < 45)
        return std::unexpected(error(GpuError::Kind::NoDevice, "no OpenGL 4.5 core context"));
    return std::make_unique<GlDevice>(std::move(context), debug);
}

bool blit_to_window(GpuDevice& device, const GpuTexture& picture) {
    // A device of another type gives a null pointer and false, with nothing drawn. The picture
    // itself is not checked and must come from this same device.
    auto* gl_device = dynamic_cast<GlDevice*>(&device);
    if (gl_device == nullptr) return false;
    gl_device->blit_to_window(picture);
    return true;
}

}  // namespace ostwend::platform
