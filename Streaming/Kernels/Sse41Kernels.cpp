// The SSSE3/SSE4.1 kernel table: 128-bit lanes, byte shuffles for every layout and
// signed 32x32->64 multiplies for the gains. Built for x86 whatever the build's
// baseline; selection uses it only where the processor has both instruction sets.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define KERNELS_TARGET __attribute__((target("ssse3,sse4.1")))
#include "Streaming/Kernels/KernelTableBuilder.h"
#include "Streaming/Kernels/SimdKernelFamily.h"

namespace Streaming {
namespace Simd {
namespace {

struct V128 {
    using R = __m128i;
    static constexpr uint32_t kLanes = 4;
    static constexpr uint32_t kGroups = 1;  // 128-bit groups of four samples per step

    KERNELS_TARGET static R Table(const Bytes16& bytes) { return _mm_loadu_si128(reinterpret_cast<const R*>(bytes.data())); }
    template <size_t GroupBytes> KERNELS_TARGET static R Load(const uint8_t* p)
    {
        return _mm_loadu_si128(reinterpret_cast<const R*>(p));
    }
    // Only the group's own bytes: a store that spilled into the next group would make
    // that group's load wait for it (a load that spans two stores is not forwarded).
    template <size_t GroupBytes> KERNELS_TARGET static void Store(uint8_t* p, R v)
    {
        if constexpr (GroupBytes == 16) {
            _mm_storeu_si128(reinterpret_cast<R*>(p), v);
        } else {
            _mm_storel_epi64(reinterpret_cast<R*>(p), v);
            if constexpr (GroupBytes == 12) {
                const int32_t last = _mm_extract_epi32(v, 2);
                std::memcpy(p + 8, &last, 4);
            }
        }
    }
    KERNELS_TARGET static R Lanes(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const R*>(p)); }
    KERNELS_TARGET static R Splat(int32_t v) { return _mm_set1_epi32(v); }
    KERNELS_TARGET static R Splat64(int64_t v) { return _mm_set1_epi64x(v); }
    KERNELS_TARGET static R Shuffle(R v, R table) { return _mm_shuffle_epi8(v, table); }
    KERNELS_TARGET static R And(R a, R b) { return _mm_and_si128(a, b); }
    KERNELS_TARGET static R Or(R a, R b) { return _mm_or_si128(a, b); }
    KERNELS_TARGET static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
    KERNELS_TARGET static R Add32(R a, R b) { return _mm_add_epi32(a, b); }
    KERNELS_TARGET static R AddSaturating16(R a, R b) { return _mm_adds_epi16(a, b); }
    KERNELS_TARGET static R Sub32(R a, R b) { return _mm_sub_epi32(a, b); }
    // Unsigned products of the even 32-bit lanes, as 64-bit lanes.
    KERNELS_TARGET static R MultiplyUnsigned(R a, R b) { return _mm_mul_epu32(a, b); }
    KERNELS_TARGET static R Add64(R a, R b) { return _mm_add_epi64(a, b); }
    KERNELS_TARGET static R Equal32(R a, R b) { return _mm_cmpeq_epi32(a, b); }
    // Every bit of a 32-bit lane set to its sign.
    KERNELS_TARGET static R Sign(R v) { return _mm_srai_epi32(v, 31); }
    // The high half of each 64-bit lane moved to its low half, and the other way.
    KERNELS_TARGET static R High64(R v) { return _mm_srli_epi64(v, 32); }
    KERNELS_TARGET static R Low64ToHigh(R v) { return _mm_slli_epi64(v, 32); }
    // Even 32-bit lanes of `even`, odd ones of `odd`.
    KERNELS_TARGET static R BlendOdd(R even, R odd) { return _mm_blend_epi16(even, odd, 0xCC); }
    // Signed products of the even 32-bit lanes, as 64-bit lanes.
    KERNELS_TARGET static R Multiply(R a, R b) { return _mm_mul_epi32(a, b); }
    // mask ? a : b, lane by lane (mask lanes all ones or all zeros).
    KERNELS_TARGET static R Select(R mask, R a, R b) { return _mm_blendv_epi8(b, a, mask); }
    // sign bit of mask ? a : b, lane by lane.
    KERNELS_TARGET static R SelectBySign(R mask, R a, R b)
    {
        return _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(b), _mm_castsi128_ps(a), _mm_castsi128_ps(mask)));
    }
};

constexpr KernelTable kTable = Detail::BuildTable<Family<V128>>("sse4.1", InstructionSet::Sse41);

} // namespace
} // namespace Simd

const KernelTable& Sse41Kernels() { return Simd::kTable; }

} // namespace Streaming

#endif
