// Dear ImGui's SDL2 backend as the options overlay's input adapter.

#include "client/options/player_options.hpp"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

namespace ostwend::client {
namespace {

// bound_ doubles as the attached flag: it is set only after the backend has started, and cleared
// by detach. While it is null, events are ignored and new_frame reports an error. Except in the
// destructor, backend calls act on the current ImGui context, so the caller must have the bound
// one current.
class SdlOptionsAdapter final : public OptionsInputAdapter {
public:
    explicit SdlOptionsAdapter(SDL_Window* window) : window_(window) {}
    // Switches to the bound context for the shutdown and puts the caller's back afterwards. The
    // bound context must therefore still exist when an attached adapter is destroyed.
    ~SdlOptionsAdapter() override {
        if (bound_ == nullptr) return;
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(bound_);
        ImGui_ImplSDL2_Shutdown();
        ImGui::SetCurrentContext(previous);
    }

    std::optional<std::string> attach() override {
        if (bound_ != nullptr) return std::nullopt;
        if (!ImGui_ImplSDL2_InitForOpenGL(window_, SDL_GL_GetCurrentContext()))
            return std::string("Could not attach options input to the window");
        bound_ = ImGui::GetCurrentContext();
        // Nothing in the options window takes text: composition stays off while it is attached.
        SDL_StopTextInput();
        return std::nullopt;
    }

    std::optional<std::string> detach() override {
        if (bound_ == nullptr) return std::nullopt;
        ImGui_ImplSDL2_Shutdown();
        bound_ = nullptr;
        // Puts back the default cursor and the text input that attach stopped.
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_StartTextInput();
        return std::nullopt;
    }

    std::optional<std::string> process_event(const SDL_Event& event) override {
        if (bound_ == nullptr) return std::nullopt;
        // Key events with a scancode outside SDL's range are dropped before the backend, without
        // an error.
        if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) &&
            (event.key.keysym.scancode < 0 || event.key.keysym.scancode >= SDL_NUM_SCANCODES))
            return std::nullopt;
        ImGui_ImplSDL2_ProcessEvent(&event);
        return std::nullopt;
    }

    std::optional<std::string> new_frame() override {
        if (bound_ == nullptr) return std::string("options input is not attached");
        ImGui_ImplSDL2_NewFrame();
        return std::nullopt;
    }

    std::optional<std::string> prepare_render() override { return std::nullopt; }

private:
    SDL_Window* window_;
    ImGuiContext* bound_ = nullptr;  // the context the backend is bound to
};

}  // namespace

OptionsAdapterMaker sdl_options_adapter(SDL_Window* window) {
    return [window]() -> std::expected<std::unique_ptr<OptionsInputAdapter>, std::string> {
        // Checked when the maker runs, not when it is built. The window is captured as a plain
        // pointer and must outlive the adapter.
        if (window == nullptr) return std::unexpected(std::string("no game window for the options input"));
        return std::make_unique<SdlOptionsAdapter>(window);
    };
}

}  // namespace ostwend::client
