/*
 * Finds a byte string by narrowing in stages. findBytes settles the edge cases, then starts the
 * widest search the processor supports; each search hands the tail too short for its blocks to the
 * next narrower one, passing on its position, down to plainFind.
 */
#include "list/byte_search.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillmar::detail {
namespace {

// Needs k of at least 1, as s[0] is read.
qsizetype plainFind(const char* h, qsizetype n, const char* s, qsizetype k, qsizetype i)
{
    for (; i + k <= n; ++i) {
        if (h[i] == s[0] && std::memcmp(h + i, s, size_t(k)) == 0)
            return i;
    }
    return -1;
}

#if defined(__x86_64__)

qsizetype sse2Find(const char* h, qsizetype n, const char* s, qsizetype k, qsizetype i)
{
    const __m128i first = _mm_set1_epi8(s[0]);
    const __m128i last = _mm_set1_epi8(s[k - 1]);
    // The load at i + k - 1 reaches furthest, so it sets the bound. With n = 40 and k = 5, blocks
    // start at 0 and 16, and plainFind continues from 32.
    for (; i + k - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + k - 1));
        // A set bit marks a place where both end bytes agree; memcmp then settles the middle.
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(h + i + bit, s, size_t(k)) == 0)
                return i + bit;
            // Drops the lowest set bit, 1010 becoming 1000, so candidates are tried left to right
            // and the first match wins.
            mask &= mask - 1;
        }
    }
    return plainFind(h, n, s, k, i);
}

// Only this function is compiled for AVX2, so it must not be called unless hasAvx2 is true.
__attribute__((target("avx2"))) qsizetype avx2Find(const char* h, qsizetype n, const char* s, qsizetype k,
                                                    qsizetype i)
{
    const __m256i first = _mm256_set1_epi8(s[0]);
    const __m256i last = _mm256_set1_epi8(s[k - 1]);
    for (; i + k - 1 + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + k - 1));
        unsigned mask = unsigned(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(h + i + bit, s, size_t(k)) == 0)
                return i + bit;
            mask &= mask - 1;
        }
    }
    return sse2Find(h, n, s, k, i);
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");

#endif

} // namespace

qsizetype findBytes(QByteArrayView haystack, QByteArrayView needle, qsizetype from)
{
    const qsizetype n = haystack.size();
    const qsizetype k = needle.size();
    if (from < 0)
        from = 0;
    // Must come before the searches, which read the needle's first byte.
    if (k == 0)
        return from <= n ? from : -1;
    if (n - from < k)
        return -1;
#if defined(__x86_64__)
    return hasAvx2 ? avx2Find(haystack.data(), n, needle.data(), k, from)
                   : sse2Find(haystack.data(), n, needle.data(), k, from);
#else
    return plainFind(haystack.data(), n, needle.data(), k, from);
#endif
}

} // namespace quillmar::detail
