// The program's one vocabulary for failed host calls: the statuses
// (HRESULTs) that the backends and the stand-in host raise or answer with,
// the texts the program gives for them, and the two ways between a
// failure and an error. A failure is either the host's own exception (its
// description) or a failed status (its code and the system's text); it
// is raised as EOleException or EOleSysError, and an error caught by a
// server turns back into the failure the server answers with.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace host {

inline constexpr std::int32_t kStatusFail = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t kStatusAccessDenied = static_cast<std::int32_t>(0x80070005);
inline constexpr std::int32_t kStatusOutOfMemory = static_cast<std::int32_t>(0x8007000E);
inline constexpr std::int32_t kStatusClassNotRegistered = static_cast<std::int32_t>(0x80040154);
inline constexpr std::int32_t kStatusInvalidClassString = static_cast<std::int32_t>(0x800401F3);
inline constexpr std::int32_t kStatusDisconnected = static_cast<std::int32_t>(0x80010108);
inline constexpr std::int32_t kStatusTimeout = static_cast<std::int32_t>(0x8001011F);
inline constexpr std::int32_t kStatusServerUnavailable = static_cast<std::int32_t>(0x800706BA);
inline constexpr std::int32_t kStatusServerTooBusy = static_cast<std::int32_t>(0x800706BB);
inline constexpr std::int32_t kStatusProtocolError = static_cast<std::int32_t>(0x800706C0);
inline constexpr std::int32_t kStatusMemberNotFound = static_cast<std::int32_t>(0x80020003);
inline constexpr std::int32_t kStatusTypeMismatch = static_cast<std::int32_t>(0x80020005);
inline constexpr std::int32_t kStatusUnknownName = static_cast<std::int32_t>(0x80020006);
inline constexpr std::int32_t kStatusBadParamCount = static_cast<std::int32_t>(0x8002000E);

// The text for a status, as Windows words it ("The RPC server is
// unavailable."); empty for a status the program has no text for.
std::string_view StatusText(std::int32_t status);

// The status's text with a detail after it, in place of its closing full
// stop: "Access is denied: the host serves only its own user."
std::string StatusTextWith(std::int32_t status, std::string_view detail);

// Raises the host's exception as EOleException, its description trimmed of
// trailing control characters, blanks and full stops.
[[noreturn]] void RaiseHostException(std::string_view description);

// Raises a failed status as EOleSysError with the system's text for it, or
// "OLE error %.8x" when there is none.
[[noreturn]] void RaiseStatus(std::int32_t status, std::string_view system_text);

// RaiseStatus with the status's own text.
[[noreturn]] void RaiseKnownStatus(std::int32_t status);

enum class FailureKind : std::uint8_t {
  Exception = 1,  // the host's own exception: the description is the host's
  Status = 2,     // a failed status: the code and the system's text for it
};

struct Failure {
  FailureKind kind = FailureKind::Status;
  std::int32_t status = 0;  // for a failed status
  std::string description;
};

// A failed status with its own text, or with the text given.
Failure StatusFailure(std::int32_t status);
Failure StatusFailure(std::int32_t status, std::string description);

// Raises a failure that a server answered with: RaiseHostException or
// RaiseStatus.
[[noreturn]] void RaiseFailure(const Failure& failure);

// What a server answers when serving a call raised: an EOleSysError is its
// status and text; any other error, and any other exception, is the host's
// exception with the error's message. Raises nothing, so that a server's
// last catch can answer with it: with no room for the text, the answer is
// the status E_OUTOFMEMORY.
Failure FailureOf(std::exception_ptr raised) noexcept;

}  // namespace host
