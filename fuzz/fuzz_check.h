// What every fuzzer of this folder shares: the entry that libFuzzer (or the
// replay program) calls, a check that turns a broken promise into a crash
// with a message, which the fuzzer then keeps as a finding, and a file of
// the process's own for the fuzzers that read files.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

inline void Require(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what.c_str());
  std::abort();
}

// The file twinfold-<name>-<process id><extension> in TMPDIR (or /tmp), one
// per process, with the input's bytes written to it anew.
inline const std::string& InputFile(const std::uint8_t* data, std::size_t size,
                                    const std::string& name, const std::string& extension) {
  static const std::string path = [&] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/twinfold-" + name + "-" +
           std::to_string(::getpid()) + extension;
  }();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

}  // namespace fuzz
