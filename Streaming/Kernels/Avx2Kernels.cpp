// The AVX2 kernel table: the SSSE3/SSE4.1 kernels over 256-bit registers, two groups
// of four samples per step (byte shuffles stay within each 128-bit half). Built for
// x86 whatever the build's baseline; selection uses it only where the processor has
// AVX2.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define KERNELS_TARGET __attribute__((target("avx2")))
#include "Streaming/Kernels/KernelTableBuilder.h"
#include "Streaming/Kernels/SimdKernelFamily.h"

namespace Streaming {
namespace Simd {
namespace {

struct V256 {
    using R = __m256i;
    static constexpr uint32_t kLanes = 8;
    static constexpr uint32_t kGroups = 2;  // 128-bit groups of four samples per step

    KERNELS_TARGET static R Table(const Bytes16& bytes)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data())));
    }
    // Packed samples narrower than four bytes: each half loads its own group.
    template <size_t GroupBytes> KERNELS_TARGET static R Load(const uint8_t* p)
    {
        if constexpr (GroupBytes == 16)
            return _mm256_loadu_si256(reinterpret_cast<const R*>(p));
        else
            return _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + GroupBytes)), 1);
    }
    // Only the groups' own bytes, packed together first so a step takes one or two
    // stores: a store that spilled into the next group would make that group's load
    // wait for it (a load that spans two stores is not forwarded).
    template <size_t GroupBytes> KERNELS_TARGET static void Store(uint8_t* p, R v)
    {
        if constexpr (GroupBytes == 16) {
            _mm256_storeu_si256(reinterpret_cast<R*>(p), v);
        } else if constexpr (GroupBytes == 8) {
            const R packed = _mm256_permute4x64_epi64(v, 0b1000);  // quadwords 0 and 2
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
        } else {
            static_assert(GroupBytes == 12);
            const R packed = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(packed));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(packed, 1));
        }
    }
    KERNELS_TARGET static R Lanes(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const R*>(p)); }
    KERNELS_TARGET static R Splat(int32_t v) { return _mm256_set1_epi32(v); }
    KERNELS_TARGET static R Splat64(int64_t v) { return _mm256_set1_epi64x(v); }
    KERNELS_TARGET static R Shuffle(R v, R table) { return _mm256_shuffle_epi8(v, table); }
    KERNELS_TARGET static R And(R a, R b) { return _mm256_and_si256(a, b); }
    KERNELS_TARGET static R Or(R a, R b) { return _mm256_or_si256(a, b); }
    KERNELS_TARGET static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
    KERNELS_TARGET static R Add32(R a, R b) { return _mm256_add_epi32(a, b); }
    KERNELS_TARGET static R AddSaturating16(R a, R b) { return _mm256_adds_epi16(a, b); }
    KERNELS_TARGET static R Sub32(R a, R b) { return _mm256_sub_epi32(a, b); }
    KERNELS_TARGET static R MultiplyUnsigned(R a, R b) { return _mm256_mul_epu32(a, b); }
    KERNELS_TARGET static R Add64(R a, R b) { return _mm256_add_epi64(a, b); }
    KERNELS_TARGET static R Equal32(R a, R b) { return _mm256_cmpeq_epi32(a, b); }
    KERNELS_TARGET static R Sign(R v) { return _mm256_srai_epi32(v, 31); }
    KERNELS_TARGET static R High64(R v) { return _mm256_srli_epi64(v, 32); }
    KERNELS_TARGET static R Low64ToHigh(R v) { return _mm256_slli_epi64(v, 32); }
    KERNELS_TARGET static R BlendOdd(R even, R odd) { return _mm256_blend_epi32(even, odd, 0xAA); }
    KERNELS_TARGET static R Multiply(R a, R b) { return _mm256_mul_epi32(a, b); }
    KERNELS_TARGET static R Select(R mask, R a, R b) { return _mm256_blendv_epi8(b, a, mask); }
    KERNELS_TARGET static R SelectBySign(R mask, R a, R b)
    {
        return _mm256_castps_si256(
            _mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), _mm256_castsi256_ps(mask)));
    }
};

constexpr KernelTable kTable = Detail::BuildTable<Family<V256>>("avx2", InstructionSet::Avx2);

} // namespace
} // namespace Simd

const KernelTable& Avx2Kernels() { return Simd::kTable; }

} // namespace Streaming

#endif
