#pragma once

// Hot pixel loops may be compiled twice, for AVX2 and for the baseline, and
// picked at load time. Results must not depend on the variant chosen: use it
// only on integer loops or float loops whose operation order is fixed.
// Sanitizers instrument the load-time resolvers too, which then run before
// the sanitizer's runtime is ready (ThreadSanitizer crashes at start).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TINTORA_NO_CLONES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TINTORA_NO_CLONES 1
#endif

#if defined(__x86_64__) && defined(__linux__) && !defined(TINTORA_NO_CLONES)
#define TINTORA_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define TINTORA_HOT_LOOP
#endif

// Kernels written for one instruction set (AVX-512 VBMI byte tables) run only
// where the processor has it and while this allows them. Tests switch them
// off to check that both roads give the same bytes.
namespace tintora {
bool WideKernelsAllowed();
void AllowWideKernels(bool allowed);
// True where the processor has AVX-512 F, BW and VBMI (x86-64 only).
bool HasAvx512Vbmi();
}  // namespace tintora
