/*
 * Exercises the OpenGL device without a window: its choice of back end, its error reports, and
 * real draws, clears and copies whose pixels are read back and compared byte by byte. Errors
 * collect in the device until take_errors hands them over and empties the list, while the log gets
 * only the first of a kind. The drawing tests share a fixture that fails a test if it leaves
 * errors behind.
 */
#include "platform/gl_device.hpp"
#include "platform/logging.hpp"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ostwend::platform {
namespace {

TEST(GlDevice, NamesTheBackEndItStartsOnInsteadOfAMissingOne) {
    const struct { GpuBackend requested; const char* warning; } cases[] = {
        {GpuBackend::Auto, ""},
        {GpuBackend::Dx12, "backend dx12 is not available in this build; starting on OpenGL"},
        {GpuBackend::Vulkan, "backend vulkan is not available in this build; starting on OpenGL"},
    };
    for (const auto& c : cases) EXPECT_EQ(backend_warning(c.requested), c.warning);
}

TEST(GlDevice, HeadlessDeviceRunsOnOpenGl) {
    // Vulkan is asked for on purpose: the device must still start, on OpenGL, and say so in its
    // adapter info.
    auto device = make_gl_device(GlSurface{.window = nullptr, .debug = true, .backend = GpuBackend::Vulkan});
    ASSERT_TRUE(device.has_value()) << device.error().text();
    EXPECT_EQ((*device)->adapter_info().backend, "Gl");
    EXPECT_FALSE((*device)->adapter_info().name.empty());
}

TEST(GlDevice, DebugContextReportsGlErrors) {
    auto device = make_gl_device(GlSurface{.window = nullptr, .debug = true});
    ASSERT_TRUE(device.has_value()) << device.error().text();
    auto buffer = (*device)->create_buffer({16, buffer_usage::VERTEX}, "probe");
    ASSERT_TRUE(buffer.has_value());
    // Lines queued by earlier tests are drained right after this, so the comparison at the end
    // sees only the warning raised here.
    install_logging({});
    (void)take_console_log_lines();
    // 32 bytes against a buffer of 16.
    const std::vector<std::uint8_t> too_long(32);
    (*device)->write_buffer(**buffer, 0, too_long);  // past the end of the buffer
    (*device)->write_buffer(**buffer, 0, too_long);
    const auto errors = (*device)->take_errors();
    // Two bad writes must give at least two errors; the count is left open upwards because a
    // driver may add messages of its own.
    ASSERT_GE(errors.size(), 2u);
    EXPECT_TRUE((*device)->take_errors().empty());
    // The driver's first error reaches the log as a warning; the second of the same kind does not.
    EXPECT_EQ(take_console_log_lines(),
              (std::vector<std::string>{"WARN: " + errors[0] + " (later ones of this kind are not logged)"}));
}

TEST(GlDevice, RefusedShadersGiveTheStageAndTheDriversLog) {
    auto device = make_gl_device(GlSurface{.window = nullptr, .debug = true});
    ASSERT_TRUE(device.has_value()) << device.error().text();
    constexpr const char* VERTEX = "#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    constexpr const char* BROKEN = "#version 450 core\nvoid main() { undeclared = 1; }\n";
    // Only one stage is broken in each case, so the prefix must name that stage. The text after it
    // comes from the driver and differs between machines, which is why only the start is compared.
    const struct { const char* name; ProgramDesc desc; const char* prefix; } cases[] = {
        {"vertex", {BROKEN, "#version 450 core\nvoid main() {}\n"}, "vertex shader compile failed: "},
        {"pixel", {VERTEX, BROKEN}, "pixel shader compile failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = (*device)->create_program(c.desc, "broken");
        ASSERT_FALSE(program.has_value());
        EXPECT_EQ(program.error().kind, GpuError::Kind::Shader);
        EXPECT_TRUE(program.error().text().starts_with(c.prefix)) << program.error().text();
    }
    (void)(*device)->take_errors();
}

// One triangle over the target in the colour of the uniform block.
constexpr const char* COVER_VERTEX = R"(#version 450 core
const vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
void main() { gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0); }
)";
// The block is a single vec4, so the buffers bound to it are created with 16 bytes.
constexpr const char* TINT_PIXEL = R"(#version 450 core
layout(std140, binding = 0) uniform Tint { vec4 tint; };
layout(location = 0) out vec4 colour;
void main() { colour = tint; }
)";

