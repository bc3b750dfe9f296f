/*
 * Hashes a byte range to 64 bits: the two keys seed four state words, every full 8-byte block is
 * mixed in, then a final block, and the state is folded into one word.
 */
#include "imaging/siphash.h"

namespace pelura {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// Puts the first byte lowest, so the result doesn't depend on host byte order or alignment; n must
// not exceed 8.
std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t(p[i]) << (8 * i);
  return m;
}

}  // namespace

std::uint64_t siphash13(const void* data, std::size_t length, std::uint64_t k0, std::uint64_t k1) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  State s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
          k1 ^ 0x7465646279746573ull};
  const std::size_t whole = length - length % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(bytes + i, 8));
  // Runs even without leftover bytes. At most 7 remain, leaving the top byte for the length modulo
  // 256.
  s.compress(load_le(bytes + whole, length % 8) | (std::uint64_t(length & 0xff) << 56));
  s.v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace pelura
