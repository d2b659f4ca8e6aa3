// Build settings shared by the per-pixel generators; include it last, in .cpp
// files only. Hot loops are also built for AVX2 and AVX-512 (x86-64-v4) and
// picked at run time where the toolchain supports function clones; the
// arithmetic is the same IEEE single precision without contraction, so every
// path gives bit-identical bytes.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define TAV_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#define TAV_HAVE_VECTOR_CLONES 1
#else
#define TAV_VECTOR_CLONES
#endif

// Bit-exact results need every product rounded before it is added: no fused
// multiply-add contraction, whatever the target flags of a build.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif
