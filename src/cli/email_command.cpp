// pellmoor-cli email [FILE]: the address the scraper would take from a text.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/command.h"
#include "cli/commands.h"
#include "discovery/email_extraction.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/unicode.h"

namespace pellmoor::cli {
namespace {

// The C library's errno, worded by strerror: on Windows the system's message
// table holds other numbers.
std::error_code c_runtime_error(int error_number) {
  return {error_number, std::generic_category()};
}

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// `expected_size` sizes the buffer up front, so a file is read without
// growing and copying it; more or less than that is read all the same.
std::string read_all(std::FILE* file, const std::string& name, std::uintmax_t expected_size = 0) {
  std::string text;
  text.reserve(static_cast<std::size_t>(expected_size));
  char buffer[65536];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  if (std::ferror(file)) throw platform::IoError(c_runtime_error(errno != 0 ? errno : EIO), name);
  return text;
}

// The whole of FILE, or of standard input when FILE is missing or "-".
std::string read_input(const std::vector<std::string>& args) {
  if (args.empty() || args.front() == "-") {
#ifdef _WIN32
    // Text mode would stop at a Ctrl-Z byte and drop carriage returns.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return read_all(stdin, "<standard input>");
  }
  const std::filesystem::path path = platform::path_from_utf8(args.front());
#ifdef _WIN32
  const std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
#else
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
#endif
  if (!file) throw platform::IoError(c_runtime_error(errno), args.front());
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(path, size_error);
  return read_all(file.get(), args.front(), size_error ? 0 : size);
}

}  // namespace

int run_email_command(const std::vector<std::string>& args) {
  if (args.size() > 1 || (!args.empty() && args.front().starts_with("-") && args.front() != "-")) {
    throw UsageError();
  }
  const std::string text = read_input(args);
  if (const std::size_t bad = platform::find_invalid_utf8(text); bad != std::string::npos) {
    std::cerr << "pellmoor-cli email: the text is not valid UTF-8 (byte offset " << bad << ")\n";
    return 2;
  }
  const std::optional<std::string> address = discovery::clean_and_extract_email(text);
  if (!address) return 1;
  std::cout << *address << '\n';
  return 0;
}

}  // namespace pellmoor::cli
