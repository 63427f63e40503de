/*
 * Looks up the latest release in a JSON manifest and turns the outcome into a notice, a log line
 * or nothing. check_for_updates starts the thread, fetch_latest_release runs on it, and
 * release_report joins the download to read_release_manifest. Failures travel as exceptions up to
 * release_report, which words three kinds of them for the log; fetch_latest_release swallows the
 * rest. The thread's stop token is passed down to the HTTP request.
 */
#include "updates/update_check.h"

#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "app_version/version_label.h"
#include "platform/errors.h"
#include "platform/unicode.h"
#include "updates/version.h"

namespace pellmoor::updates {
namespace {

using Json = nlohmann::ordered_json;

// The parser quotes what it read last, which can be most of a long body and
// can end inside a character; the log gets a short line of valid text.
constexpr std::size_t MAX_DETAIL_CODE_POINTS = 300;

// Decoded before it is cut, so the limit counts characters of valid text. The ellipsis is added
// only if something was cut off: 300 code points stay as they are, 301 become 300 and the
// ellipsis.
std::string parser_message(const Json::exception& error) {
  const std::string message = platform::decode_body(error.what(), "text/plain; charset=utf-8");
  const std::string_view kept = platform::code_point_prefix(message, MAX_DETAIL_CODE_POINTS);
  return kept.size() == message.size() ? message : std::string(kept) + "\u2026";
}

Json parse_manifest(std::string_view body) {
  // The parser does not recurse, but every level of nesting still costs memory.
  const Json::parser_callback_t limit_depth = [](int depth, Json::parse_event_t event, Json&) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The outermost object or array has depth 0, so 512 nested levels pass and the 513th is
    // refused. This exception is not one of the parser's, so the catch below lets it through
    // unchanged.
    if (opens && depth >= MAX_MANIFEST_DEPTH) {
      throw platform::ValidationError("The update manifest is nested more than " +
                                      std::to_string(MAX_MANIFEST_DEPTH) + " levels deep.");
    }
    return true;
  };
  try {
    return Json::parse(body.begin(), body.end(), limit_depth);
  } catch (const Json::exception& error) {
    // Broken syntax, and also a number beyond the range of a double ("1e999").
    throw platform::DecodingError(parser_message(error));
  }
}

// Null means that there is no archive to offer for the system. The return after the switch covers
// a value outside the enumerators.
const ReleaseArchive* archive_for(platform::OperatingSystem system) noexcept {
  switch (system) {
    case platform::OperatingSystem::windows: return &WINDOWS_ARCHIVE;
    case platform::OperatingSystem::macos: return &MACOS_ARCHIVE;
    case platform::OperatingSystem::other: return nullptr;
  }
  return nullptr;
}

std::string fetch_manifest(const UpdateCheckSettings& settings, const std::stop_token& stop) {
  // A single request outside any session: nothing is shared with the scrape runs.
  platform::HttpSession session(settings.http);
  platform::RequestOptions request = settings.request;
  request.stop = stop;
  const platform::HttpResponse response = session.get(settings.manifest_url, {}, request);
  // Other statuses hand their body on as it is; an empty one then fails in the parser as a
  // DecodingError.
  if (response.status >= 400 && response.status <= 599) {
    throw platform::TransportError("HTTP status " + std::to_string(response.status));
  }
  return response.text;
}

platform::LogLine failure_line(const platform::Error& error) {
  // The message can quote text from the manifest body, so control characters are removed before it
  // reaches the log.
  return {"[Update check unavailable] " + error.kind() + ": " +
          platform::strip_control_characters(error.what())};
}

std::optional<UpdateReport> release_report(const UpdateCheckSettings& settings, const std::stop_token& stop) {
  try {
    std::optional<UpdateNotice> notice = read_release_manifest(fetch_manifest(settings, stop), settings);
    if (!notice) return std::nullopt;
    return std::move(*notice);
  } catch (const platform::TransportError& error) {
    return failure_line(error);
  } catch (const platform::DecodingError& error) {
    return failure_line(error);
  } catch (const platform::ValidationError& error) {
    return failure_line(error);
  }
}

}  // namespace

bool is_update_check_enabled(std::string_view app_version) noexcept {
  return app_version != app_version::DEVELOPMENT_VERSION;
}

std::optional<UpdateNotice> read_release_manifest(std::string_view body,
                                                  const UpdateCheckSettings& settings) {
  const Json manifest = parse_manifest(body);
  if (!manifest.is_object()) throw platform::ValidationError("The update manifest must be a JSON object.");
  const auto version = manifest.find("version");
  const auto downloads = manifest.find("downloads");
  if (version == manifest.end() || !version->is_string() || downloads == manifest.end() ||
      !downloads->is_object()) {
    throw platform::ValidationError("The update manifest is missing version or download information.");
  }

  // Placed after the shape checks, so a system without an archive still reports a malformed
  // manifest, but before the link check, which needs the archive's key.
  const ReleaseArchive* archive = archive_for(settings.operating_system);
  if (archive == nullptr) return std::nullopt;
  const std::string expected_link = settings.downloads_base_url + std::string(archive->file_name);
  const auto link = downloads->find(archive->key);
  // The type is tested before get_ref, which throws on a value that is not a string. The link must
  // equal the expected one character for character.
  if (link == downloads->end() || !link->is_string() ||
      link->get_ref<const std::string&>() != expected_link) {
    throw platform::ValidationError("The update manifest has an invalid " + std::string(archive->key) +
                                    " download URL.");
  }

  const auto& latest_version = version->get_ref<const std::string&>();
  // Equal versions and texts that are not release versions end here too. 1.10.0 is newer than
  // 1.9.0 because numbers are compared, while v1.2 against 1.2.0 gives no notice.
  if (!is_newer_version(latest_version, settings.app_version)) return std::nullopt;
  return UpdateNotice{latest_version, expected_link};
}

std::optional<UpdateReport> fetch_latest_release(const UpdateCheckSettings& settings,
                                                 const std::stop_token& stop) noexcept {
  try {
    return release_report(settings, stop);
  } catch (...) {
    // Nothing but the one reported failure may reach the window; a stopped check says nothing.
    return std::nullopt;
  }
}

std::jthread check_for_updates(std::function<void(UpdateReport)> report, UpdateCheckSettings settings) {
  if (!is_update_check_enabled(settings.app_version)) return {};
  try {
    // std::jthread passes its own stop token to the lambda, and its destructor signals that token.
    // The lambda owns the settings and the callback, so neither depends on the caller's copies.
    return std::jthread(
        [report = std::move(report), settings = std::move(settings)](const std::stop_token& stop) {
          // The callback runs on this thread, not the caller's, and must not throw: an exception
          // leaving a thread's function ends the program.
          if (std::optional<UpdateReport> found = fetch_latest_release(settings, stop))
            report(std::move(*found));
        });
  } catch (const std::system_error&) {
    // Without a thread there is no check this time; the window carries on.
    return {};
  }
}

}  // namespace pellmoor::updates
