#pragma once
// The fuzz targets one program holds, each entry point under its own name (the program's generated list).
#include <cstddef>
#include <cstdint>

namespace ostwend::fuzz {

struct Target {
    const char* name;
    int (*entry)(const std::uint8_t* data, std::size_t size);
};

extern const Target targets[];
extern const std::size_t target_count;

}  // namespace ostwend::fuzz
