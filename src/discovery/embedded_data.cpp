#include "discovery/embedded_data.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>
#include <vector>

#include "discovery/bio_link_rules.h"
#include "discovery/email_extraction.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/json_string.h"
#include "platform/unicode.h"

namespace pellmoor::discovery {
namespace {

using Json = nlohmann::ordered_json;

// Member names of the embedded data.
constexpr std::string_view DEFAULT_SCOPE = "__DEFAULT_SCOPE__";
constexpr std::string_view USER_DETAIL = "webapp.user-detail";
constexpr std::string_view STATUS_CODE = "statusCode";
constexpr std::string_view UNIQUE_ID = "uniqueId";
constexpr std::string_view PRIVATE_ACCOUNT = "privateAccount";
constexpr std::string_view SIGNATURE = "signature";
constexpr std::string_view BIO_LINK = "bioLink";
constexpr std::string_view BIO_LINK_URL = "link";

// The user detail's status code for a profile that needs a log-in.
constexpr double LOG_IN_STATUS_CODE = 209002;

// The JSON grammar allows a "\ud83d" escape without its other half, and a bio
// cut inside an emoji carries one, but the parser refuses the whole document.
// Such an escape becomes "\ufffd". No value when there is none to mend.
std::optional<std::string> mend_lone_surrogates(std::string_view json) {
  std::optional<std::string> mended;
  bool in_string = false;
  for (std::size_t at = 0; at < json.size(); ++at) {
    const char c = json[at];
    if (!in_string || c == '"') {
      in_string = c == '"' && !in_string;
      continue;
    }
    if (c != '\\') continue;
    const std::optional<unsigned> unit = platform::unicode_escape_at(json, at);
    if (!unit) {
      ++at;  // the escaped character
      continue;
    }
    if (platform::is_high_surrogate(*unit)) {
      if (const auto next = platform::unicode_escape_at(json, at + 6);
          next && platform::is_low_surrogate(*next)) {
        at += 11;
        continue;
      }
    } else if (!platform::is_low_surrogate(*unit)) {
      at += 5;
      continue;
    }
    if (!mended) mended.emplace(json);
    mended->replace(at + 2, 4, "fffd");
    at += 5;
  }
  return mended;
}

// One JSON document, or no value when the text is not one. The parser and
// the value's destructor keep their own stacks, so nesting costs no recursion.
std::optional<Json> parse_json(std::string_view text) {
  const std::optional<std::string> mended = mend_lone_surrogates(text);
  const std::string_view source = mended ? std::string_view(*mended) : text;
  Json document = Json::parse(source.begin(), source.end(), nullptr, false);
  if (document.is_discarded()) return std::nullopt;
  return std::optional<Json>(std::move(document));
}

[[noreturn]] void throw_not_an_object(std::string_view name, std::string_view type_name) {
  throw platform::PageDataError("The page data's member " + platform::quoted_literal(std::string(name)) +
                                " is " + std::string(type_name) + ", not an object");
}

[[noreturn]] void throw_data_not_an_object(std::string_view type_name) {
  throw platform::PageDataError("The page data is " + std::string(type_name) + ", not an object");
}

// A member that must be an object when present; an empty object when missing.
const Json& object_member(const Json& object, std::string_view name) {
  static const Json EMPTY_OBJECT = Json::object();
  const auto member = object.find(name);
  if (member == object.end()) return EMPTY_OBJECT;
  if (!member->is_object()) throw_not_an_object(name, member->type_name());
  return *member;
}

bool is_number_equal_to(const Json& value, double number) {
  return value.is_number() && value.get<double>() == number;
}

// A "uniqueId" is compared as text; a number as JSON writes it, since a
// handle of digits may come as one. No other kind of value is a handle.
bool is_profile_of(const Json& object, std::string_view folded_username) {
  const auto unique_id = object.find(UNIQUE_ID);
  if (unique_id == object.end()) return false;
  if (unique_id->is_string())
    return platform::case_fold(unique_id->get_ref<const std::string&>()) == folded_username;
  return unique_id->is_number() && unique_id->dump() == folded_username;
}

// Depth first from `default_scope` itself, the members and elements of each
// value last first, on a stack of our own so that nesting cannot exhaust the
// call stack.
const Json* find_profile_record(const Json& default_scope, std::string_view username) {
  const std::string folded_username = platform::case_fold(username);
  std::vector<const Json*> pending{&default_scope};
  while (!pending.empty()) {
    const Json& value = *pending.back();
    pending.pop_back();
    if (value.is_object() && is_profile_of(value, folded_username)) return &value;
    for (const Json& child : value) {
      if (child.is_structured()) pending.push_back(&child);
    }
  }
  return nullptr;
}

// A "signature" that holds nothing (null, false, zero, an empty array or
// object) is an empty bio; any other value that is not text is an error.
std::string_view bio_of(const Json& record) {
  const auto signature = record.find(SIGNATURE);
  if (signature == record.end()) return {};
  if (signature->is_string()) return signature->get_ref<const std::string&>();
  const bool holds_nothing = signature->is_null() || (signature->is_boolean() && !signature->get<bool>()) ||
                             is_number_equal_to(*signature, 0) ||
                             (signature->is_structured() && signature->empty());
  if (holds_nothing) return {};
  throw platform::PageDataError(std::string("The profile's signature is ") + signature->type_name() +
                                ", not text");
}

// The record's "bioLink" when it is one to follow, else a link in its bio.
std::string bio_link_of(const Json& record, std::string_view bio) {
  if (const auto link = record.find(BIO_LINK); link != record.end() && link->is_object()) {
    if (const auto url = link->find(BIO_LINK_URL); url != link->end() && url->is_string()) {
      if (std::optional<std::string> kept = detail::kept_bio_link(url->get_ref<const std::string&>()))
        return *kept;
    }
  }
  return detail::find_bio_link_in_text(bio).value_or(std::string());
}

// What the profile record itself decides.
EmbeddedReading reading_of_record(const Json& record) {
  if (const auto private_account = record.find(PRIVATE_ACCOUNT);
      private_account != record.end() && private_account->is_boolean() && private_account->get<bool>()) {
    return {outcome_of(OutcomeKind::need_log_in, "private account"), {}, {}, true, {}};
  }
  const std::string_view bio = bio_of(record);
  std::optional<std::string> address = clean_and_extract_email(bio);
  return {address ? std::optional(address_outcome(std::move(*address))) : std::nullopt,
          bio_link_of(record, bio),
          "no address in the bio",
          true,
          {}};
}

EmbeddedReading log_in_status_reading() {
  return {outcome_of(OutcomeKind::need_log_in,
                     "status code " + std::to_string(static_cast<long>(LOG_IN_STATUS_CODE))),
          {},
          {},
          false,
          {}};
}

EmbeddedReading not_json_reading() {
  return {outcome_of(OutcomeKind::error_fetching, "embedded data not valid JSON"), {}, {}, false, {}};
}

// No record carries the username; the user detail's status code, a number
// the data chose, often says why.
EmbeddedReading no_record_reading(const Json* status_code) {
  if (status_code == nullptr || !status_code->is_number())
    return {std::nullopt, {}, "no profile record", false, {}};
  return {std::nullopt,
          {},
          "no profile record (status code " + status_code->dump() + ")",
          false,
          status_code->dump()};
}

// The kinds of JSON value, each under the name that the parser's type_name() gives it.
enum class Kind : unsigned char { object, array, string, boolean, null, number };

std::string_view type_name(Kind kind) noexcept {
  switch (kind) {
    case Kind::object: return "object";
    case Kind::array: return "array";
    case Kind::string: return "string";
    case Kind::boolean: return "boolean";
    case Kind::null: return "null";
    case Kind::number: return "number";
  }
  return "null";
}

// A scalar's text: a number's whole token, a string's body between its quotes.
struct Scalar {
  Kind kind = Kind::null;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool has_escape = false;
};

// An object of the default scope with a "uniqueId" that can be a handle.
struct RecordCandidate {
  std::size_t begin = 0;  // its "{"
  std::size_t end = 0;    // after its "}"
  Scalar unique_id;
};

// What the reading needs from the data, without the data itself.
struct Outline {
  Kind root = Kind::null;
  std::optional<Kind> default_scope;
  std::optional<Kind> user_detail;
  std::optional<Scalar> status_code;
  // In the order in which they end: the search visits them in reverse.
  std::vector<RecordCandidate> candidates;
  bool repeats_a_name = false;
};

// Reads a JSON text once, checking it as the parser would and noting where
// the members that the reading looks at are. A depth-first search that takes
// the members and elements of each value last first visits each value before
// everything that ends before it: it meets objects in the reverse of the
// order in which they end. That holds while no object repeats a name (the
// parser keeps the first place and the last value); the scan stops at one.
class OutlineScan {
 public:
  explicit OutlineScan(std::string_view text) : text_(text) {}

