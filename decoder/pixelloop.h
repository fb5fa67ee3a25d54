#pragma once
// GS_PIXEL_LOOP marks a pixel loop that gets an AVX2 variant beside the
// portable one, chosen at run time. Not under ThreadSanitizer, whose
// instrumented choice would run before it starts.

#if defined(__SANITIZE_THREAD__)
#define GS_PIXEL_LOOP
#else
#define GS_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#endif
