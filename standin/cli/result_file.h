// Writing a result file whole or not at all.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace vokstandin {

// Writes `text` to `path` through a temporary file beside it, renamed into
// place once complete, so that a failed write leaves no half a file.
// Raises Error (NotRun) saying why it cannot write.
void WriteFileWhole(const std::string& path, const std::string& text);
// The same for a file too long to hold as text: `write` writes it.
void WriteFileWhole(const std::string& path, const std::function<void(std::ostream&)>& write);

}  // namespace vokstandin
