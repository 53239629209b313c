// Processor tests (MMX, and the vector level that chooses the wider blitters) and the MMX
// memory copy and fill that replace memcpy and memset on processors with MMX but not SSE2.
#include <cstring>

#include "gfx/image.h"
#include "gfx/sanitizer_checks.h"

#if defined(__i386__) || defined(__x86_64__)
#define TILEVIEW_X86 1
// The 32-bit build does not assume MMX for the whole program; only these routines use it.
#define MMX_CODE __attribute__((target("mmx")))
#else
#define TILEVIEW_X86 0
#define MMX_CODE
#endif

namespace {

#if TILEVIEW_X86
// Flips the ID bit (bit 21) of the flags register and reads the register back; returns the
// XOR of the value before and after, so bit 21 is set when the bit can be changed (the
// processor has CPUID). The original flags are put back.
uintptr_t toggle_id_flag() {
    uintptr_t before;
    uintptr_t after;
#if defined(__x86_64__)
    // Step over the red zone below the stack pointer before pushing.
    __asm__ volatile(
        "sub $128, %%rsp\n\t"
        "pushfq\n\t"
        "pop %0\n\t"
        "mov %0, %1\n\t"
        "xor $0x200000, %1\n\t"
        "push %1\n\t"
        "popfq\n\t"
        "pushfq\n\t"
        "pop %1\n\t"
        "push %0\n\t"
        "popfq\n\t"
        "add $128, %%rsp"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
#else
    __asm__ volatile(
        "pushfl\n\t"
        "pop %0\n\t"
        "mov %0, %1\n\t"
        "xor $0x200000, %1\n\t"
        "push %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "pop %1\n\t"
        "push %0\n\t"
        "popfl"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
#endif
    return before ^ after;
}

// The feature words of CPUID leaf 1.
struct CpuFeatures {
    uint32_t ecx;
    uint32_t edx;
};

CpuFeatures cpuid_leaf1() {
    uint32_t eax = 1;
    uint32_t ebx;
    uint32_t ecx = 0;
    uint32_t edx;
    __asm__ volatile("cpuid" : "+a"(eax), "=b"(ebx), "+c"(ecx), "=d"(edx));
    return {ecx, edx};
}

constexpr uint32_t CPUID_EDX_MMX = 1u << 23;
constexpr uint32_t CPUID_EDX_SSE2 = 1u << 26;
constexpr uint32_t CPUID_ECX_SSSE3 = 1u << 9;
#endif

int32_t detect_simd_level() {
#if TILEVIEW_X86
    if (!(toggle_id_flag() & 0x200000)) {
        return SIMD_NONE;
    }
    const CpuFeatures features = cpuid_leaf1();
    if (!(features.edx & CPUID_EDX_MMX)) {
        return SIMD_NONE;
    }
    if (!(features.edx & CPUID_EDX_SSE2)) {
        return SIMD_MMX;
    }
    return features.ecx & CPUID_ECX_SSSE3 ? SIMD_SSSE3 : SIMD_SSE2;
#else
    return SIMD_NONE;
#endif
}

}  // namespace

int32_t simd_level_limit = SIMD_SSSE3;

int32_t simd_level() {
    static const int32_t detected = detect_simd_level();
    return detected < simd_level_limit ? detected : simd_level_limit;
}

int32_t has_mmx() {
#if TILEVIEW_X86
    if (!(toggle_id_flag() & 0x200000)) {
        return 0;
    }
    return (cpuid_leaf1().edx & CPUID_EDX_MMX) ? 1 : 0;
#else
    return 0;
#endif
}

// Both routines work from the low bits of count up: 1, 2 and 4 bytes first, then whole 8-byte
// blocks through an MMX register, followed by EMMS so that floating-point code works again.
// No MMX instruction runs (and no EMMS) when no whole block is left.

MMX_CODE void* mmx_mem_copy(void* destination, const void* source, size_t count) {
    // The block moves below are assembly.
    sanitizer_check_range(source, count, false);
    sanitizer_check_range(destination, count, true);
    uint8_t* d = static_cast<uint8_t*>(destination);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    if (count & 1) {
        *d++ = *s++;
    }
    if (count & 2) {
        std::memcpy(d, s, 2);
        d += 2;
        s += 2;
    }
    if (count & 4) {
        std::memcpy(d, s, 4);
        d += 4;
        s += 4;
    }
    size_t blocks = count >> 3;
    if (blocks == 0) {
        return destination;
    }
#if TILEVIEW_X86
    __asm__ volatile(
        "1:\n\t"
        "movq (%[s]), %%mm0\n\t"
        "movq %%mm0, (%[d])\n\t"
        "add $8, %[s]\n\t"
        "add $8, %[d]\n\t"
        "dec %[n]\n\t"
        "jnz 1b\n\t"
        "emms"
        : [d] "+r"(d), [s] "+r"(s), [n] "+r"(blocks)
        :
        : "mm0", "cc", "memory");
#else
    std::memcpy(d, s, blocks * 8);
#endif
    return destination;
}

MMX_CODE void* mmx_mem_fill(void* destination, int value, size_t count) {
    sanitizer_check_range(destination, count, true);
    uint8_t* d = static_cast<uint8_t*>(destination);
    const uint32_t pattern = (static_cast<uint32_t>(value) & 0xFF) * 0x01010101u;
    if (count & 1) {
        *d++ = static_cast<uint8_t>(pattern);
    }
    if (count & 2) {
        std::memcpy(d, &pattern, 2);
        d += 2;
    }
    if (count & 4) {
        std::memcpy(d, &pattern, 4);
        d += 4;
    }
    size_t blocks = count >> 3;
    if (blocks == 0) {
        return destination;
    }
#if TILEVIEW_X86
    __asm__ volatile(
        "movd %[p], %%mm0\n\t"
        "punpckldq %%mm0, %%mm0\n\t"
        "1:\n\t"
        "movq %%mm0, (%[d])\n\t"
        "add $8, %[d]\n\t"
        "dec %[n]\n\t"
        "jnz 1b\n\t"
        "emms"
        : [d] "+r"(d), [n] "+r"(blocks)
        : [p] "r"(pattern)
        : "mm0", "cc", "memory");
#else
    std::memset(d, static_cast<int>(pattern & 0xFF), blocks * 8);
#endif
    return destination;
}
