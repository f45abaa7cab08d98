#include "platform/gl_device.hpp"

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

}  // namespace
}  // namespace ostwend::platform