  // No value when the text is not one JSON document.
  std::optional<Outline> run() {
    if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    Step step = Step::value;
    for (;;) {
      skip_white_space();
      switch (step) {
        case Step::value:
          if (!read_value(step)) return std::nullopt;
          break;
        case Step::first_entry:
          if (at_ < text_.size() && text_[at_] == closing_bracket()) {
            close();
            step = Step::after_value;
          } else {
            step = entry_step();
          }
          break;
        case Step::member:
          if (!read_member_name()) return std::nullopt;
          if (outline_.repeats_a_name) return std::move(outline_);
          step = Step::value;
          break;
        case Step::after_value:
          if (frames_.empty()) {
            // The parser reads a NUL byte as the end of its input.
            if (at_ < text_.size() && text_[at_] != '\0') return std::nullopt;
            return std::move(outline_);
          }
          if (at_ == text_.size()) return std::nullopt;
          if (text_[at_] == ',') {
            ++at_;
            step = entry_step();
          } else if (text_[at_] == closing_bracket()) {
            close();
          } else {
            return std::nullopt;
          }
          break;
      }
    }
  }

 private:
  // first_entry: just after "{" or "[", where the container may close at once.
  enum class Step : unsigned char { value, first_entry, member, after_value };
  // Where a container stands: the members that matter are those of the
  // data itself, of the default scope and of its user detail.
  enum class Role : unsigned char { data, default_scope, user_detail, in_scope, elsewhere };
  enum class Member : unsigned char { other, default_scope, user_detail, status_code, unique_id };