// Gives each test a device of its own. Textures and buffers made in a test body are gone before
// TearDown runs, while the device, a member, outlives them. A test that provokes errors on purpose
// has to take them itself, or TearDown reports them as failures.
class GlDeviceDraws : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = make_gl_device(GlSurface{.window = nullptr, .debug = true});
        ASSERT_TRUE(made.has_value()) << made.error().text();
        device = std::move(*made);
    }
    void TearDown() override {
        // googletest calls TearDown even after a fatal failure in SetUp, and then there is no
        // device to ask.
        if (device != nullptr)
            for (const auto& e : device->take_errors()) ADD_FAILURE() << "GL error: " << e;
    }
    // The texture gets every usage these tests need, so one helper serves for upload, drawing,
    // copying either way and reading back.
    std::unique_ptr<GpuTexture> rgba(std::uint32_t width, std::uint32_t height,
                                     TextureFormat format = TextureFormat::Rgba8Unorm) {
        auto texture = device->create_texture({width, height, format,
                                               texture_usage::SAMPLED | texture_usage::RENDER_TARGET |
                                                   texture_usage::COPY_SOURCE | texture_usage::COPY_DESTINATION},
                                              "test");
        EXPECT_TRUE(texture.has_value());
        return std::move(*texture);
    }
    std::unique_ptr<GpuDevice> device;
};

TEST_F(GlDeviceDraws, TextureCopiesMoveARegion) {
    auto source = rgba(4, 4);
    std::vector<std::uint8_t> texels(4 * 4 * 4);
    // Each byte holds its own index, so a copied byte tells where it came from.
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(i);
    device->write_texture(*source, {0, 0, 4, 4}, texels);
    auto destination = rgba(2, 2);
    // The region starts at column 1, row 2. With 16 bytes a row and 4 a texel, its first byte is 2
    // * 16 + 1 * 4 = 36, and its second row starts at 52.
    device->copy_texture(*source, {1, 2, 2, 2}, *destination, 0, 0);
    // 8 is the length of a row in bytes: two texels of 4.
    const auto copied = device->read_back(*destination, 8, std::chrono::seconds{10});
    ASSERT_TRUE(copied.has_value());
    // Rows 2 and 3, columns 1 and 2 of the source, top row first.
    const std::vector<std::uint8_t> expected{36, 37, 38, 39, 40, 41, 42, 43, 52, 53, 54, 55, 56, 57, 58, 59};
    EXPECT_EQ(*copied, expected);
}

// OpenGL applies the scissor and the colour mask to clears too, so begin_pass has to undo what the
// last draw left behind. Without that, the second clear here would change only red, and only in
// the right column.
TEST_F(GlDeviceDraws, UniformsReachThePixelStageAndClearsIgnoreScissorAndMasks) {
    auto target = rgba(2, 2);
    auto program = device->create_program({COVER_VERTEX, TINT_PIXEL}, "tint");
    ASSERT_TRUE(program.has_value()) << program.error().text();
    // The tint is white, so the mask alone keeps green, blue and alpha at their cleared 0.
    auto pipeline = device->create_pipeline({.program = program->get(), .write_mask = colour_mask::RED}, "tint");
    ASSERT_TRUE(pipeline.has_value());
    auto uniforms = device->create_buffer({16, buffer_usage::UNIFORM}, "tint");
    ASSERT_TRUE(uniforms.has_value());
    const float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device->write_buffer(**uniforms, 0, std::span{reinterpret_cast<const std::uint8_t*>(tint), sizeof tint});

    device->begin_pass({.colour = target.get(), .colour_load = LoadOp::Clear, .clear_colour = {0, 0, 0, 0}});
    DrawBindings bindings;
    bindings.uniforms = uniforms->get();
    bindings.viewport = ViewportRect::of({0, 0, 2, 2});
    bindings.scissor = {1, 0, 1, 2};  // the right column only
    // Three vertices starting at 0. The shader finds the corners from gl_VertexID, so no vertex
    // buffer is bound.
    device->draw(**pipeline, bindings, {0, 3});
    auto frame = device->read_back(*target, 8, std::chrono::seconds{10});
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}));

    // The pipeline left a red-only mask and a one-column scissor; the clear still covers everything.
    device->begin_pass({.colour = target.get(), .colour_load = LoadOp::Clear, .clear_colour = {0, 1, 0, 1}});
    frame = device->read_back(*target, 8, std::chrono::seconds{10});
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}));
}

