#pragma once

// Whether the processor and the system let this program use an instruction set, as the loader found out when the
// process started. GCC's __builtin_cpu_supports brings a constructor that asks the processor again at every start
// of the program and of the studio's module, some thirteen cpuid instructions each, and on a virtual machine each
// one is an exit to the host (6 µs here).

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

#include <sys/platform/x86.h>

namespace text::processor {

inline bool has_ssse3() {
    return CPU_FEATURE_ACTIVE(SSSE3);
}
inline bool has_avx2() {
    return CPU_FEATURE_ACTIVE(AVX2);
}
// AVX-512's foundation and its byte and word instructions.
inline bool has_avx512_bytes() {
    return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW);
}
inline bool has_avx512_vbmi() {
    return CPU_FEATURE_ACTIVE(AVX512_VBMI);
}

} // namespace text::processor

#endif
