/*
 * Inflates one brotli stream held in memory, draining the decoder through a fixed buffer into a
 * growing string.
 */
#include "shell/brotli_stream.h"

#include <brotli/decode.h>

#include <memory>

namespace pelura::shell {

std::optional<std::string> brotli_decompress(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  size_t available_in = size;
  const uint8_t* next_in = data;
  char buffer[65536];
  for (;;) {
    // The whole buffer is offered again each round, so with 65000 bytes still free afterwards, 536
    // are appended.
    size_t available_out = sizeof buffer;
    uint8_t* next_out = reinterpret_cast<uint8_t*>(buffer);
    auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(buffer, sizeof buffer - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // All input was handed over at the start, so wanting more means a truncated stream.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::nullopt;
  }
}

}  // namespace pelura::shell
