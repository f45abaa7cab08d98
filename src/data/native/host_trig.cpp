/*
 * Forwards single-precision sine and cosine to the C library's float functions.
 */
#include "data/native/host_trig.hpp"

#include <math.h>

namespace ostwend::data {

float host_sinf(float x) { return ::sinf(x); }
float host_cosf(float x) { return ::cosf(x); }

}  // namespace ostwend::data
