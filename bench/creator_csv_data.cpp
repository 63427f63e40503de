/*
 * Builds a creator list in memory from a fixed random seed, so that runs can be compared. Each row
 * fills the 14 fields in the order of creator_header, with the result last at index 13, the field
 * that the save benchmark overwrites. A column added to or moved in one function needs the same
 * change in the other.
 */
#include "creator_csv_data.h"

#include <array>
#include <random>
#include <string_view>

namespace pellmoor::bench {
namespace {

// Three of the six hold a comma, double quotes or a line break, which CSV can only carry inside a
// quoted field.
constexpr std::array<std::string_view, 6> CATEGORIES = {
    "Beauty & Personal Care", "Food, Drinks", "Home & Living",
    "Sports \"Outdoor\"",     "Fashion",      "Tech\nGadgets"};
constexpr std::array<std::string_view, 4> RESULTS = {"", "-", "Need Log In", "Error Fetching"};

}  // namespace

std::vector<std::string> creator_header() {
  return {"Username",         "Profile_URL",     "PPS Rating",   "Category",      "Followers",
          "Audience Gender",  "Audience Age",    "Video Status", "GMV",           "Items Sold",
          "Avg. Video Views", "Engagement Rate", "Action",       "Email Scraping"};
}

std::vector<std::vector<std::string>> creator_rows(std::size_t count) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> number(0, 99999);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "creator_" + std::to_string(i) + "_" + std::to_string(number(random));
    // One draw settles several fields by its remainders: 7 gives "Food, Drinks" (7 % 6 = 1),
    // "Error Fetching" (7 % 4 = 3) and the rating 2.7.
    const int pick = number(random);
    std::string result(RESULTS[static_cast<std::size_t>(pick) % RESULTS.size()]);
    // A multiple of 3 replaces the picked result with an address: 9 first picks "-" (9 % 4 = 1),
    // then loses it here.
    if (pick % 3 == 0) result = name + "@mail.example";
    rows.push_back({name, "https://www.tiktok.com/@" + name,
                    std::to_string(pick % 5) + "." + std::to_string(pick % 10),
                    std::string(CATEGORIES[static_cast<std::size_t>(pick) % CATEGORIES.size()]),
                    std::to_string(pick % 900) + "." + std::to_string(pick % 10) + "K",
                    pick % 2 == 0 ? "Female 68%" : "Male 54%", "18-24", pick % 4 == 0 ? "Active" : "",
                    "$" + std::to_string(number(random)) + ".00", std::to_string(number(random)),
                    std::to_string(number(random)) + "." + std::to_string(pick % 10) + "K",
                    std::to_string(pick % 20) + "." + std::to_string(pick % 10) + "%",
                    "Invite to collaborate, then message", result});
  }
  return rows;
}

}  // namespace pellmoor::bench
