/*
 * Builds the errors that the program throws and turns exceptions into text for users and reports.
 * Each constructor hands its kind name, message and argument list to the Error base, which formats
 * them on demand, so a new error type needs no formatting code of its own. The free functions at
 * the end accept any std::exception: they use the stored kind and arguments of an Error and
 * otherwise fall back on the runtime type name and what().
 */
#include "platform/errors.h"

#include <cstdlib>
#include <system_error>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

namespace pellmoor::platform {

// The message is held a second time because the text inside std::runtime_error cannot be changed;
// add_hint extends this copy, and what() returns it.
Error::Error(std::string kind, const std::string& message, std::vector<ErrorArgument> arguments)
    : std::runtime_error(message),
      message_(message),
      kind_(std::move(kind)),
      arguments_(std::move(arguments)) {}

// Built from the arguments, not the message, so hints never show up here. StoppedError has no
// arguments and gives "StoppedError()"; an argument list of 2 and "it's" gives (2, 'it\'s') after
// the kind.
std::string Error::representation() const {
  std::string text = kind_ + "(";
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    if (i > 0) text += ", ";
    if (const auto* number = std::get_if<long long>(&arguments_[i])) {
      text += std::to_string(*number);
    } else {
      text += quoted_literal(std::get<std::string>(arguments_[i]));
    }
  }
  return text + ")";
}

IoError::IoError(int error_number, const std::string& path)
    : IoError(error_number, system_error_message(error_number) + ": " + quoted_literal(path),
              system_error_message(error_number)) {}

// Takes the text from the code's own category, where the constructor above always reads the number
// as a system one.
IoError::IoError(std::error_code error, const std::string& path)
    : IoError(error.value(), error.message() + ": " + quoted_literal(path), error.message()) {}

IoError::IoError(int error_number, const std::string& message, const std::string& system_message)
    : Error("IoError", message, {static_cast<long long>(error_number), system_message}),
      error_number_(error_number) {}

FileChangedError::FileChangedError(const std::string& path)
    : Error("FileChangedError", "The file was changed by another program: " + quoted_literal(path), {path}) {}

MemoryError::MemoryError(const std::string& message) : Error("MemoryError", message, {message}) {}

DecodingError::DecodingError(const std::string& message) : Error("DecodingError", message, {message}) {}

CsvSyntaxError::CsvSyntaxError(const std::string& message) : Error("CsvSyntaxError", message, {message}) {}

ValidationError::ValidationError(const std::string& message) : Error("ValidationError", message, {message}) {}

PatternError::PatternError(const std::string& message) : Error("PatternError", message, {message}) {}

PageDataError::PageDataError(const std::string& message) : Error("PageDataError", message, {message}) {}

TransportError::TransportError(const std::string& message, TransportFailure failure)
    : TransportError("TransportError", message) {
  // Assigned in the body because a delegating constructor cannot also initialise members; until
  // here it holds the default, other.
  failure_ = failure;
}

TransportError::TransportError(std::string kind, const std::string& message)
    : Error(std::move(kind), message, {message}) {}

HttpLibraryError::HttpLibraryError(const std::string& message)
    : TransportError("HttpLibraryError", message) {}

StoppedError::StoppedError() : Error("StoppedError", "The request was stopped", {}) {}

std::string error_kind(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->kind();
  std::string name = typeid(error).name();
#if defined(__GNUC__) || defined(__clang__)
  int status = 0;
  // A null buffer makes __cxa_demangle allocate the result with malloc, hence std::free. On
  // failure the raw type name is kept.
  if (char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status); status == 0) {
    name = demangled;
    std::free(demangled);
  }
#endif
  // "std::__cxx11::bad_alloc" and "class std::bad_alloc" both become "bad_alloc".
  if (const auto colon = name.rfind(':'); colon != std::string::npos) name.erase(0, colon + 1);
  // Matters for a class outside any namespace, where no colon was cut: "class Failure" becomes
  // "Failure".
  if (const auto space = name.rfind(' '); space != std::string::npos) name.erase(0, space + 1);
  return name;
}

std::string error_representation(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->representation();
  return error_kind(error) + "(" + quoted_literal(error.what()) + ")";
}

std::string system_error_message(int error_number) {
  return std::system_category().message(error_number);
}

// Escaping the backslash as well keeps a real line break distinct from a typed "\n". Other bytes
// pass unchanged, so UTF-8 text survives.
std::string quoted_literal(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    switch (c) {
      case '\'': quoted += "\\'"; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default: quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace pellmoor::platform
