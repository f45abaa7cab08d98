#pragma once

// The C library's single-precision sine and cosine. Character placements take their angles through these, not
// through the console's own trigonometry; everything else uses native_trig.

namespace ostwend::data {

/// sinf(x) of the C library.
float host_sinf(float x);
/// cosf(x) of the C library.
float host_cosf(float x);

}  // namespace ostwend::data
