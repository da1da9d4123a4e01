// Strict Base64 decoding of printer chunks: a job of up to 100 MiB arrives as chunks of at
// most 16 MiB of text, each decoded onto the document being reassembled.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "core/util/base64.hpp"

namespace {

std::string document_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 256);
  return bytes;
}

void DecodeAppend(benchmark::State& state) {
  const std::string text = hollesmirn::core::util::base64_encode(
      document_bytes(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    std::string document;
    auto decoded = hollesmirn::core::util::base64_decode_append(text, document);
    benchmark::DoNotOptimize(decoded);
    benchmark::DoNotOptimize(document.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(DecodeAppend)->Arg(64 << 10)->Arg(12 << 20);

void Encode(benchmark::State& state) {
  const std::string bytes = document_bytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(hollesmirn::core::util::base64_encode(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Encode)->Arg(64 << 10);

}  // namespace
