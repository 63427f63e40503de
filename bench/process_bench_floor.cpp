// The floor of `pellmoor-cli status`: read the file whole and make one
// memchr pass over it. Built on its own, without the core's libraries, so
// its start-up is that of any small program.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: process_bench_floor FILE\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) return 1;
  std::string bytes(std::filesystem::file_size(argv[1]), '\0');
  const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  if (read != bytes.size()) return 1;
  std::size_t lines = 0;
  const char* const end = bytes.data() + bytes.size();
  for (const char* at = bytes.data();
       (at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr; ++at)
    ++lines;
  std::printf("%zu\n", lines);
  return 0;
}
