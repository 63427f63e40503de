#include "platform/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <mutex>
#include <new>

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/unicode.h"

namespace pellmoor::platform {
namespace {

// JIT code runs on its own stack; PCRE2's default of 32 KiB fails long
// repetitions that the interpreter, with its 20 MB heap limit, would finish.
constexpr std::size_t JIT_STACK_START = std::size_t{32} * 1024;
constexpr std::size_t JIT_STACK_MAX = std::size_t{4} * 1024 * 1024;

std::string pcre2_message(int error_code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(error_code, buffer, sizeof buffer);
  if (length < 0) return "PCRE2 error " + std::to_string(error_code);
  return {reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length)};
}

// A match context with its JIT stack, which only one match at a time may use.
class MatchContext {
 public:
  MatchContext() : context_(pcre2_match_context_create(nullptr)) {
    if (context_ == nullptr) throw std::bad_alloc();
    jit_stack_ = pcre2_jit_stack_create(JIT_STACK_START, JIT_STACK_MAX, nullptr);
    // No stack means no JIT on this platform; matches then run interpreted.
    if (jit_stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
  }
  MatchContext(const MatchContext&) = delete;
  MatchContext& operator=(const MatchContext&) = delete;
  ~MatchContext() {
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(jit_stack_);
  }

  pcre2_match_context* get() const noexcept { return context_; }

  // The next idle context of the pool, while this one is idle.
  MatchContext* next_idle = nullptr;

 private:
  pcre2_match_context* context_;
  pcre2_jit_stack* jit_stack_ = nullptr;
};

// Contexts lent to one scan at a time and given back, as many as threads
// have scanned at once. Not kept per thread: MinGW runs a thread_local's
// destructor after the thread's own storage is gone, which crashed threads
// at their end on Windows.
class MatchContextPool {
 public:
  class Lease {
   public:
    explicit Lease(MatchContextPool& pool) : pool_(pool), context_(pool.take()) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { pool_.give_back(context_); }

    pcre2_match_context* get() const noexcept { return context_->get(); }

   private:
    MatchContextPool& pool_;
    MatchContext* context_;
  };

  // Never destroyed, so a thread still scanning at exit finds it whole.
  static MatchContextPool& instance() {
    static auto* const pool = new MatchContextPool;
    return *pool;
  }

 private:
  MatchContext* take() {
    {
      const std::lock_guard lock(mutex_);
      if (MatchContext* const idle = idle_) {
        idle_ = idle->next_idle;
        return idle;
      }
    }
    return new MatchContext;
  }

  void give_back(MatchContext* context) noexcept {
    const std::lock_guard lock(mutex_);
    context->next_idle = idle_;
    idle_ = context;
  }

  std::mutex mutex_;
  MatchContext* idle_ = nullptr;
};

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// Checked here rather than by PCRE2, whose check of a megabyte takes twenty
// times as long as a JIT scan of it; every match then runs without its check.
void check_subject(std::string_view subject, std::size_t start) {
  if (const std::size_t bad = find_invalid_utf8(subject); bad != std::string_view::npos) {
    throw DecodingError("Text is not valid UTF-8 at byte " + std::to_string(bad));
  }
  if (start > subject.size() ||
      (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0U) == 0x80U)) {
    throw PatternError("Match start " + std::to_string(start) + " is outside the text or inside a character");
  }
}

}  // namespace

struct Regex::Code {
  explicit Code(pcre2_code* compiled) noexcept : code(compiled) {}
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
  ~Code() { pcre2_code_free(code); }

  MatchData new_match_data() const {
    MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) throw std::bad_alloc();
    return data;
  }

  // One call of the engine on a checked subject; false for no match, an
  // exception for any error.
  bool match(const std::string& pattern, std::string_view subject, std::size_t start, std::uint32_t options,
             pcre2_match_data* data, const MatchContextPool::Lease& context) const {
    // An empty view may have no storage, which PCRE2 refuses.
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? "" : subject.data());
    const int result =
        pcre2_match(code, bytes, subject.size(), start, options | PCRE2_NO_UTF_CHECK, data, context.get());
    if (result >= 0) return true;
    if (result == PCRE2_ERROR_NOMATCH) return false;
    throw PatternError("Matching pattern " + quoted_literal(pattern) + " failed: " + pcre2_message(result));
  }

  pcre2_code* code;
};

bool RegexMatch::matched(std::size_t group) const noexcept {
  return 2 * group + 1 < offsets_.size() && offsets_[2 * group] != npos;
}

std::size_t RegexMatch::begin(std::size_t group) const noexcept {
  return matched(group) ? offsets_[2 * group] : npos;
}

std::size_t RegexMatch::end(std::size_t group) const noexcept {
  return matched(group) ? offsets_[2 * group + 1] : npos;
}

