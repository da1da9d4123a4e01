// Decoding and encoding one 64 KiB file chunk, the unit every upload and download moves in.
// Throughput is reported in bytes of file data, not of JSON text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/wire/file_msg.hpp"

namespace {

using hollesmirn::core::wire::FileMsg;

constexpr std::size_t kChunkBytes = 64 * 1024;

FileMsg random_chunk() {
  std::mt19937 rng(20240607);
  std::vector<std::uint8_t> data(kChunkBytes);
  for (auto& b : data) {
    b = static_cast<std::uint8_t>(rng());
  }
  return FileMsg{FileMsg::Chunk{"0b7f3c2e-upload-1", 41, std::move(data)}};
}

void BM_EncodeChunk(benchmark::State& state) {
  const FileMsg chunk = random_chunk();
  for (auto _ : state) {
    auto text = hollesmirn::core::wire::encode_file_msg(chunk);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunkBytes));
}
BENCHMARK(BM_EncodeChunk);

void BM_DecodeChunk(benchmark::State& state) {
  const auto text = hollesmirn::core::wire::encode_file_msg(random_chunk());
  for (auto _ : state) {
    auto decoded = hollesmirn::core::wire::decode_file_msg(text);
    if (!decoded) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(decoded->value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunkBytes));
}
BENCHMARK(BM_DecodeChunk);

}  // namespace
