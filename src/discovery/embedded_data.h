#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "discovery/outcome.h"

namespace pellmoor::discovery {

// The reading of a profile page's embedded data (the JSON in its data script
// element). JSON here is what the page's parser accepts: a byte order mark
// may come first and a NUL byte ends the input early, and a lone surrogate
// escape reads as U+FFFD rather than failing the whole document.

// What the embedded data decides: an outcome, or none when the page's other
// bio strings must be read on, and the profile's link in bio either way.
struct EmbeddedReading {
  std::optional<Outcome> outcome;
  std::string bio_link;
  // Without an outcome: why the data gave none, for a page that ends without an address.
  std::string reason;
  // Whether the data held the creator's profile record: without it the page
  // may not have shown the creator at all.
  bool has_record = false;
  // The user detail's status code when it is a number, as the data writes it.
  std::string status_code;

  bool operator==(const EmbeddedReading&) const = default;
};

// The reading of the embedded data: error_fetching for data that is not
// JSON, need_log_in for the user detail's status code or a private profile,
// else the address in the bio of the profile record. That record is the first object whose "uniqueId" is
// the username in a depth-first search from "__DEFAULT_SCOPE__" itself, the
// members and elements of each value last first. Throws PageDataError for
// members of the wrong type.
EmbeddedReading read_embedded_data(std::string_view data, std::string_view username);

// The same reading from the whole document in memory. read_embedded_data
// reads the text once without building it, and falls back on this for data
// where an object repeats a member name.
EmbeddedReading read_embedded_data_in_memory(std::string_view data, std::string_view username);

}  // namespace pellmoor::discovery
