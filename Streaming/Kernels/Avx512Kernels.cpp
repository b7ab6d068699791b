// The AVX-512 kernel table: the SSSE3/SSE4.1 kernels over 512-bit registers, four
// groups of four samples per step (byte shuffles stay within each 128-bit quarter),
// with mask registers for the selects and a three-input logic op for the overflow test
// of the saturating sums. Built for x86 whatever the build's baseline; selection uses
// it only where the processor has AVX-512 F, BW, DQ and VL.
#if defined(__x86_64__) || defined(__i386__)

// GCC 12 warns inside its own AVX-512 header, where many intrinsics start from a
// deliberately undefined register, once they are inlined with optimisation.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#define KERNELS_TARGET __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
#include "Streaming/Kernels/KernelTableBuilder.h"
#include "Streaming/Kernels/SimdKernelFamily.h"

namespace Streaming {
namespace Simd {
namespace {

struct V512 {
    using R = __m512i;
    static constexpr uint32_t kLanes = 16;
    static constexpr uint32_t kGroups = 4;  // 128-bit groups of four samples per step

    KERNELS_TARGET static R Table(const Bytes16& bytes)
    {
        return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
    }
    // Packed samples narrower than four bytes: the step's bytes are loaded and each
    // group moved to the start of its own quarter. The 12-byte groups' 48 bytes come
    // in one 64-byte load (LoadReach tells the walk so); no access is masked, as a
    // masked one counts at its full width when a load is checked against the stores
    // in flight, so the next step's load of the destination would wait for this
    // step's store.
    template <size_t GroupBytes> static constexpr size_t LoadReach() { return GroupBytes == 8 ? 32 : 64; }
    template <size_t GroupBytes> KERNELS_TARGET static R Load(const uint8_t* p)
    {
        if constexpr (GroupBytes == 16) {
            return _mm512_loadu_si512(p);
        } else if constexpr (GroupBytes == 8) {
            const R packed = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
            return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3), packed);
        } else {
            static_assert(GroupBytes == 12);
            const R packed = _mm512_loadu_si512(p);
            return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0),
                                            packed);
        }
    }
    // Only the groups' own bytes, packed together first: a store that spilled into
    // the next group would make that group's load wait for it.
    template <size_t GroupBytes> KERNELS_TARGET static void Store(uint8_t* p, R v)
    {
        if constexpr (GroupBytes == 16) {
            _mm512_storeu_si512(p, v);
        } else if constexpr (GroupBytes == 8) {
            const R packed = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 0, 2, 4, 6), v);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(packed));
        } else {
            static_assert(GroupBytes == 12);
            const R packed = _mm512_permutexvar_epi32(
                _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0), v);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_castsi512_si256(packed));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm512_extracti32x4_epi32(packed, 2));
        }
    }
    KERNELS_TARGET static R Lanes(const int32_t* p) { return _mm512_loadu_si512(p); }
    KERNELS_TARGET static R Splat(int32_t v) { return _mm512_set1_epi32(v); }
    KERNELS_TARGET static R Splat64(int64_t v) { return _mm512_set1_epi64(v); }
    KERNELS_TARGET static R Shuffle(R v, R table) { return _mm512_shuffle_epi8(v, table); }
    KERNELS_TARGET static R And(R a, R b) { return _mm512_and_si512(a, b); }
    KERNELS_TARGET static R Or(R a, R b) { return _mm512_or_si512(a, b); }
    KERNELS_TARGET static R Xor(R a, R b) { return _mm512_xor_si512(a, b); }
    KERNELS_TARGET static R Add32(R a, R b) { return _mm512_add_epi32(a, b); }
    KERNELS_TARGET static R AddSaturating16(R a, R b) { return _mm512_adds_epi16(a, b); }
    KERNELS_TARGET static R Sub32(R a, R b) { return _mm512_sub_epi32(a, b); }
    KERNELS_TARGET static R MultiplyUnsigned(R a, R b) { return _mm512_mul_epu32(a, b); }
    KERNELS_TARGET static R Add64(R a, R b) { return _mm512_add_epi64(a, b); }
    KERNELS_TARGET static R Equal32(R a, R b) { return _mm512_movm_epi32(_mm512_cmpeq_epi32_mask(a, b)); }
    KERNELS_TARGET static R Sign(R v) { return _mm512_srai_epi32(v, 31); }
    KERNELS_TARGET static R High64(R v) { return _mm512_srli_epi64(v, 32); }
    KERNELS_TARGET static R Low64ToHigh(R v) { return _mm512_slli_epi64(v, 32); }
    KERNELS_TARGET static R BlendOdd(R even, R odd) { return _mm512_mask_blend_epi32(0xAAAA, even, odd); }
    KERNELS_TARGET static R Multiply(R a, R b) { return _mm512_mul_epi32(a, b); }
    KERNELS_TARGET static R Select(R mask, R a, R b)
    {
        return _mm512_mask_blend_epi32(_mm512_movepi32_mask(mask), b, a);
    }
    KERNELS_TARGET static R SelectBySign(R mask, R a, R b)
    {
        return _mm512_mask_blend_epi32(_mm512_movepi32_mask(mask), b, a);
    }
    // One shuffle under a mask: the even lanes take their product's high half, the
    // odd ones keep theirs.
    KERNELS_TARGET static R HighHalves(R even, R odd)
    {
        return _mm512_mask_shuffle_epi32(odd, 0x5555, even, _MM_PERM_DDBB);
    }
    KERNELS_TARGET static R SubtractWhereNegative(R v, R x, R amount)
    {
        return _mm512_mask_sub_epi32(v, _mm512_movepi32_mask(x), v, amount);
    }
    // The overflow test (a ^ sum) & (b ^ sum) is one three-input logic op, and the
    // limit goes in under a mask.
    KERNELS_TARGET static R AddSaturating32(R a, R b)
    {
        const R sum = _mm512_add_epi32(a, b);
        const __mmask16 overflow = _mm512_movepi32_mask(_mm512_ternarylogic_epi32(a, b, sum, 0x42));
        const R limit = _mm512_xor_si512(_mm512_srai_epi32(a, 31), _mm512_set1_epi32(0x7FFFFFFF));
        return _mm512_mask_mov_epi32(sum, overflow, limit);
    }
};

constexpr KernelTable kTable = Detail::BuildTable<Family<V512>>("avx512", InstructionSet::Avx512);

} // namespace
} // namespace Simd

const KernelTable& Avx512Kernels() { return Simd::kTable; }

} // namespace Streaming

#endif
