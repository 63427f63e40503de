/*
 * Makes the texts that the e-mail and profile benchmarks read. Bios are put together from fixed
 * lines plus one address template filled with random words; the profile page grows in stages, from
 * head to script to embedded JSON to a fixed tail, each stage running until the page reaches a
 * size limit. Each call seeds its own generator, so no state passes between calls, but adding or
 * removing a draw changes all the text that follows it.
 */
#include "email_bench_data.h"

#include <array>
#include <random>
#include <string_view>

namespace pellmoor::bench {
namespace {

constexpr std::array<std::string_view, 12> BIO_LINES{
    "\xF0\x9F\x8C\xB8 lifestyle | travel | food \xE2\x9C\xA8",
    "\xF0\x9D\x90\x85\xF0\x9D\x90\xA8\xF0\x9D\x90\xA5\xF0\x9D\x90\xA5\xF0\x9D\x90\xA8\xF0\x9D\x90\xB0 for "
    "daily vlogs",
    "NYC \xE2\x86\x92 LA &amp; everywhere in between",
    "\xE2\x80\xA2 new video every Tuesday \xE2\x80\xA2",
    "collabs \xF0\x9F\x92\x8C",
    "link below \xE2\xAC\x87\xEF\xB8\x8F linktr.ee/someone",
    "IG: @some.creator",
    "don't forget to like &#x2764;&#xFE0F;",
    "\xEF\xBC\xA2\xEF\xBD\x95\xEF\xBD\x93\xEF\xBD\x89\xEF\xBD\x8E\xEF\xBD\x85\xEF\xBD\x93\xEF\xBD\x93 "
    "inquiries only",
    "mgmt: see tiktok.com/@agency",
    "they/them \xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88",
    "\\n\\nthanks for 1M!!",
};

// "{u}" and "{d}" stand for the user and the domain. A form may leave one out: "{u}@gmail" has no
// place for the domain, which fill then drops.
constexpr std::array<std::string_view, 8> ADDRESS_FORMS{
    "{u}@{d}.com",
    "{u} [at] {d} [dot] com",
    "{u}(AT){d}(DOT)co",
    "{u} @ {d} . net",
    "{u}&#64;{d}&period;com",
    "\xEF\xBD\x8D\xEF\xBD\x81\xEF\xBD\x89\xEF\xBD\x8C {u}\xEF\xBC\xA0{d}\xEF\xBC\x8E\xEF\xBD\x83\xEF\xBD\x8F",
    "{u}@gmail",
    "{u}\xC2\xA0@\xC2\xA0{d}.io",
};

// Copies the form and swaps in the two words: "{u} [at] {d} [dot] com" with "abc" and "xyz" gives
// "abc [at] xyz [dot] com". Inserted text is not scanned again, so a word that held "{d}" would
// stay as it is.
std::string fill(std::string_view form, std::string_view user, std::string_view domain) {
  std::string out;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form.substr(i, 3) == "{u}") {
      out += user;
      // With the loop's own increment this steps over all three characters of the placeholder.
      i += 2;
    } else if (form.substr(i, 3) == "{d}") {
      out += domain;
      i += 2;
    } else {
      out += form[i];
    }
  }
  return out;
}

std::string random_word(std::mt19937& random, std::size_t length) {
  // Drawn as int because the standard does not allow char as the type of this distribution.
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string word;
  for (std::size_t i = 0; i < length; ++i) word += static_cast<char>(letter(random));
  return word;
}

}  // namespace

std::vector<std::string> short_bios(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> line(0, BIO_LINES.size() - 1);
  std::uniform_int_distribution<std::size_t> form(0, ADDRESS_FORMS.size() - 1);
  std::uniform_int_distribution<int> lines(3, 7);
  std::vector<std::string> bios;
  for (std::size_t i = 0; i < count; ++i) {
    std::string bio;
    // Lines are drawn independently, so one bio can hold the same line twice.
    for (int n = lines(random); n > 0; --n) bio += std::string(BIO_LINES[line(random)]) + "\n";
    // One bio in five has no address at all.
    if (i % 5 != 0)
      bio += fill(ADDRESS_FORMS[form(random)], random_word(random, 8), random_word(random, 6)) + "\n";
    bios.push_back(std::move(bio));
  }
  return bios;
}

