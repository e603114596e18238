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

// Checks, before a run, that WriteFileWhole can write `path` (the `what`
// of the error: "the result", "the picture"): its folder exists and takes a
// new file, which is made and removed at once. A folder at `path` itself
// is refused too. Raises Error (BadInput).
void CheckWritable(const std::string& path, const std::string& what);

}  // namespace vokstandin
