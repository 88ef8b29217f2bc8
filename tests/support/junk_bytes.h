// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <fstream>
#include <vector>

namespace ardune::testing {

// What a server that does not speak KISS sends (a wrong port, a modem in the
// wrong mode): bytes from /dev/urandom, as they come or shaped.
enum class Junk {
    Random,  // as they come: now and then a piece passes as a valid frame
    NoFrame, // bit 0 of every byte cleared: FENDs cut pieces, but none can be
             // valid (no byte 9, no end of an AX.25 address field)
    NoFend,  // FEND (0xC0) made 0x40: one endless piece
};

inline std::vector<std::uint8_t> JunkBytes(std::size_t size, Junk junk)
{
    std::vector<std::uint8_t> bytes(size);
    std::ifstream("/dev/urandom", std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    for (std::uint8_t& b : bytes) {
        if (junk == Junk::NoFrame)
            b &= 0xFE;
        else if (junk == Junk::NoFend && b == 0xC0)
            b = 0x40;
    }
    return bytes;
}

} // namespace ardune::testing
