#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace pellmoor::platform {

// One argument of an error's representation: a number or a text.
using ErrorArgument = std::variant<long long, std::string>;

// Every error the program raises on purpose: a short kind name, the message
// shown to the user (what()), and the arguments its representation lists.
class Error : public std::runtime_error {
 public:
  Error(std::string kind, const std::string& message, std::vector<ErrorArgument> arguments);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& kind() const noexcept { return kind_; }
  const std::vector<ErrorArgument>& arguments() const noexcept { return arguments_; }

  // Kind(arg, 'text', ...): numbers in decimal, texts as single-quoted literals.
  std::string representation() const;

  // The operations the error passed through on its way out, outermost first;
  // the nearest C++ gets to a stack trace without platform tools.
  const std::vector<std::string>& operations() const noexcept { return operations_; }
  void add_outer_operation(std::string operation) {
    operations_.insert(operations_.begin(), std::move(operation));
  }

  // Appends advice to the message a user reads, after a space; the
  // representation keeps the error as it was raised.
  void add_hint(std::string_view hint) {
    message_ += ' ';
    message_ += hint;
  }

 private:
  std::string message_;
  std::string kind_;
  std::vector<ErrorArgument> arguments_;
  std::vector<std::string> operations_;
};

// An operating-system failure. The message names the path; the representation
// carries only the error number and the system's text, as users report it.
class IoError : public Error {
 public:
  IoError(int error_number, const std::string& path);
  // For an error code of any category: a C runtime errno (generic category)
  // then reads as strerror words it, also on Windows.
  IoError(std::error_code error, const std::string& path);

  int error_number() const noexcept { return error_number_; }

 private:
  IoError(int error_number, const std::string& message, const std::string& system_message);
  int error_number_;
};

// The file that a save was to replace was changed, replaced or removed by
// another program since it was last read or written.
class FileChangedError : public Error {
 public:
  explicit FileChangedError(const std::string& path);
};

// Another program holds the file open, so it cannot be replaced (Windows).
class FileInUseError : public IoError {
 public:
  using IoError::IoError;
};

// Memory ran out for something the user asked for; the message says what.
class MemoryError : public Error {
 public:
  explicit MemoryError(const std::string& message);
};

// Bytes that are not valid in the expected text encoding.
class DecodingError : public Error {
 public:
  explicit DecodingError(const std::string& message);
};

// A CSV file that the reader refuses; the message names the rule it broke.
class CsvSyntaxError : public Error {
 public:
  explicit CsvSyntaxError(const std::string& message);
};

// Input that is well-formed but unusable; the message is shown verbatim.
class ValidationError : public Error {
 public:
  explicit ValidationError(const std::string& message);
};

// A pattern that does not compile, or a match that hit an engine limit; a
// limit is never taken as "no match".
class PatternError : public Error {
 public:
  explicit PatternError(const std::string& message);
};

// A fetched page whose embedded data has a shape the lookup cannot read.
class PageDataError : public Error {
 public:
  explicit PageDataError(const std::string& message);
};

// What went wrong in a failed transfer, as far as the client can tell.
enum class TransportFailure {
  other,
  timed_out,
  name_not_resolved,
  tls,
  refused,
  too_many_redirects,
  too_large
};

// An HTTP transfer that failed: no connection, TLS or certificate failure,
// time-out, too many redirects, a refused scheme or an oversized body.
class TransportError : public Error {
 public:
  explicit TransportError(const std::string& message, TransportFailure failure = TransportFailure::other);

  TransportFailure failure() const noexcept { return failure_; }

 protected:
  TransportError(std::string kind, const std::string& message);

 private:
  TransportFailure failure_ = TransportFailure::other;
};

// The HTTP library itself is missing or unusable: no request can be made at
// all, so this is never one lookup's failure but the whole operation's.
class HttpLibraryError : public TransportError {
 public:
  explicit HttpLibraryError(const std::string& message);
};

// A transfer ended early because the stop token given with the request was
// set. Its owner wants no answer any more, so this is no failure of the
// network: nothing that reports or retries a TransportError sees it.
class StoppedError : public Error {
 public:
  StoppedError();
};

// Runs `body`; an Error escaping it records `operation` as a call it passed through.
template <typename Body>
decltype(auto) within_operation(std::string_view operation, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (Error& error) {
    error.add_outer_operation(std::string(operation));
    throw;
  }
}

// Short kind name and representation of any exception: ours give their own,
// others their class name and message ("bad_alloc('std::bad_alloc')").
std::string error_kind(const std::exception& error);
std::string error_representation(const std::exception& error);

// The operating system's text for an error number.
std::string system_error_message(int error_number);

// Quotes a text the way representations show it: 'it\'s'.
std::string quoted_literal(const std::string& text);

}  // namespace pellmoor::platform