  struct Frame {
    bool is_object = false;
    Role role = Role::elsewhere;
    std::size_t begin = 0;
    std::size_t first_name = 0;  // in names_
    std::optional<Scalar> unique_id;
    // An object with many members checks its names in a set instead.
    std::unique_ptr<std::unordered_set<std::string_view>> name_set;
  };

  // What the innermost container holds next, and what closes it.
  Step entry_step() const noexcept { return frames_.back().is_object ? Step::member : Step::value; }
  char closing_bracket() const noexcept { return frames_.back().is_object ? '}' : ']'; }

  static bool is_in_scope(Role role) noexcept { return role != Role::data && role != Role::elsewhere; }

  void skip_white_space() noexcept {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }

  bool read_value(Step& next) {
    if (at_ == text_.size()) return false;
    const Member member = std::exchange(member_, Member::other);
    Scalar scalar;
    switch (text_[at_]) {
      case '{':
      case '[': {
        const bool is_object = text_[at_] == '{';
        note_member(member, is_object ? Kind::object : Kind::array);
        open(is_object, member);
        next = Step::first_entry;
        return true;
      }
      case '"':
        if (!read_string(scalar)) return false;
        break;
      case 't':
        if (!read_literal("true")) return false;
        scalar.kind = Kind::boolean;
        break;
      case 'f':
        if (!read_literal("false")) return false;
        scalar.kind = Kind::boolean;
        break;
      case 'n':
        if (!read_literal("null")) return false;
        scalar.kind = Kind::null;
        break;
      default:
        if (!read_number(scalar)) return false;
        break;
    }
    note_member(member, scalar.kind);
    if (member == Member::status_code) outline_.status_code = scalar;
    if (member == Member::unique_id && (scalar.kind == Kind::string || scalar.kind == Kind::number))
      frames_.back().unique_id = scalar;
    if (frames_.empty()) outline_.root = scalar.kind;
    next = Step::after_value;
    return true;
  }

  void note_member(Member member, Kind kind) {
    if (member == Member::default_scope) outline_.default_scope = kind;
    if (member == Member::user_detail) outline_.user_detail = kind;
  }

  void open(bool is_object, Member member) {
    Role role = Role::elsewhere;
    if (frames_.empty()) {
      role = Role::data;
      outline_.root = is_object ? Kind::object : Kind::array;
    } else if (member == Member::default_scope) {
      role = Role::default_scope;
    } else if (member == Member::user_detail) {
      role = Role::user_detail;
    } else if (is_in_scope(frames_.back().role)) {
      role = Role::in_scope;
    }
    frames_.push_back(Frame{is_object, role, at_, names_.size(), std::nullopt, nullptr});
    ++at_;
  }

