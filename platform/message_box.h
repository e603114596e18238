// Message boxes: the program's only way of talking to the user.
// On Windows a MessageBoxW with no owner window. On POSIX a block on
// standard error in the form of FormatMessageBlock, which the stand-in
// host's `run` reads back as a message (platform/message_block_reader.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::uint32_t kMbOk = 0x0;
inline constexpr std::uint32_t kMbIconWarning = 0x30;
inline constexpr std::uint32_t kMbIconError = 0x10;
inline constexpr std::uint32_t kMbTaskModal = 0x2000;

// Shows a box and returns when the user has closed it.
void ShowMessageBox(std::string_view caption, std::string_view text, std::uint32_t type);

// Replaces where boxes go (tests); an empty function restores the
// platform's own boxes.
using MessageBoxSink =
    std::function<void(std::string_view caption, std::string_view text, std::uint32_t type)>;
void SetMessageBoxSink(MessageBoxSink sink);

// Hands a box to the sink when one is set and returns true; false when none
// is (each platform's ShowMessageBox asks this first).
bool ShowInMessageBoxSink(std::string_view caption, std::string_view text, std::uint32_t type);

struct ShownMessage {
  std::string caption;
  std::uint32_t type = 0;
  std::string text;
  friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

// The POSIX block on standard error:
//   ==== MessageBox caption="Twinfold" type=MB_OK | MB_ICONWARNING lines=1 ====
//   <text, `lines` lines>
//   ==== end MessageBox ====
// The type is written with the Windows names of its bits (MB_OK, the icons,
// MB_SYSTEMMODAL, MB_TASKMODAL), joined by " | "; bits without a name as one
// hexadecimal term ("0xFFFFFFFF").
std::string FormatMessageBlock(const ShownMessage& message);

}  // namespace platform
