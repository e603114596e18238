// Which loaded module holds a code address, from the program headers of
// every module (dl_iterate_phdr).
#include <link.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/report.h"

namespace platform {

namespace {

// What VisitModule finds. It runs inside the loader's iteration, which an
// exception must not cross, so it only copies numbers and the loader's own
// name pointer (valid while the module stays loaded); the text is made
// after the iteration has ended.
struct Search {
  std::uintptr_t address = 0;
  bool found = false;
  bool main_program = false;
  const char* path = nullptr;
  std::uintptr_t start = 0;  // where the module's first segment is loaded
};

int VisitModule(dl_phdr_info* info, std::size_t, void* data) {
  Search& search = *static_cast<Search*>(data);
  std::uintptr_t lowest = UINTPTR_MAX;
  bool inside = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    if (begin < lowest) lowest = begin;
    if (search.address >= begin && search.address - begin < segment.p_memsz) inside = true;
  }
  if (!inside) return 0;
  search.found = true;
  // The main program comes first and has no name of its own here.
  search.main_program = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
  search.path = info->dlpi_name;
  search.start = lowest & ~static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE) - 1);
  return 1;
}

std::string ProgramPath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void LocateCode(const void* address, std::string& module, std::uintptr_t& offset) {
  Search search;
  search.address = reinterpret_cast<std::uintptr_t>(address);
  dl_iterate_phdr(VisitModule, &search);
  if (!search.found) {
    module.clear();
    offset = search.address;
    return;
  }
  module = FileName(search.main_program ? ProgramPath() : std::string(search.path));
  offset = search.address - search.start;
}

}  // namespace platform
