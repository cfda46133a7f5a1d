/*
 * Reads and writes fixed-width unsigned integers through raw byte pointers in either byte order,
 * one byte at a time, so neither alignment nor the host's own byte order matters. Each byte passes
 * through uint8_t first, so a signed char holding 0xFF contributes 255 instead of being
 * sign-extended. The 64-bit forms combine two 32-bit halves: little-endian takes the low half from
 * the first four bytes, big-endian from the last four.
 */
#pragma once

// 16-, 32- and 64-bit values stored little-endian (BMP, TIFF "II", metafiles) or
// big-endian (PNG, JPEG, JPEG 2000, TIFF "MM") in a byte buffer of any
// one-byte type (uint8_t, char, std::byte). The caller checks the bounds.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tintora {

template <class T>
concept ByteType = sizeof(T) == 1 && (std::is_integral_v<T> || std::is_same_v<std::remove_cv_t<T>, std::byte>);

namespace byte_order_detail {
template <ByteType B>
constexpr uint32_t At(const B* p, size_t i)
{
    // Widening to uint32_t makes the shifts in the readers act on an unsigned value. A byte of
    // 0x80 shifted left by 24 gives 0x80000000 instead of overflowing an int.
    return static_cast<uint8_t>(p[i]);
}
template <ByteType B>
constexpr void Put(B* p, size_t i, uint32_t v)
{
    // Only the low byte of v is kept, so writers pass the whole shifted value. Writing 0x1234
    // little-endian stores 0x34, then 0x12.
    p[i] = static_cast<B>(static_cast<uint8_t>(v));
}
}  // namespace byte_order_detail

template <ByteType B>
constexpr uint16_t ReadLe16(const B* p)
{
    using byte_order_detail::At;
    return static_cast<uint16_t>(At(p, 0) | At(p, 1) << 8);
}

template <ByteType B>
constexpr uint32_t ReadLe32(const B* p)
{
    using byte_order_detail::At;
    return At(p, 0) | At(p, 1) << 8 | At(p, 2) << 16 | At(p, 3) << 24;
}

template <ByteType B>
constexpr uint16_t ReadBe16(const B* p)
{
    using byte_order_detail::At;
    return static_cast<uint16_t>(At(p, 0) << 8 | At(p, 1));
}

template <ByteType B>
constexpr uint32_t ReadBe32(const B* p)
{
    using byte_order_detail::At;
    return At(p, 0) << 24 | At(p, 1) << 16 | At(p, 2) << 8 | At(p, 3);
}

template <ByteType B>
constexpr uint64_t ReadLe64(const B* p)
{
    return uint64_t{ReadLe32(p + 4)} << 32 | ReadLe32(p);
}

template <ByteType B>
constexpr uint64_t ReadBe64(const B* p)
{
    return uint64_t{ReadBe32(p)} << 32 | ReadBe32(p + 4);
}

template <ByteType B>
constexpr void WriteLe16(B* p, uint16_t v)
{
    using byte_order_detail::Put;
    Put(p, 0, v);
    Put(p, 1, static_cast<uint32_t>(v) >> 8);
}

template <ByteType B>
constexpr void WriteLe32(B* p, uint32_t v)
{
    using byte_order_detail::Put;
    Put(p, 0, v);
    Put(p, 1, v >> 8);
    Put(p, 2, v >> 16);
    Put(p, 3, v >> 24);
}

template <ByteType B>
constexpr void WriteBe16(B* p, uint16_t v)
{
    using byte_order_detail::Put;
    Put(p, 0, static_cast<uint32_t>(v) >> 8);
    Put(p, 1, v);
}

template <ByteType B>
constexpr void WriteBe32(B* p, uint32_t v)
{
    using byte_order_detail::Put;
    Put(p, 0, v >> 24);
    Put(p, 1, v >> 16);
    Put(p, 2, v >> 8);
    Put(p, 3, v);
}

}  // namespace tintora
