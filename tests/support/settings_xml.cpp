/*
 * Composes a small settings document as text and moves text to and from disk for tests. The
 * document comes from a fixed table of required elements, from which one may be dropped and after
 * which further elements may be added. The two file helpers work byte for byte, so written text
 * reads back unchanged.
 */
#include "support/settings_xml.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace ostwend::support {

std::string minimal_settings_xml(std::string_view extra, std::string_view omit, std::string_view root) {
    static const std::pair<const char*, const char*> required[] = {
        {"server_address", "127.0.0.1:24801"}, {"resolution", "960x720"}, {"fullscreen", "false"},
        {"vsync", "true"},                     {"fps_cap", "240"},        {"graphics", "original"},
        {"render_scale", "4"},                 {"aspect_mode", "original"}, {"backend", "auto"},
        {"mute", "false"},
    };
    std::string out = "<" + std::string(root) + ">";
    for (const auto& [name, value] : required) {
        // The default empty `omit` equals no key, so the ten elements stay.
        if (omit == name) continue;
        out += "<" + std::string(name) + ">" + value + "</" + name + ">";
    }
    out += extra;
    out += "</" + std::string(root) + ">";
    return out;
}

void write_text_file(const std::string& path, std::string_view text) {
    const std::filesystem::path p(path);
    // A bare file name such as "a.xml" has no parent folder to create.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that did not open yields no characters, hence "".
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ostwend::support
