#include "host/class_table.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/ascii_case.h"

namespace host {

namespace {

// Programmatic identifiers are matched without regard to the case of their
// letters, as the system's class registry matches them.
std::string Key(std::string_view prog_id) {
  std::string key(prog_id);
  std::ranges::transform(key, key.begin(), platform::AsciiLower);
  return key;
}

std::map<std::string, ClassFactory, std::less<>>& Table() {
  static std::map<std::string, ClassFactory, std::less<>> table;
  return table;
}

}  // namespace

void RegisterClass(std::string prog_id, ClassFactory factory) {
  Table()[Key(prog_id)] = std::move(factory);
}

void UnregisterClass(std::string_view prog_id) { Table().erase(Key(prog_id)); }

ClassFactory FindClass(std::string_view prog_id) {
  auto found = Table().find(Key(prog_id));
  return found == Table().end() ? ClassFactory() : found->second;
}

ClassRegistration::ClassRegistration(std::string prog_id, ClassFactory factory)
    : prog_id_(std::move(prog_id)) {
  RegisterClass(prog_id_, std::move(factory));
}

ClassRegistration::~ClassRegistration() { UnregisterClass(prog_id_); }

}  // namespace host
