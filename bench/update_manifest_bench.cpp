/*
 * Times reading a release manifest and comparing two version numbers on inputs from 1 KiB to 1
 * MiB. Each benchmark builds its input before the timed loop, so the loop holds little beyond the
 * library call. The two that sweep sizes also fit a growth curve, which shows a cost rising faster
 * than the input.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "platform/errors.h"
#include "updates/update_check.h"
#include "updates/version.h"

namespace {

using pellmoor::updates::UpdateCheckSettings;

// The version is one step below the 1.0.7 that padded_manifest offers, and the system has an entry
// there.
UpdateCheckSettings windows_settings() {
  UpdateCheckSettings settings;
  settings.app_version = "1.0.6";
  settings.operating_system = pellmoor::platform::OperatingSystem::windows;
  return settings;
}

// A sound manifest padded with release notes to about `size` bytes.
std::string padded_manifest(std::size_t size, const UpdateCheckSettings& settings) {
  std::string body = R"({"version": "1.0.7", "downloads": {"windows": ")" + settings.downloads_base_url +
                     R"(Morrowline-Windows.zip"}, "notes": [)";
  while (body.size() < size) body += R"("Faster lookups, fewer \"Need Log In\" rows \u2014 caf\u00e9", )";
  // Each padding note ends in a comma, so a last element is needed to keep the array valid JSON.
  return body + R"("end"]})";
}

void BM_ReadPaddedManifest(benchmark::State& state) {
  const UpdateCheckSettings settings = windows_settings();
  const std::string body = padded_manifest(static_cast<std::size_t>(state.range(0)), settings);
  for (auto _ : state) benchmark::DoNotOptimize(pellmoor::updates::read_release_manifest(body, settings));
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<std::uint64_t>(state.iterations()) * body.size()));
  state.SetComplexityN(state.range(0));
}

// A body of nothing but opening brackets is refused at the depth limit, whatever its length.
void BM_RefuseDeepManifest(benchmark::State& state) {
  const UpdateCheckSettings settings = windows_settings();
  const std::string body(static_cast<std::size_t>(state.range(0)), '[');
  // Throwing and catching the refusal is part of the measured time.
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(pellmoor::updates::read_release_manifest(body, settings));
    } catch (const pellmoor::platform::ValidationError&) {
    }
  }
}

// Two versions of many numbers that differ only in the last one.
void BM_CompareLongVersions(benchmark::State& state) {
  // Each piece is 10 bytes, so 1024 gives 103 equal numbers, 1030 bytes, before the one that
  // decides.
  std::string common;
  while (common.size() < static_cast<std::size_t>(state.range(0))) common += "123456789.";
  const std::string latest = common + "2";
  const std::string current = common + "1";
  for (auto _ : state) benchmark::DoNotOptimize(pellmoor::updates::is_newer_version(latest, current));
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<std::uint64_t>(state.iterations()) *
                                               (latest.size() + current.size())));
  state.SetComplexityN(state.range(0));
}

}  // namespace

// The sizes are 1024, 4096, 32768, 262144 and 1048576: both ends, and the powers of 8 between
// them.
BENCHMARK(BM_ReadPaddedManifest)->RangeMultiplier(8)->Range(1 << 10, 1 << 20)->Complexity();
BENCHMARK(BM_RefuseDeepManifest)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_CompareLongVersions)->RangeMultiplier(8)->Range(1 << 10, 1 << 20)->Complexity();
