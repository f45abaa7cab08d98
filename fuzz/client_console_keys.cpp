// Drives the developer console with the input: the bytes before the first NUL are pushed as output text, then
// each pair of bytes is one key press (scancode, typed byte; the scancode's top bit is Control), and every
// sixteenth press the console is drawn. The model's invariants must hold throughout.

#include "client/console/console.hpp"
#include "desktop/font_text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Types arbitrary keys into an open developer console, mixed with wheel, pointer and drawing
// calls, and traps as soon as the cursor, the input line or a list breaks its limits. The font is
// made once from constant sheets and shared by all runs; the console itself is new for each input.
std::shared_ptr<const ostwend::client::GameFont> fuzz_console_font() {
    static const auto font = [] {
        std::array<std::uint32_t, 16> palette{};
        // The product is taken before the OR: n = 5 gives 0x55 | 0x80000000 = 0x80000055.
        for (std::uint32_t n = 0; n < 16; ++n) palette[n] = (n * 0x11u) | 0x40000000u * (n % 3);
        auto bundle = ostwend::desktop::install_font_sheets(
            std::vector<std::uint8_t>(ostwend::desktop::SMALL_FONT_BYTES, 0x21),
            std::vector<std::uint8_t>(ostwend::desktop::FONT_SHEETS_BYTES, 0),
            std::vector<std::uint8_t>(ostwend::desktop::EXTRA_SHEET_BYTES, 0), palette);
        return std::make_shared<const ostwend::client::GameFont>(std::move(*bundle));
    }();
    return font;
}

bool fuzz_console_printable(std::string_view s) {
    // Bytes from 0x80 up fail whether char is signed or not; an empty string passes.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::client;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto nul = bytes.find('\0');
    DeveloperConsole console;
    console.model.font = fuzz_console_font();
    set_console_open(console, true, "fps [on|off]  counter\nfps_cap [N]  cap\naa [on|off]  edge anti-aliasing");
    console_queue_text(console.model, bytes.substr(0, nul));
    // Without a NUL the whole input is output text and there are no keys.
    std::string_view keys = nul == std::string_view::npos ? std::string_view{} : bytes.substr(nul + 1);
    // An odd byte at the end has no partner and is ignored.
    for (std::size_t i = 0; i + 1 < keys.size(); i += 2) {
        const auto key = static_cast<std::uint8_t>(keys[i]);
        const char typed = keys[i + 1];
        // A key may have closed the console; opening it again lets the remaining keys reach it.
        if (!console.view.open) set_console_open(console, true, "");
        (void)console_key_input(console, key & 0x7F, std::string_view(&typed, 1), (key & 0x80) != 0);
        // The whole byte is compared, so scancode 0x7F with Control (0xFF) doesn't scroll. The
        // typed byte is read as signed: 0xFC is -4 and scrolls by -1.0.
        if (key == 0x7F) console_mouse_wheel(console, static_cast<float>(static_cast<std::int8_t>(typed)) / 4.0f);
        if (key == 0x7E) (void)console_pointer_hit(console, static_cast<std::uint8_t>(typed) * 5.0, 30.0);
        // i moves by two, so this is true on the first press and on every sixteenth after it;
        // widths run from 640 to 895.
        if (i % 32 == 0) (void)console_overlay_texture(console, 640 + static_cast<std::uint8_t>(typed), 480, ConsolePanelStatus{});
        const ConsoleModel& m = console.model;
        // The cursor may equal the input's length, which is the place after the last character.
        if (m.cursor > m.input.size() || m.input.size() > CONSOLE_INPUT_CHARS || !fuzz_console_printable(m.input) ||
            m.history.size() > CONSOLE_HISTORY_ENTRIES || m.output.size() > CONSOLE_OUTPUT_LINES)
            __builtin_trap();
    }
    // This also runs when the input held no keys and the loop above checked nothing.
    for (const std::string& line : console.model.output)
        if (line.size() > CONSOLE_LINE_CHARS || !fuzz_console_printable(line)) __builtin_trap();
    return 0;
}
