#pragma once
// SipHash-1-3: one compression round per 8-byte block, three finalisation rounds.
#include <cstddef>
#include <cstdint>

namespace pelura {

std::uint64_t siphash13(const void* data, std::size_t length, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace pelura
