// Runs a fuzz target's entry point over every file of the folders given, in name order, so the
// inputs the fuzzer kept replay in the ordinary sanitizer build. A crash, a sanitizer report or
// an abort in the target fails the run; so does a run that finds no input at all, which would
// otherwise pass without testing anything. A folder that does not exist holds no input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// LeakSanitizer's check, present when the program is built with it.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
    return 2;
  }
  std::size_t total = 0;
  for (int a = 1; a < argc; ++a) {
    std::error_code ec;
    if (!std::filesystem::exists(argv[a], ec)) continue;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[a], ec)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    if (ec) {
      std::fprintf(stderr, "%s: %s\n", argv[a], ec.message().c_str());
      return 1;
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "%s: cannot read\n", file.c_str());
        return 1;
      }
      // A copy of exactly the input's size, as the fuzzer hands it, so a read past the end trips
      // AddressSanitizer.
      std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
      std::unique_ptr<std::uint8_t[]> exact(
          new std::uint8_t[input.size() + (input.empty() ? 1 : 0)]);
      std::copy(input.begin(), input.end(), exact.get());
      LLVMFuzzerTestOneInput(exact.get(), input.size());
      ++total;
    }
  }
  if (total == 0) {
    std::fprintf(stderr, "no inputs found\n");
    return 1;
  }
  std::printf("replayed %zu inputs\n", total);
  std::fflush(stdout);
  // The targets keep their scene in function statics, as libFuzzer runs them; ending without
  // static destructors spares that scene a teardown against runtime statics already gone.
  // Leaks are looked for first, as the normal exit would.
  if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
  std::_Exit(0);
}