std::string_view RegexMatch::str(std::size_t group) const noexcept {
  if (!matched(group)) return {};
  return subject_.substr(offsets_[2 * group], offsets_[2 * group + 1] - offsets_[2 * group]);
}

Regex::Regex(std::string_view pattern, RegexOption options) : pattern_(pattern) {
  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP;
  if (has_option(options, RegexOption::caseless)) flags |= PCRE2_CASELESS;
  if (has_option(options, RegexOption::dot_all)) flags |= PCRE2_DOTALL;
  if (has_option(options, RegexOption::multiline)) flags |= PCRE2_MULTILINE;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.c_str()), pattern_.size(), flags,
                                       &error_code, &error_offset, nullptr);
  if (compiled == nullptr) {
    throw PatternError("Pattern " + quoted_literal(pattern_) + " does not compile at offset " +
                       std::to_string(error_offset) + ": " + pcre2_message(error_code));
  }
  code_ = std::make_unique<Code>(compiled);
  // Where JIT is unavailable the interpreter gives the same results, only slower.
  pcre2_jit_compile(compiled, PCRE2_JIT_COMPLETE);
  std::uint32_t count = 0;
  pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &count);
  capture_count_ = count;
}

Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::optional<std::size_t> Regex::group_number(std::string_view name) const {
  const std::string terminated(name);
  const int number =
      pcre2_substring_number_from_name(code_->code, reinterpret_cast<PCRE2_SPTR>(terminated.c_str()));
  if (number < 0) return std::nullopt;
  return static_cast<std::size_t>(number);
}

namespace {

void read_offsets(pcre2_match_data* data, std::vector<std::size_t>& offsets) {
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  offsets.resize(2 * static_cast<std::size_t>(pcre2_get_ovector_count(data)));
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    offsets[i] = ovector[i] == PCRE2_UNSET ? RegexMatch::npos : static_cast<std::size_t>(ovector[i]);
  }
}

}  // namespace

std::optional<RegexMatch> Regex::match_once(std::string_view subject, std::size_t start,
                                            std::uint32_t engine_options) const {
  check_subject(subject, start);
  const MatchData data = code_->new_match_data();
  const MatchContextPool::Lease context(MatchContextPool::instance());
  if (!code_->match(pattern_, subject, start, engine_options, data.get(), context)) return std::nullopt;
  RegexMatch match;
  match.subject_ = subject;
  read_offsets(data.get(), match.offsets_);
  return match;
}

std::optional<RegexMatch> Regex::find(std::string_view subject, std::size_t start) const {
  return match_once(subject, start, 0);
}

std::optional<RegexMatch> Regex::full_match(std::string_view subject) const {
  return match_once(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
}

void Regex::for_each_match(std::string_view subject,
                           const std::function<void(const RegexMatch&)>& visit) const {
  check_subject(subject, 0);
  const MatchData data = code_->new_match_data();
  const MatchContextPool::Lease context(MatchContextPool::instance());
  RegexMatch match;
  match.subject_ = subject;
  std::size_t start = 0;
  // Set after an empty match: the next try must not be empty at the same place.
  std::uint32_t retry_options = 0;
  while (true) {
    if (!code_->match(pattern_, subject, start, retry_options, data.get(), context)) {
      if (retry_options == 0 || start >= subject.size()) return;
      // No non-empty match here either: move on by one code point, as Perl does.
      retry_options = 0;
      ++start;
      while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0U) == 0x80U) ++start;
      continue;
    }
    read_offsets(data.get(), match.offsets_);
    visit(match);
    start = match.end();
    retry_options = match.begin() == match.end() ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
  std::vector<RegexMatch> matches;
  for_each_match(subject, [&matches](const RegexMatch& match) { matches.push_back(match); });
  return matches;
}

std::string Regex::replace_all(std::string_view subject, std::string_view replacement) const {
  return replace_all(subject, [replacement](const RegexMatch&) { return std::string(replacement); });
}

std::string Regex::replace_all(std::string_view subject,
                               const std::function<std::string(const RegexMatch&)>& replacement) const {
  std::string result;
  result.reserve(subject.size());
  std::size_t copied = 0;
  for_each_match(subject, [&](const RegexMatch& match) {
    result.append(subject, copied, match.begin() - copied);
    result += replacement(match);
    copied = match.end();
  });
  result.append(subject, copied);
  return result;
}

std::string escape_regex(std::string_view literal) {
  std::string escaped;
  escaped.reserve(literal.size());
  for (const char c : literal) {
    const bool plain = !is_ascii(c) || is_ascii_alphanumeric(c) || c == '_';
    if (!plain) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace pellmoor::platform
