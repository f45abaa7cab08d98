#pragma once

// A stable sort that works in place and allocates nothing, for the field's short per-step lists: each element
// is moved back behind the last earlier one that is not greater, so equal elements keep their order. An already
// ordered list costs one comparison per element.

#include <algorithm>
#include <iterator>

namespace ostwend::client {

template <class It, class Less>
void stable_order(It first, It last, Less less) {
    if (first == last) return;
    for (It i = std::next(first); i != last; ++i) {
        if (!less(*i, *std::prev(i))) continue;
        const It at = std::upper_bound(first, i, *i, less);
        std::rotate(at, i, std::next(i));
    }
}

}  // namespace ostwend::client
