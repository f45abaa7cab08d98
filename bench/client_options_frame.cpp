// One options overlay frame on the Chat tab (the longest) at 1280 x 720 on an EGL surfaceless context: the
// Dear ImGui frame around the options window, its rows and the OpenGL backend's submission, per redraw, each frame
// finished before the next. The wall time is the whole frame, the driver's raster included; the CPU time is the
// calling thread's, which leaves the raster out where the driver rasterises on threads of its own (a software
// driver on two or more cores) or on a GPU.
#include "client/options/options_tabs.hpp"
#include "client/options/player_options.hpp"
#include "platform/gl_device.hpp"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace {

using namespace ostwend::client;

bool options_bench_select_tab(const char* name);

/// The host calls it with its context current: the second frame asks for the Chat tab.
class OptionsBenchAdapter final : public OptionsInputAdapter {
public:
    std::optional<std::string> attach() override {
        for (int k = 0; k < ImGuiKey_COUNT; ++k) ImGui::GetIO().KeyMap[k] = 400 + k;
        return std::nullopt;
    }
    std::optional<std::string> detach() override { return std::nullopt; }
    std::optional<std::string> process_event(const SDL_Event&) override { return std::nullopt; }
    std::optional<std::string> new_frame() override {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        context = ImGui::GetCurrentContext();
        if (++frames == 2 && !options_bench_select_tab("Chat")) return std::string("no Chat tab");
        return std::nullopt;
    }
    std::optional<std::string> prepare_render() override { return std::nullopt; }

    ImGuiContext* context = nullptr;

private:
    int frames = 0;
};

/// Asks the options window's tab bar to show the named tab on the next frame.
bool options_bench_select_tab(const char* name) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int n = 0; n < g.TabBars.GetMapSize(); ++n) {
        ImGuiTabBar* bar = g.TabBars.TryGetMapData(n);
        if (bar == nullptr) continue;
        for (const ImGuiTabItem& tab : bar->Tabs) {
            if (std::strcmp(bar->GetTabName(&tab), name) != 0) continue;
            bar->NextSelectedTabId = tab.ID;
            return true;
        }
    }
    return false;
}

void BM_OptionsFrameChatTab(benchmark::State& state) {
    auto device = ostwend::platform::make_gl_device(ostwend::platform::GlSurface{.window = nullptr});
    if (!device) {
        state.SkipWithError(("no EGL surfaceless context: " + std::string(device.error().text())).c_str());
        return;
    }
    constexpr std::uint32_t W = 1280, H = 720;
    GLuint texture = 0, framebuffer = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, W, H);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);

    OptionsOverlay host;
    OptionsSnapshot snapshot;
    snapshot.chat.enabled = true;
    const OptionsTarget target{framebuffer, W, H};
    set_options_open(host, true);
    OptionsBenchAdapter* adapter = nullptr;
    const OptionsAdapterMaker window = [&adapter]() -> std::expected<std::unique_ptr<OptionsInputAdapter>, std::string> {
        auto made = std::make_unique<OptionsBenchAdapter>();
        adapter = made.get();
        return made;
    };
    const auto frame = [&] { return build_imgui_frame(host, window, target, snapshot); };
    (void)frame();
    (void)frame();
    if (host.selected_tab != OPTIONS_CHAT_TAB) state.SkipWithError("the Chat tab is not shown");  // no iterations
    // Without the finish a threaded driver queues the frames' raster and the timing sees only their submission.
    for (auto _ : state) {
        auto drawn = frame();
        benchmark::DoNotOptimize(drawn);
        glFinish();
    }
    if (adapter != nullptr && adapter->context != nullptr) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(adapter->context);
        if (const ImDrawData* data = ImGui::GetDrawData()) {
            int commands = 0;
            for (int n = 0; n < data->CmdListsCount; ++n) commands += data->CmdLists[n]->CmdBuffer.Size;
            state.counters["draws"] = commands;
            state.counters["vertices"] = data->TotalVtxCount;
        }
        ImGui::SetCurrentContext(previous);
    }
    host.adapter.reset();
    host.imgui.reset();
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}
BENCHMARK(BM_OptionsFrameChatTab)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