// The size has to be well above 2048 bytes, because the limit for the embedded data is found by an
// unsigned subtraction. The page ends near the size rather than exactly at it.
std::string realistic_profile_page(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string page =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
      "<title>Creator (@creator) | TikTok</title>"
      "<meta name=\"description\" content=\"Creator (@creator) on TikTok | 1.2M Likes. Watch the latest "
      "video.\">"
      "<link rel=\"canonical\" href=\"https://www.tiktok.com/@creator\">"
      "<script>window.SENTRY_DSN=\"https://0123456789abcdef@o12345.ingest.sentry.io/42\";</script>"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M12 2L2 7l10 5\"/></svg>";
  // Minified script, then embedded JSON, until the page is nearly full.
  const std::size_t script_end = size * 2 / 5;
  page += "<script>";
  while (page.size() < script_end) {
    const std::string name = random_word(random, 3);
    // The comparison signs and ampersands in the script look like the start of tags and
    // references, as they do in real pages.
    page += "var " + name + "=function(e,t){return e&&t?e." + random_word(random, 6) + "(t):void 0};" + name +
            "(\"" + random_word(random, 5) + "\",{a:1,b:[2,3],c:\"x\\u002Fy\"});if(a<b&&b>c){n.push(o)}";
  }
  page +=
      "</script><script id=\"__UNIVERSAL_DATA_FOR_REHYDRATION__\" type=\"application/json\">"
      "{\"__DEFAULT_SCOPE__\":{\"webapp.video-list\":{\"items\":[";
  // The last 2048 bytes leave room for the item that crosses this limit and for the fixed tail
  // below.
  const std::size_t data_end = size - 2048;
  for (int item = 0; page.size() < data_end; ++item) {
    if (item > 0) page += ",";
    page += "{\"id\":\"7" + std::to_string(random()) + "\",\"desc\":\"" + random_word(random, 7) + " " +
            random_word(random, 4) + " #fyp \\ud83d\\udd25\",\"author\":{\"uniqueId\":\"" +
            random_word(random, 9) +
            "\",\"signature\":\"follow for more \\u2728\\nlink in "
            "bio\",\"avatar\":\"https:\\/\\/p16-sign.tiktokcdn.com\\/" +
            random_word(random, 16) +
            ".jpeg?x-expires=1700000000\\u0026x-signature=" + random_word(random, 20) +
            "\"},\"music\":{\"title\":\"original sound - " + random_word(random, 6) +
            "\",\"playUrl\":\"https:\\/\\/www.tiktok.com\\/@" + random_word(random, 8) + "\\/video\\/7" +
            std::to_string(random()) + "\"},\"stats\":{\"diggCount\":" + std::to_string(random() % 100000) +
            ",\"shareCount\":" + std::to_string(random() % 1000) + "}}";
  }
  // The bio's address is the one that the lookup benchmark expects to find, under the user
  // "creator" that it asks for. page_without_address searches for the exact text "creator.collabs
  // [at] gmail [dot] com", so a change here must be made there too. The addresses at tiktok.com
  // and bytedance.com are the ones to be ignored.
  page +=
      "]},\"webapp.user-detail\":{\"userInfo\":{\"user\":{\"uniqueId\":\"creator\",\"nickname\":\"Creator\","
      "\"signature\":\"\\ud83c\\udf38 lifestyle & travel\\nbusiness: creator.collabs [at] gmail [dot] com\\n"
      "support@tiktok.com is not me\",\"privateAccount\":false}}}}}</script>"
      "<body><div id=\"app\"><p>Contact: press@bytedance.com</p></div></body></html>";
  return page;
}

// Adds whole units until the size is reached, so the result can run past it by less than one unit:
// "a@b" to 10 bytes gives 12. The unit must not be empty, or the loop would never end.
std::string repeated(const std::string& unit, std::size_t size) {
  std::string text;
  // Room for the overshoot as well, so that the text is never moved while it grows.
  text.reserve(size + unit.size());
  while (text.size() < size) text += unit;
  return text;
}

}  // namespace pellmoor::bench
