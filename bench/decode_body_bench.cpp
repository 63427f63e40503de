/*
 * Times decode_body on three pages of about 1 MiB, built once before the timed loop. They repeat
 * one line of markup and differ in the bytes of its accented letter and in the charset declared.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "platform/http_session.h"

namespace {

// A profile-sized page (about 1 MiB): mostly ASCII markup with some accented text.
std::string page_bytes(const std::string& accented) {
  std::string page;
  while (page.size() < (std::size_t{1} << 20U))
    page += "<div class=\"bio\">Caf" + accented + " & more</div>\n";
  return page;
}

void decode(benchmark::State& state, const std::string& bytes, const char* content_type) {
  for (auto _ : state) benchmark::DoNotOptimize(pellmoor::platform::decode_body(bytes, content_type));
  state.SetBytesProcessed(
      static_cast<int64_t>(static_cast<std::uint64_t>(state.iterations()) * bytes.size()));
}

void BM_DecodeValidUtf8(benchmark::State& state) {
  decode(state, page_bytes("\xC3\xA9"), "text/html; charset=utf-8");
}

// The lone byte E9 is not valid UTF-8 before a space, so every line of the page holds one error.
// BM_DecodeLatin1 gets the same bytes under a charset where they are valid.
void BM_DecodeUtf8WithInvalidBytes(benchmark::State& state) {
  decode(state, page_bytes("\xE9"), "text/html; charset=utf-8");
}

void BM_DecodeLatin1(benchmark::State& state) {
  decode(state, page_bytes("\xE9"), "text/html; charset=ISO-8859-1");
}

}  // namespace

BENCHMARK(BM_DecodeValidUtf8);
BENCHMARK(BM_DecodeUtf8WithInvalidBytes);
BENCHMARK(BM_DecodeLatin1);
