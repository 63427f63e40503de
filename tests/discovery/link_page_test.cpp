/*
 * Checks how a linked page is searched for a way to reach its owner: first an address, written
 * plainly or in protected form, then a link to a contact page, and also whether the page holds a
 * contact form. The tests are tables of small HTML pages with the result expected for each, and
 * each function is called directly, without any network. Cases that must give nothing matter as
 * much as the matches, since they mark where the search has to stop.
 */
#include "discovery/link_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "protected_email.h"

namespace pellmoor::discovery {
namespace {

using detail::decode_protected_email;
using detail::find_contact_link;
using detail::find_link_page_address;
using detail::has_contact_form;
using detail::has_contact_words;
using test_pages::protect;
using Maybe = std::optional<std::string>;

// The first two hex digits are a key, and each later pair is a character XORed with it: in "ff9e",
// 0x9e ^ 0xff = 0x61, which is "a". Key 0x00 leaves the characters as they are and is still valid.
// Anything short, odd in length or not hex throughout gives no value instead of a partial address.
TEST(LinkPageTest, ProtectedAddressHex) {
  const struct {
    std::string hex;
    Maybe decoded;
  } cases[] = {
      {protect("mira@studio.co", 0x5a), "mira@studio.co"},
      {protect("a@b.co", 0x00), "a@b.co"},
      {"ff9e", "a"},
      {"FF9E", "a"},
      {"", std::nullopt},
      {"ff", std::nullopt},    // a key and nothing to decode
      {"ff9", std::nullopt},   // odd length
      {"ff9g", std::nullopt},  // not hex
      {"zz9e", std::nullopt},  // the key not hex
      {"ff 9e", std::nullopt},
  };
  for (const auto& item : cases) EXPECT_EQ(decode_protected_email(item.hex), item.decoded) << item.hex;
}

// The kind of source decides before the position on the page: a mailto: target at the very end
// still wins over a text address at the start. Within one kind, the first acceptable address is
// taken.
TEST(LinkPageTest, AddressOrderMailtoThenProtectedThenText) {
  // Made with key 0x21, while other cases use 7, 3, 9 and 1, so the key has to be read from each
  // value.
  const std::string mira = protect("mira@studio.co", 0x21);
  const struct {
    std::string page;
    Maybe address;
  } cases[] = {
      {R"(<span class="__cf_email__" data-cfemail=")" + mira + R"(">[email&#160;protected]</span>)",
       "mira@studio.co"},
      {R"(<a href="/cdn-cgi/l/email-protection#)" + mira + R"(">Email</a>)", "mira@studio.co"},
      {R"(<a href="/cdn-cgi/l/email-protection#)" + protect("mira@studio.co?subject=Hi", 7) + R"(">)",
       "mira@studio.co"},
      {"<span data-cfemail = '" + mira + "'>", "mira@studio.co"},
      // Page order among protected ones; what is no whole acceptable address is passed over.
      {R"(<a href="/cdn-cgi/l/email-protection#)" + protect("team@example.com", 3) +
           R"("></a><span data-cfemail="zz"></span><span data-cfemail="ab1"></span><span data-cfemail=")" +
           protect("not an address", 9) + R"("></span><span data-cfemail=")" + mira + R"("></span>)",
       "mira@studio.co"},
      // mailto: targets first, then protected ones, then the text.
      {"text@studio.co <span data-cfemail=\"" + mira + R"("></span><a href="mailto:last@studio.co">)",
       "last@studio.co"},
      {"text@studio.co <span data-cfemail=\"" + mira + "\"></span>", "mira@studio.co"},
      {"<span data-cfemail=\"" + protect("logo@2x.png", 1) + "\"></span> text@studio.co", "text@studio.co"},
  };
  for (const auto& item : cases) EXPECT_EQ(find_link_page_address(item.page), item.address) << item.page;
}

// Words count whole and in any letter case. A slash, hyphen, full stop, space or no-break space
// may stand beside or between them, so the same check serves both link texts and paths.
TEST(LinkPageTest, ContactWords) {
  for (const char* text : {"Contact", "CONTACT US", "/pages/contact-us", "/contact.html", "Work with me",
                           "work-with-me", "Work\u00a0with me", "Business inquiries", "Collabs", "Press kit",
                           "About", "Kontakt", "Contacto", "\xF0\x9F\x93\xA9 contact"}) {
    EXPECT_TRUE(has_contact_words(text)) << text;
  }
  // Near misses: a longer word ("Contacts", "contactless", "contact2"), words run together
  // ("workwithme", "aboutme") and a phrase cut short ("work with"). "Businesses" fails although
  // "Business inquiries" passes.
  for (const char* text : {"", "Contacts", "aboutme", "/contactless-pay", "workwithme", "work with", "Shop",
                           "Impressum", "Businesses", "contact2"}) {
    EXPECT_FALSE(has_contact_words(text)) << text;
  }
}

// Which link a page without an address leads on to.
TEST(LinkPageTest, ContactLinkChoice) {
  // page_url does two jobs: relative links are resolved against it, and its host decides which
  // rule applies. On an own site both path and text count, but only within the registered domain,
  // which for mira.co.uk is the last three labels, so shop.co.uk is another site. On a link list a
  // path such as /contact under the title "Shop" is not enough. There, /mira/contact belongs to
  // the page /mira, while /mirabella, which merely starts with the same letters, does not. A
  // wrapped link is judged by its decoded target.
  const struct {
    const char* name;
    std::string page_url;
    std::string page;
    Maybe link;
  } cases[] = {
      // A creator's own site: a link of the same registered domain, by its path or its text.
      {"relative path", "https://www.mira.studio/", R"(<a href="/shop">Shop</a><a href="/contact">Hi</a>)",
       "https://www.mira.studio/contact"},
      {"by text", "https://mira.studio/home", R"(<a href="page-7"><span>Work with me</span></a>)",
       "https://mira.studio/page-7"},
      {"references in the text", "https://mira.studio/", R"(<a href=/p>Work&nbsp;with&nbsp;me</a>)",
       "https://mira.studio/p"},
      {"subdomain", "https://mira.studio/", R"(<a href="https://press.mira.studio/kit">Press</a>)",
       "https://press.mira.studio/kit"},
      {"country second level", "https://www.mira.co.uk/", R"(<a href="https://mira.co.uk/about">x</a>)",
       "https://mira.co.uk/about"},
      {"another site", "https://mira.studio/",
       R"(<a href="https://agency.co/contact">Contact</a><a href="https://other.co.uk/about">About</a>)",
       std::nullopt},
      {"another site under the same country level", "https://mira.co.uk/",
       R"(<a href="https://shop.co.uk/contact">Contact</a>)", std::nullopt},
      {"never mailto, the page itself or the service", "https://mira.studio/",
       R"(<a href="mailto:x@y.co">Contact</a><a href="#contact">Contact</a><a href="/">About</a>)"
       R"x(<a href="javascript:void(0)">Contact</a><a href="https://www.tiktok.com/@mira">Business</a>)x",
       std::nullopt},
      // Links to other sites are turned away early; those that may still lead here are read in full.
      {"first of two hrefs", "https://mira.studio/", R"(<a HREF="/contact" href="https://agency.co/">x</a>)",
       "https://mira.studio/contact"},
      {"a look-alike attribute first", "https://mira.studio/",
       R"(<a data-href="https://agency.co/" href="/contact">x</a>)", "https://mira.studio/contact"},
      {"upper-case host", "https://mira.studio/",
       R"(<a href="https://agency.co/contact">Contact</a>)"
       R"(<a href="HTTPS://Press.Mira.Studio">Press</a>)",
       "https://Press.Mira.Studio/"},
      {"wrapped back to the site", "https://mira.studio/",
       R"(<a href="https://www.tiktok.com/link/v2?target=https%3A%2F%2Fmira.studio%2Fp">About</a>)",
       "https://mira.studio/p"},
      {"no contact words", "https://mira.studio/", R"(<a href="/shop">Shop</a><a href="/aboutme">Me</a>)",
       std::nullopt},
      {"words outside the link", "https://mira.studio/", R"(<p>Contact</p><a href="/shop">Shop</a>)",
       std::nullopt},
      // A link list: any site, by the link's title alone.
      {"list title", "https://linktr.ee/mira",
       R"(<a href="https://mira.studio/contact">Shop</a><a href="https://mira.studio/x">Business inquiries</a>)",
       "https://mira.studio/x"},
      {"list data", "https://beacons.ai/mira",
       R"(<script>{"links":[{"title":"Shop","url":"https://mira.store"},)"
       R"({"url":"https:\/\/mira.studio\/collab","title":"Collabs \ud83e\udd1d"}]}</script>)",
       "https://mira.studio/collab"},
      {"list page of the creator's own", "https://beacons.ai/mira",
       R"(<a href="https://beacons.ai/about">About</a><a href="/mira/contact">Contact</a>)",
       "https://beacons.ai/mira/contact"},
      {"list service's own pages", "https://linktr.ee/mira",
       R"(<a href="https://linktr.ee/s/about">About</a><a href="/mirabella">Contact</a>)", std::nullopt},
      {"wrapped by the service", "https://linktr.ee/mira",
       R"(<a href="https://www.tiktok.com/link/v2?scene=bio_url&amp;target=https%3A%2F%2Fmira.studio">Contact</a>)",
       "https://mira.studio"},
  };
  // A mismatch prints the case's name, as several pages look much alike.
  for (const auto& item : cases)
    EXPECT_EQ(find_contact_link(item.page, item.page_url), item.link) << item.name;
}

// A form counts when it asks for an email address or a message. Tag and attribute names match in
// any letter case, and the form need not be closed.
TEST(LinkPageTest, ContactForms) {
  for (const char* page :
       {R"(<form action="/send"><input type="email" name="from"></form>)",
        R"(<FORM><Input Name="your-email" type="text"></FORM>)",
        R"(<form><label>Say hi</label><textarea></textarea></form>)", R"(<form><input name='message'>)"}) {
    EXPECT_TRUE(has_contact_form(page)) << page;
  }
  // A search box is no contact form, and fields count only inside one: the same input before any
  // form, or after </form>, is ignored.
  for (const char* page : {"", R"(<form role="search"><input type="search" name="q"></form>)",
                           R"(<input type="email" name="email"><textarea></textarea>)",
                           R"(<form></form><input type="email">)"}) {
    EXPECT_FALSE(has_contact_form(page)) << page;
  }
}

}  // namespace
}  // namespace pellmoor::discovery