  void close() {
    ++at_;
    Frame& frame = frames_.back();
    if (frame.unique_id && is_in_scope(frame.role))
      outline_.candidates.push_back({frame.begin, at_, *frame.unique_id});
    names_.resize(frame.first_name);
    frames_.pop_back();
  }

  bool read_member_name() {
    Scalar name_text;
    if (at_ == text_.size() || text_[at_] != '"' || !read_string(name_text)) return false;
    std::string_view name = text_.substr(name_text.begin, name_text.end - name_text.begin);
    if (name_text.has_escape) name = decoded_names_.emplace_back(*platform::decode_json_string_body(name));
    Frame& frame = frames_.back();
    if (!add_name(frame, name)) {
      outline_.repeats_a_name = true;
      return true;
    }
    member_ = member_named(frame.role, name);
    skip_white_space();
    if (at_ == text_.size() || text_[at_] != ':') return false;
    ++at_;
    return true;
  }

  static Member member_named(Role role, std::string_view name) noexcept {
    if (role == Role::data) return name == DEFAULT_SCOPE ? Member::default_scope : Member::other;
    if (!is_in_scope(role)) return Member::other;
    if (name == UNIQUE_ID) return Member::unique_id;
    if (role == Role::default_scope && name == USER_DETAIL) return Member::user_detail;
    if (role == Role::user_detail && name == STATUS_CODE) return Member::status_code;
    return Member::other;
  }

  // False when the object has the name already.
  bool add_name(Frame& frame, std::string_view name) {
    constexpr std::size_t MOST_NAMES_IN_A_LIST = 16;
    if (frame.name_set) return frame.name_set->insert(name).second;
    const auto first = names_.begin() + static_cast<std::ptrdiff_t>(frame.first_name);
    if (std::find(first, names_.end(), name) != names_.end()) return false;
    names_.push_back(name);
    if (names_.size() - frame.first_name > MOST_NAMES_IN_A_LIST) {
      frame.name_set = std::make_unique<std::unordered_set<std::string_view>>(
          names_.begin() + static_cast<std::ptrdiff_t>(frame.first_name), names_.end());
    }
    return true;
  }

  bool read_string(Scalar& scalar) {
    scalar.kind = Kind::string;
    scalar.begin = ++at_;
    bool has_non_ascii = false;
    for (;;) {
      while (at_ < text_.size() && platform::json_string_byte(text_[at_]) == platform::JsonStringByte::plain)
        ++at_;
      if (at_ == text_.size()) return false;
      switch (platform::json_string_byte(text_[at_])) {
        case platform::JsonStringByte::quote: {
          scalar.end = at_++;
          // Escapes are ASCII, so the body's raw bytes are well-formed when it is.
          return !has_non_ascii ||
                 platform::is_valid_utf8(text_.substr(scalar.begin, scalar.end - scalar.begin));
        }
        case platform::JsonStringByte::non_ascii:
          has_non_ascii = true;
          ++at_;
          break;
        case platform::JsonStringByte::backslash:
          scalar.has_escape = true;
          if (at_ + 1 == text_.size()) return false;
          if (text_[at_ + 1] == 'u') {
            if (!platform::unicode_escape_at(text_, at_)) return false;
            at_ += 6;
          } else if (platform::json_simple_escape(text_[at_ + 1]) != '\0') {
            at_ += 2;
          } else {
            return false;
          }
          break;
        default: return false;
      }
    }
  }

  bool read_literal(std::string_view literal) noexcept {
    if (text_.substr(at_, literal.size()) != literal) return false;
    at_ += literal.size();
    return true;
  }

  std::size_t skip_digits(std::size_t at) const noexcept {
    while (at < text_.size() && platform::is_ascii_digit(text_[at])) ++at;
    return at;
  }

