/*
 * Builds profile pages that are each awkward for one step of the lookup: the patterns, the JSON
 * parser or the record search. Most builders join HEAD, DATA_START and a JSON body, then pass the
 * page to finished, which pads and closes it. The user is "creator" wherever profile_data is used,
 * matching the name that the benchmark looks up. A builder whose content already reaches the size
 * gets no padding, and some of the cases depend on that.
 */
#include "profile_page_data.h"

#include <string_view>

#include "email_bench_data.h"

namespace pellmoor::bench {
namespace {

constexpr std::string_view HEAD =
    "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<title>Creator (@creator) | TikTok</title>"
    "<meta name=\"description\" content=\"Creator (@creator) on TikTok | 1.2M Likes.\"></head><body>";

constexpr std::string_view DATA_START =
    "<script id=\"__UNIVERSAL_DATA_FOR_REHYDRATION__\" type=\"application/json\">";

// The embedded data of the profile "creator" with `bio` (JSON string body)
// and `more` members after the user detail.
std::string profile_data(std::string_view bio, std::string_view more = "") {
  // The three braces after the bio close the user, its info and the detail, so `more` lands inside
  // the default scope and has to begin with a comma. The bio is inserted as it stands and must
  // already be escaped for JSON.
  return std::string(R"({"__DEFAULT_SCOPE__":{"webapp.user-detail":{"userInfo":{"user":)") +
         R"({"uniqueId":"creator","nickname":"Creator","signature":")" + std::string(bio) +
         R"(","privateAccount":false}}})" + std::string(more) + "}}";
}

// `page` padded with plain markup to at least `size` bytes, then closed.
std::string finished(std::string page, std::size_t size) {
  constexpr std::string_view FILLER = "<div class=\"item\"><span>lorem ipsum dolor sit amet</span></div>";
  while (page.size() < size) page += FILLER;
  return page + "</body></html>";
}

}  // namespace

std::string page_without_address(std::size_t size) {
  std::string page = realistic_profile_page(size);
  const std::string_view address = "creator.collabs [at] gmail [dot] com";
  // The text must occur in the realistic page: if find came back empty-handed, replace would throw
  // std::out_of_range.
  page.replace(page.find(address), address.size(), "see the link below");
  return page;
}

std::string deeply_nested_page(std::size_t size, std::size_t depth) {
  // The sizes are exact multiples of the units, 6 bytes to open and 2 to close, so the brackets
  // balance. A depth of 100,000 gives 50,000 objects, each holding an array.
  const std::string nested = repeated(R"({"a":[)", 6 * (depth / 2)) + repeated("]}", 2 * (depth / 2));
  const std::string data = std::string(R"({"__DEFAULT_SCOPE__":{"webapp.user-detail":{"userInfo":{"user":)") +
                           R"({"uniqueId":"someone","signature":"no address"}}},"x":)" + nested + "}}";
  return finished(std::string(HEAD) + std::string(DATA_START) + data + "</script>", size);
}

std::string many_records_page(std::size_t size) {
  std::string records;
  for (int user = 0; records.size() < size; ++user)
    records += R"({"uniqueId":"user.)" + std::to_string(user) + R"(","nickname":"User"},)";
  // Every record ends with a comma, so the empty object after the last one keeps the list valid
  // JSON.
  return finished(std::string(HEAD) + std::string(DATA_START) +
                      profile_data("no address", R"(,"webapp.user-list":{"users":[)" + records + "{}]}") +
                      "</script>",
                  size);
}

std::string long_escaped_bio_page(std::size_t size, std::size_t bio_size) {
  // Only whole units are repeated, so the bio never ends inside an escape or between the two
  // halves of a surrogate pair.
  const std::string bio = repeated(R"(\\ \" \/ \n \t \u00e9 \ud83d\udd25 )", bio_size);
  return finished(std::string(HEAD) + std::string(DATA_START) + profile_data(bio) + "</script>", size);
}

std::string spaces_before_script_end_page(std::size_t size) {
  // The million spaces stand between the end of the JSON and its closing tag, where a pattern that
  // allows spaces before the tag could go back over them.
  return finished(std::string(HEAD) + std::string(DATA_START) + profile_data("no address") +
                      std::string(1'000'000, ' ') + "</script>",
                  size);
}

std::string many_script_tags_page(std::size_t size) {
  std::string page(HEAD);
  for (int chunk = 0; chunk < 20'000; ++chunk) {
    const std::string number = std::to_string(chunk);
    page += "<script src=\"/static/chunk-" + number + ".js\" id=\"chunk-" + number + "\" defer></script>";
  }
  // The data comes after 20,000 other script elements, so a search for its tag has to pass them
  // all first.
  return finished(page + std::string(DATA_START) + profile_data("no address") + "</script>", size);
}

std::string unclosed_script_tags_page(std::size_t size) {
  // The tags fill the page to its size, so no padding follows and the first ">" after them is the
  // one that closes the body.
  return finished(std::string(HEAD) + repeated(R"(<script id="__UNIVERSAL_DATA_FOR_REHYDRATION__" )", size),
                  size);
}

std::string unterminated_signatures_page(std::size_t size) {
  // Each quote after the opening one is escaped, 50 in a fragment, and the line breaks off after a
  // backslash, so the string has no proper end.
  const std::string fragment = R"("signature":")" + repeated(R"(word \" )", 400) + "\\\n";
  return finished(std::string(HEAD) + repeated(fragment, size), size);
}

std::string near_miss_markers_page(std::size_t size) {
  // Each marker is wrong by a little: a suffix on the value, two spaces before "content", a letter
  // missing from the name, a space after the equals sign.
  const std::string near_misses =
      R"(<a data-e2e="share-list-blocked-login-button_x"><meta name="description"  content=)"
      R"(<meta name="descriptio" content="x"><a data-e2e= "share-list-blocked-login-button">)";
  // The last description is never closed. Both halves together reach the size, which matters
  // because the padding contains quotes that would end it.
  return finished(std::string(HEAD) + repeated(near_misses, size / 2) +
                      R"(<meta name="description" content=")" + repeated("x", size / 2),
                  size);
}

}  // namespace pellmoor::bench