// Linear 0.25 encodes to 137 and 0.6 alpha is 153 either way; 1 and 0 are exact in both.
TEST_F(GlDeviceDraws, SrgbTargetsEncodeDrawsAndClearsAndPlainTargetsDoNot) {
    // One step of tolerance allows for rounding in the conversion to 8 bits.
    const auto expect_bytes = [](const std::vector<std::uint8_t>& actual, const std::vector<int>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1) << "byte " << i;
    };
    const auto read = [this](const GpuTexture& texture) {
        auto bytes = device->read_back(texture, 4, std::chrono::seconds{10});
        EXPECT_TRUE(bytes.has_value());
        return bytes.value_or(std::vector<std::uint8_t>{});
    };
    auto program = device->create_program({COVER_VERTEX, TINT_PIXEL}, "tint");
    ASSERT_TRUE(program.has_value()) << program.error().text();
    // The two pipelines share a program and differ in colour format, which has to match the target
    // of the pass they draw in.
    auto plain_pipeline = device->create_pipeline({.program = program->get()}, "tint");
    auto srgb_pipeline = device->create_pipeline(
        {.program = program->get(), .colour_format = TextureFormat::Rgba8UnormSrgb}, "tint srgb");
    ASSERT_TRUE(plain_pipeline.has_value() && srgb_pipeline.has_value());
    auto uniforms = device->create_buffer({16, buffer_usage::UNIFORM}, "tint");
    ASSERT_TRUE(uniforms.has_value());
    const float tint[4] = {0.25f, 1.0f, 0.0f, 0.6f};
    device->write_buffer(**uniforms, 0, std::span{reinterpret_cast<const std::uint8_t*>(tint), sizeof tint});
    DrawBindings bindings;
    bindings.uniforms = uniforms->get();
    bindings.viewport = ViewportRect::of({0, 0, 1, 1});
    bindings.scissor = {0, 0, 1, 1};

    auto srgb = rgba(1, 1, TextureFormat::Rgba8UnormSrgb);
    device->begin_pass({.colour = srgb.get(), .colour_load = LoadOp::Clear, .clear_colour = {0.25f, 0, 1, 1}});
    expect_bytes(read(*srgb), {137, 0, 255, 255});
    device->draw(**srgb_pipeline, bindings, {0, 3});
    const auto drawn = read(*srgb);
    expect_bytes(drawn, {137, 255, 0, 153});
    auto copy = rgba(1, 1, TextureFormat::Rgba8UnormSrgb);
    // Encoding a second time would show: a stored 137 would become about 194.
    device->copy_texture(*srgb, {0, 0, 1, 1}, *copy, 0, 0);
    EXPECT_EQ(read(*copy), drawn);  // bytes as they are, no second encoding

    // A pipeline made for plain targets draws nothing into an sRGB one; a real run hears of it once, as a warning.
    install_logging({});
    (void)take_console_log_lines();
    const std::string refused = "draw refused: the pipeline's colour format differs from the pass target's";
    device->begin_pass({.colour = srgb.get(), .colour_load = LoadOp::Clear, .clear_colour = {0, 0, 0, 1}});
    device->draw(**plain_pipeline, bindings, {0, 3});
    device->draw(**plain_pipeline, bindings, {0, 3});
    EXPECT_EQ(read(*srgb), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    // Both refused draws are listed here, while the log below gets one line. Taking them also
    // keeps TearDown from failing the test.
    EXPECT_EQ(device->take_errors(), (std::vector<std::string>{refused, refused}));
    EXPECT_EQ(take_console_log_lines(),
              (std::vector<std::string>{"WARN: " + refused + " (later ones of this kind are not logged)"}));

    // The next plain pass after the sRGB one neither encodes its clear nor its draw.
    auto plain = rgba(1, 1);
    device->begin_pass({.colour = plain.get(), .colour_load = LoadOp::Clear, .clear_colour = {0.25f, 0, 1, 1}});
    // Without encoding, 0.25 is stored as 0.25 * 255, rounded to 64, where the sRGB target held
    // 137.
    expect_bytes(read(*plain), {64, 0, 255, 255});
    device->draw(**plain_pipeline, bindings, {0, 3});
    expect_bytes(read(*plain), {64, 255, 0, 153});
}

}  // namespace
}  // namespace ostwend::platform
