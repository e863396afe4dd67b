// The checksum of the standard OTDR record, CRC-16/CCITT: a file of its own,
// so that the vector intrinsics it includes leave the reader's loops alone.

#include "stand-ins/serializers/bellcore/SorFormat.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace Bellcore {

namespace {

// crcTables[0][b] is the CRC register after shifting byte b through a zero
// register; crcTables[k][b] the same followed by k zero bytes. With them the
// checksum takes eight bytes per step ("slicing by eight").
struct CrcTables
{
    quint16 t[8][256];
    CrcTables()
    {
        for (int b = 0; b < 256; ++b) {
            quint16 crc = quint16(b << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
            t[0][b] = crc;
        }
        for (int k = 1; k < 8; ++k) {
            for (int b = 0; b < 256; ++b)
                t[k][b] = quint16((t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 8]);
        }
    }
};

const CrcTables& crcTables()
{
    static const CrcTables tables;
    return tables;
}

} // namespace

namespace {

// The table-driven checksum of @p size bytes from the register @p crc on.
quint16 crcByTable(quint16 crc, const quint8* p, qint64 size)
{
    const auto& t = crcTables().t;
    // Eight bytes at a time: the register meets the first two, the other six
    // only shift through; the tables carry each byte past the rest.
    for (; size >= 8; size -= 8, p += 8) {
        crc = quint16(t[7][(crc >> 8) ^ p[0]] ^ t[6][(crc & 0xFF) ^ p[1]] ^ t[5][p[2]] ^ t[4][p[3]]
                      ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; size > 0; --size, ++p)
        crc = quint16((crc << 8) ^ t[0][(crc >> 8) ^ *p]);
    return crc;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Carry-less multiplication folds the file 64 bytes at a time, in four
// 16-byte lanes: the checksum is the remainder of the file, read as a
// polynomial over GF(2) (first bit highest), times x^16, divided by
// P = x^16 + x^12 + x^5 + 1. A 16-byte block X read with its first byte
// highest is X_hi·x^64 + X_lo; moved on by k bits it is congruent to
// X_hi·(x^(k+64) mod P) + X_lo·(x^k mod P), two products of 79 bits at most,
// to which the block k bits further on is added. The last lane holds a
// 128-bit polynomial with the file's remainder, which the table turns into
// the checksum, before the last bytes.

// x^k mod P.
quint64 powerModP(int k)
{
    quint32 r = 1;
    for (int i = 0; i < k; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x11021;
    }
    return r;
}

__attribute__((target("pclmul,ssse3"), always_inline)) inline __m128i loadReversed(const quint8* p)
{
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), reverse);
}

// x moved on by the distance of @p k (high lane x^(k+64) mod P, low lane
// x^k mod P), plus @p next.
__attribute__((target("pclmul,ssse3"), always_inline)) inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

// The checksum from the folded register @p x on: the 16-byte blocks that
// follow are folded in, then the table takes the register's remainder and
// the last bytes.
__attribute__((target("pclmul,ssse3"), always_inline)) inline quint16 finishFolding(__m128i x, __m128i by128,
                                                                                   const quint8* p, qint64 size)
{
    for (; size >= 16; p += 16, size -= 16)
        x = fold(x, by128, loadReversed(p));
    alignas(16) quint8 rest[16];
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(x, reverse));
    return crcByTable(crcByTable(0, rest, 16), p, size);
}

// The checksum of at least 64 bytes, with the initial register 0xFFFF.
__attribute__((target("pclmul,ssse3"))) quint16 crcByFolding(const quint8* p, qint64 size)
{
    static const quint64 k576 = powerModP(576), k512 = powerModP(512), k192 = powerModP(192),
                         k128 = powerModP(128);
    const __m128i by512 = _mm_set_epi64x(qint64(k576), qint64(k512));
    const __m128i by128 = _mm_set_epi64x(qint64(k192), qint64(k128));
    // The initial register is the same as the first 16 bits of the file
    // inverted.
    __m128i x0 = _mm_xor_si128(loadReversed(p), _mm_set_epi64x(qint64(0xFFFF000000000000ull), 0));
    __m128i x1 = loadReversed(p + 16);
    __m128i x2 = loadReversed(p + 32);
    __m128i x3 = loadReversed(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        x0 = fold(x0, by512, loadReversed(p));
        x1 = fold(x1, by512, loadReversed(p + 16));
        x2 = fold(x2, by512, loadReversed(p + 32));
        x3 = fold(x3, by512, loadReversed(p + 48));
    }
    x1 = fold(x0, by128, x1);
    x2 = fold(x1, by128, x2);
    x3 = fold(x2, by128, x3);
    return finishFolding(x3, by128, p, size);
}

// The same folding on 64-byte registers (four 16-byte lanes each), four
// registers at a time: 256 bytes per step, then 64, then the four lanes into
// one, which goes on as above.
__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"), always_inline)) inline __m512i
loadReversedWide(const quint8* p)
{
    // Bytes 15 to 0 in every lane (set from the last 64-bit half to the first).
    const qint64 high = 0x0001020304050607, low = 0x08090A0B0C0D0E0F;
    const __m512i reverse = _mm512_set_epi64(high, low, high, low, high, low, high, low);
    return _mm512_shuffle_epi8(_mm512_loadu_si512(p), reverse);
}

__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"), always_inline)) inline __m512i
foldWide(__m512i x, __m512i k, __m512i next)
{
    // 0x96: the exclusive or of all three.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x11), _mm512_clmulepi64_epi128(x, k, 0x00),
                                     next, 0x96);
}

