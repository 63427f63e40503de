// Any bytes as the release manifest: only DecodingError and ValidationError
// come out, a broken manifest is broken on every system, and a notice names
// a newer release and this system's exact link.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/errors.h"
#include "updates/update_check.h"
#include "updates/version.h"

namespace {

using namespace pellmoor;
using fuzz::check;
using platform::OperatingSystem;

constexpr std::string_view CURRENT_VERSION = "1.0.6";

updates::UpdateCheckSettings settings_for(OperatingSystem system) {
  updates::UpdateCheckSettings settings;
  settings.app_version = CURRENT_VERSION;
  settings.operating_system = system;
  return settings;
}

// What one system's check reads from the body: a notice, nothing, or the
// message of the documented error it refused the body with.
struct Reading {
  std::optional<updates::UpdateNotice> notice;
  std::optional<std::string> refusal;
};

Reading read_for(std::string_view body, const updates::UpdateCheckSettings& settings) {
  try {
    return {updates::read_release_manifest(body, settings), std::nullopt};
  } catch (const platform::DecodingError& error) {
    return {std::nullopt, error.representation()};
  } catch (const platform::ValidationError& error) {
    return {std::nullopt, error.representation()};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const updates::UpdateCheckSettings windows = settings_for(OperatingSystem::windows);
  static const updates::UpdateCheckSettings macos = settings_for(OperatingSystem::macos);
  static const updates::UpdateCheckSettings other = settings_for(OperatingSystem::other);
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  const Reading without_archive = read_for(body, other);
  check(!without_archive.notice, "a system without an archive gets no notice");
  for (const auto* settings : {&windows, &macos}) {
    const Reading reading = read_for(body, *settings);
    if (without_archive.refusal) {
      check(reading.refusal == without_archive.refusal,
            "a manifest of the wrong shape is refused everywhere");
    }
    if (reading.notice) {
      const auto& archive = settings == &windows ? updates::WINDOWS_ARCHIVE : updates::MACOS_ARCHIVE;
      check(reading.notice->download_url == settings->downloads_base_url + std::string(archive.file_name),
            "a notice carries this system's exact link");
      check(updates::is_newer_version(reading.notice->version, CURRENT_VERSION),
            "a notice names a newer release");
    }
  }
  return 0;
}
