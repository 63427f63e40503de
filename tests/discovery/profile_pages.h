#pragma once

#include <string>
#include <string_view>

namespace pellmoor::discovery::test_pages {

// Builders of profile pages for the lookup tests. JSON arguments are
// written out by the caller, so a test can give any kind of value.

// Enough text for the length test, with no address and no marker in it.
inline std::string filler() {
  std::string text = "<p>";
  for (int i = 0; i < 250; ++i) text += "lorem ipsum ";
  return text + "</p>";
}

// A whole page: `head` and `body` around the filler.
inline std::string page(std::string_view head, std::string_view body) {
  return "<!DOCTYPE html><html><head><title>Profile</title>" + std::string(head) + "</head><body>" +
         std::string(body) + filler() + "</body></html>";
}

inline std::string embedded_data(std::string_view json) {
  return R"(<script id="__UNIVERSAL_DATA_FOR_REHYDRATION__" type="application/json">)" + std::string(json) +
         "</script>";
}

// The top-level object with `members` inside "__DEFAULT_SCOPE__".
inline std::string scope(std::string_view members) {
  return R"({"__DEFAULT_SCOPE__":{)" + std::string(members) + "}}";
}

// A profile record; `signature` is JSON.
inline std::string user(std::string_view unique_id, std::string_view signature, std::string_view more = "") {
  std::string record =
      R"({"uniqueId":")" + std::string(unique_id) + R"(","signature":)" + std::string(signature);
  if (!more.empty()) record += "," + std::string(more);
  return record + "}";
}

// "webapp.user-detail" holding `user_record` where the service puts it.
inline std::string user_detail(std::string_view user_record, std::string_view more = "") {
  std::string detail = R"("webapp.user-detail":{)";
  if (!more.empty()) detail += std::string(more) + ",";
  return detail + R"("userInfo":{"user":)" + std::string(user_record) + "}}";
}

// The page of a profile whose bio is `bio_json`.
inline std::string profile_page(std::string_view bio_json, std::string_view username = "jane") {
  return page("", embedded_data(scope(user_detail(user(username, bio_json)))));
}

}  // namespace pellmoor::discovery::test_pages