// The checksum of at least 256 bytes, with the initial register 0xFFFF.
__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"))) quint16 crcByWideFolding(const quint8* p,
                                                                                              qint64 size)
{
    static const quint64 k2112 = powerModP(2112), k2048 = powerModP(2048), k576 = powerModP(576),
                         k512 = powerModP(512), k192 = powerModP(192), k128 = powerModP(128);
    const __m512i by2048 = _mm512_set_epi64(qint64(k2112), qint64(k2048), qint64(k2112), qint64(k2048),
                                            qint64(k2112), qint64(k2048), qint64(k2112), qint64(k2048));
    const __m512i by512 = _mm512_set_epi64(qint64(k576), qint64(k512), qint64(k576), qint64(k512), qint64(k576),
                                           qint64(k512), qint64(k576), qint64(k512));
    const __m128i by128 = _mm_set_epi64x(qint64(k192), qint64(k128));
    __m512i x0 = _mm512_xor_si512(loadReversedWide(p),
                                  _mm512_set_epi64(0, 0, 0, 0, 0, 0, qint64(0xFFFF000000000000ull), 0));
    __m512i x1 = loadReversedWide(p + 64);
    __m512i x2 = loadReversedWide(p + 128);
    __m512i x3 = loadReversedWide(p + 192);
    p += 256;
    size -= 256;
    // Four registers written out: as an array they would live in memory.
    for (; size >= 256; p += 256, size -= 256) {
        x0 = foldWide(x0, by2048, loadReversedWide(p));
        x1 = foldWide(x1, by2048, loadReversedWide(p + 64));
        x2 = foldWide(x2, by2048, loadReversedWide(p + 128));
        x3 = foldWide(x3, by2048, loadReversedWide(p + 192));
    }
    x1 = foldWide(x0, by512, x1);
    x2 = foldWide(x1, by512, x2);
    x3 = foldWide(x2, by512, x3);
    for (; size >= 64; p += 64, size -= 64)
        x3 = foldWide(x3, by512, loadReversedWide(p));
    // Lane 0 holds the first 16 bytes.
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, x3);
    const __m128i one = fold(fold(fold(lanes[0], by128, lanes[1]), by128, lanes[2]), by128, lanes[3]);
    return finishFolding(one, by128, p, size);
}

bool canFold()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    }();
    return supported;
}

bool canFoldWide()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return canFold() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
               && __builtin_cpu_supports("vpclmulqdq");
    }();
    return supported;
}
#endif

} // namespace

quint16 crc16(const char* data, qint64 size)
{
    const auto* p = reinterpret_cast<const quint8*>(data);
#if defined(__x86_64__) && defined(__GNUC__)
    if (size >= 256 && canFoldWide())
        return crcByWideFolding(p, size);
    if (size >= 64 && canFold())
        return crcByFolding(p, size);
#endif
    return crcByTable(0xFFFF, p, size);
}

} // namespace Bellcore