  bool read_number(Scalar& scalar) {
    scalar.kind = Kind::number;
    scalar.begin = at_;
    if (text_[at_] == '-') ++at_;
    if (at_ == text_.size() || !platform::is_ascii_digit(text_[at_])) return false;
    at_ = text_[at_] == '0' ? at_ + 1 : skip_digits(at_);
    if (at_ < text_.size() && text_[at_] == '.') {
      if (at_ + 1 == text_.size() || !platform::is_ascii_digit(text_[at_ + 1])) return false;
      at_ = skip_digits(at_ + 1);
    }
    bool has_exponent = false;
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      has_exponent = true;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ == text_.size() || !platform::is_ascii_digit(text_[at_])) return false;
      at_ = skip_digits(at_);
    }
    scalar.end = at_;
    // The parser refuses a number beyond the range of a double; without an
    // exponent that takes more than 300 digits.
    constexpr std::size_t LONGEST_SURELY_FINITE = 300;
    if (!has_exponent && scalar.end - scalar.begin <= LONGEST_SURELY_FINITE) return true;
    const std::string_view number = text_.substr(scalar.begin, scalar.end - scalar.begin);
    return !Json::parse(number.begin(), number.end(), nullptr, false).is_discarded();
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<Frame> frames_;
  Member member_ = Member::other;  // the member whose value comes next
  std::vector<std::string_view> names_;
  std::deque<std::string> decoded_names_;
  Outline outline_;
};

std::string_view text_of(std::string_view data, const Scalar& scalar) noexcept {
  return data.substr(scalar.begin, scalar.end - scalar.begin);
}

Json number_of(std::string_view data, const Scalar& scalar) {
  const std::string_view text = text_of(data, scalar);
  return Json::parse(text.begin(), text.end());
}

// is_profile_of for a "uniqueId" in the text. Case folding leaves ASCII
// other than capitals as it is, so most handles need no ICU.
bool is_handle_of(std::string_view data, const Scalar& unique_id, std::string_view folded_username) {
  if (unique_id.kind == Kind::number) return number_of(data, unique_id).dump() == folded_username;
  const std::string_view raw = text_of(data, unique_id);
  if (unique_id.has_escape)
    return platform::case_fold(*platform::decode_json_string_body(raw)) == folded_username;
  if (std::ranges::all_of(raw, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return raw.size() == folded_username.size() &&
           std::ranges::equal(raw, folded_username,
                              [](char a, char b) { return platform::ascii_lower(a) == b; });
  }
  return platform::case_fold(raw) == folded_username;
}

}  // namespace

EmbeddedReading read_embedded_data(std::string_view data, std::string_view username) {
  const std::optional<Outline> outline = OutlineScan(data).run();
  if (!outline) return not_json_reading();
  if (outline->repeats_a_name) return read_embedded_data_in_memory(data, username);
  if (outline->root != Kind::object) throw_data_not_an_object(type_name(outline->root));
  if (outline->default_scope && *outline->default_scope != Kind::object)
    throw_not_an_object(DEFAULT_SCOPE, type_name(*outline->default_scope));
  if (outline->user_detail && *outline->user_detail != Kind::object)
    throw_not_an_object(USER_DETAIL, type_name(*outline->user_detail));
  const std::optional<Json> status_code = outline->status_code && outline->status_code->kind == Kind::number
                                              ? std::optional(number_of(data, *outline->status_code))
                                              : std::nullopt;
  if (status_code && is_number_equal_to(*status_code, LOG_IN_STATUS_CODE)) return log_in_status_reading();
  const std::string folded_username = platform::case_fold(username);
  const auto& candidates = outline->candidates;
  const auto record =
      std::find_if(candidates.rbegin(), candidates.rend(), [&](const RecordCandidate& candidate) {
        return is_handle_of(data, candidate.unique_id, folded_username);
      });
  if (record == candidates.rend()) return no_record_reading(status_code ? &*status_code : nullptr);
  if (const std::optional<Json> object = parse_json(data.substr(record->begin, record->end - record->begin)))
    return reading_of_record(*object);
  return read_embedded_data_in_memory(data, username);
}

EmbeddedReading read_embedded_data_in_memory(std::string_view data, std::string_view username) {
  const std::optional<Json> document = parse_json(data);
  if (!document) return not_json_reading();
  if (!document->is_object()) throw_data_not_an_object(document->type_name());
  const Json& default_scope = object_member(*document, DEFAULT_SCOPE);
  const Json& user_detail = object_member(default_scope, USER_DETAIL);
  const auto status = user_detail.find(STATUS_CODE);
  const Json* status_code = status != user_detail.end() ? &*status : nullptr;
  if (status_code != nullptr && is_number_equal_to(*status_code, LOG_IN_STATUS_CODE))
    return log_in_status_reading();
  const Json* record = find_profile_record(default_scope, username);
  if (record == nullptr) return no_record_reading(status_code);
  return reading_of_record(*record);
}

}  // namespace pellmoor::discovery
