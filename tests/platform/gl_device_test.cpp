#include "platform/gl_device.hpp"

#include <cstdint>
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
    const std::vector<std::uint8_t> too_long(32);
    (*device)->write_buffer(**buffer, 0, too_long);  // past the end of the buffer
    EXPECT_FALSE((*device)->take_errors().empty());
    EXPECT_TRUE((*device)->take_errors().empty());
}

TEST(GlDevice, RefusedShadersGiveTheStageAndTheDriversLog) {
    auto device = make_gl_device(GlSurface{.window = nullptr, .debug = true});
    ASSERT_TRUE(device.has_value()) << device.error().text();
    constexpr const char* VERTEX = "#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    constexpr const char* BROKEN = "#version 450 core\nvoid main() { undeclared = 1; }\n";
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

}  // namespace
}  // namespace ostwend::platform
