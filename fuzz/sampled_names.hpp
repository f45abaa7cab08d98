#pragma once
// Name lookups scan the object table in order (and a named texture lookup parses the whole member), so a target
// looks up a spread of a few of the names rather than all of them: every name of a large member would make the
// run quadratic in the target, not in the code.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace ostwend::fuzz {

template <class Object>
std::vector<const Object*> sampled_objects(const std::vector<Object>& objects, std::size_t count = 256) {
    std::vector<const Object*> out;
    const std::size_t step = std::max<std::size_t>(1, objects.size() / count);
    for (std::size_t i = 0; i < objects.size() && out.size() < count; i += step) out.push_back(&objects[i]);
    if (!objects.empty() && out.back() != &objects.back()) out.push_back(&objects.back());
    return out;
}

}  // namespace ostwend::fuzz
