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

// Pages that never show the creator, as the service serves them in place of
// a profile: each long enough for the length test.

// The security check: a slide puzzle in its container, with its settings and loader scripts.
inline std::string security_check_page() {
  std::string styles;
  for (int i = 0; i < 60; ++i)
    styles += ".captcha-slide-" + std::to_string(i) + "{margin:0 auto;width:340px}";
  return R"(<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Security Check</title><style>)" +
         styles +
         R"(</style></head><body><div id="captcha_container"><div class="captcha-verify">)"
         R"(<div class="captcha-slide-spinner"></div></div></div>)"
         R"(<script id="captcha-config" type="application/json">{"type":"verify","subtype":"slide",)"
         R"("region":"va","lang":"en"}</script><script src="/static/captcha/loader.js"></script></body></html>)";
}

// The static "page not available" shell: a spinner and nothing else.
inline std::string empty_shell_page() {
  return page(R"(<meta name="viewport" content="width=device-width">)",
              R"(<div id="app"><div class="loading-spinner" aria-busy="true"></div></div>)");
}

// The home page's document: embedded data of the app, but no user detail and no record.
inline std::string home_page_document() {
  return page("", embedded_data(scope(R"("webapp.app-context":{"language":"en","region":"US"},)"
                                      R"("webapp.biz-context":{"feeds":[{"id":"1","desc":"a video"}]})")));
}

}  // namespace pellmoor::discovery::test_pages
