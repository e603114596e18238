// The grammar of the block in which a message box is written on standard
// error (platform/message_box.h's FormatMessageBlock), shared by its writer
// and its reader (platform/message_block_reader.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::message_block {

inline constexpr std::string_view kHeaderStart = "==== MessageBox caption=\"";
inline constexpr std::string_view kHeaderEnd = " ====";
inline constexpr std::string_view kEndLine = "==== end MessageBox ====";

// The names a box's type is written with, each for the bits of its field:
// the buttons (only MB_OK, the value 0), the icon and the modality. Bits
// that no name covers are written as one hexadecimal term.
struct TypeName {
  std::string_view name;
  std::uint32_t field, value;
};
inline constexpr TypeName kTypeNames[] = {
    {"MB_OK", 0x000F, 0x0000},
    {"MB_ICONERROR", 0x00F0, 0x0010},
    {"MB_ICONQUESTION", 0x00F0, 0x0020},
    {"MB_ICONWARNING", 0x00F0, 0x0030},
    {"MB_ICONINFORMATION", 0x00F0, 0x0040},
    {"MB_SYSTEMMODAL", 0x3000, 0x1000},
    {"MB_TASKMODAL", 0x3000, 0x2000},
};
inline constexpr std::string_view kTypeSeparator = " | ";

}  // namespace platform::message_block
