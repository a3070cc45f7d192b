#pragma once

// Marks a hot loop's function for a second build that uses the wider vectors of processors with AVX2,
// chosen once when the library is loaded. The choice runs before the thread sanitizer's runtime is
// ready (it crashes there), so sanitized builds keep the one portable build.
#if defined(__SANITIZE_THREAD__)
#define TONMORPH_WIDE_VECTORS
#else
#define TONMORPH_WIDE_VECTORS [[gnu::target_clones("avx2", "default")]]
#endif
