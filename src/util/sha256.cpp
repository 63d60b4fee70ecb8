/*
 * Computes SHA-256 digests with either of two interchangeable block compressions, one in plain C++
 * and one using the x86 SHA instructions. Both take the eight-word state, a pointer and a count of
 * 64-byte blocks, and update the state in place. run drives whichever it is given: full blocks
 * straight from the caller's memory, then a padded tail, then the state written out as bytes. best
 * picks the compression once per process, and sha256_hex turns the digest into hex text.
 */
#include "util/sha256.h"

#include <cstring>
#include <string>

#include "util/digest.h"
#include "util/encoding.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define CORVANE_SHA_NI 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace corvane {

namespace sha256_detail {

namespace {

constexpr std::uint32_t INITIAL[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// The alignment is required: the accelerated path reads this table with _mm_load_si128, which
// faults on an address that is not a multiple of 16.
alignas(16) constexpr std::uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must be from 1 to 31, since a shift by 32 is undefined; the callers here use constants from 2
// to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint32_t load_be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

using Compress = void (*)(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count);

void compress_portable(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = load_be32(blocks + 4 * i);
        // Extends the 16 message words to 64, each from four earlier ones: w[16] uses w[0], w[1],
        // w[9] and w[14].
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        // t1 and t2 are taken from the old variables first, then the values move along from h back
        // to a. Another order would overwrite a value before its neighbour had copied it.
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
        state[4] += e, state[5] += f, state[6] += g, state[7] += h;
    }
}

#ifdef CORVANE_SHA_NI
// The state is kept as the instructions want it: one register with A, B, E, F
// and one with C, D, G, H (highest lane first).
__attribute__((target("sha,sse4.1"))) void compress_sha_ni(std::uint32_t state[8], const std::uint8_t* blocks,
                                                            std::size_t count) {
    // Reverses the bytes within each 32-bit lane, as the message words are big-endian and x86
    // loads are little-endian.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The names list lanes from the highest down. Loading gives d, c, b, a; the shuffles and the
    // two merges below regroup the words into abef and cdgh.
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;
        __m128i msg[4];
        for (int i = 0; i < 4; ++i)
            msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byte_swap);
        // Each pass does four rounds, so 16 passes make 64. msg is a ring of four vectors in which
        // msg[k & 3] holds the oldest words: at k = 4, msg[0] changes from W[0..3] to W[16..19].
        for (int k = 0; k < 16; ++k) {
            if (k >= 4) {
                // W[t..t+3] from W[t-16..t-1]: sigma0 terms, then W[t-7..t-4], then sigma1 terms.
                __m128i w = _mm_sha256msg1_epu32(msg[k & 3], msg[(k + 1) & 3]);
                w = _mm_add_epi32(w, _mm_alignr_epi8(msg[(k + 3) & 3], msg[(k + 2) & 3], 4));
                msg[k & 3] = _mm_sha256msg2_epu32(w, msg[(k + 3) & 3]);
            }
            __m128i wk = _mm_add_epi32(msg[k & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(K + 4 * k)));
            // The instruction does two rounds with the low two lanes of wk and returns the new
            // ABEF, while the old ABEF serves as the new CDGH. The variables thus swap roles here,
            // and the second call swaps them back after 0x0E has brought the upper two lanes down.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            wk = _mm_shuffle_epi32(wk, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }
    // Undoes the regrouping, so that the state leaves in plain a to h order, as compress_portable
    // leaves it.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool has_sha_ni() noexcept {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    // SSSE3 is checked as well, for the byte shuffle and alignr. This must be worked out before
    // the next query overwrites c.
    const bool sse41 = (c & bit_SSE4_1) != 0 && (c & bit_SSSE3) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
    return sse41 && (b & bit_SHA) != 0;
}
#endif

Digest run(Compress compress, const std::uint8_t* data, std::size_t size) noexcept {
    std::uint32_t state[8];
    std::memcpy(state, INITIAL, sizeof state);
    const std::size_t whole = size / 64;
    if (whole > 0) compress(state, data, whole);
    // The rest, the 0x80 marker and the bit length fill one or two last blocks.
    std::uint8_t tail[128] = {};
    const std::size_t rest = size - whole * 64;
    // With size 0 neither this copy nor the block pass above runs, so data is not read at all.
    if (rest > 0) std::memcpy(tail, data + whole * 64, rest);
    tail[rest] = 0x80;
    // The marker and the length need 9 bytes. A rest of 55 just fills one block (55 + 1 + 8 = 64);
    // 56 needs a second.
    const std::size_t tail_size = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
    // The length goes in big-endian, at the very end: 3 bytes of input are 24 bits, so the last
    // byte is 0x18 and the seven before it are zero.
    for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    compress(state, tail, tail_size / 64);
    Digest digest;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
    return digest;
}

// Chosen on first use, so that a process that never hashes never asks.
Compress best() noexcept {
#ifdef CORVANE_SHA_NI
    // A function-local static is initialised once even when several threads arrive together.
    static const Compress chosen = has_sha_ni() ? compress_sha_ni : compress_portable;
    return chosen;
#else
    return compress_portable;
#endif
}

}  // namespace

Digest sha256_portable(const std::uint8_t* data, std::size_t size) noexcept {
    return run(compress_portable, data, size);
}

bool sha256_accelerated_available() noexcept {
#ifdef CORVANE_SHA_NI
    return has_sha_ni();
#else
    return false;
#endif
}

Digest sha256_accelerated(const std::uint8_t* data, std::size_t size) noexcept {
#ifdef CORVANE_SHA_NI
    // Asked again on each call, so a processor without the instructions gets the portable code
    // instead of an illegal instruction.
    if (has_sha_ni()) return run(compress_sha_ni, data, size);
#endif
    return run(compress_portable, data, size);
}

Digest sha256(const std::uint8_t* data, std::size_t size) noexcept { return run(best(), data, size); }

}  // namespace sha256_detail

std::string sha256_hex(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t NOTHING = 0;
    // A null pointer must come with size 0; the replacement address is then passed along but not
    // read.
    const sha256_detail::Digest digest = sha256_detail::sha256(data != nullptr ? data : &NOTHING, size);
    return hex_encode(digest.data(), digest.size());
}

}  // namespace corvane
