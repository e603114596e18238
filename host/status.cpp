/*
 * Turns a failed host call into an exception, and a caught exception back into a Failure that can
 * be sent as an answer. One switch supplies the texts for statuses, and StatusFailure,
 * RaiseKnownStatus and StatusTextWith all draw on it. RaiseFailure picks the kind of exception
 * from the failure's kind, and both ways of raising trim the end of the text first. FailureOf goes
 * the opposite way. Nothing here keeps state between calls.
 */
#include "host/status.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/error.h"

namespace host {

namespace {

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there, pass
// as a blank and be trimmed off the message.
bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

}  // namespace

std::string_view StatusText(std::int32_t status) {
  switch (status) {
    case kStatusAccessDenied:
      return "Access is denied.";
    case kStatusOutOfMemory:
      return "Not enough memory";
    case kStatusClassNotRegistered:
      return "Class not registered";
    case kStatusInvalidClassString:
      return "Invalid class string";
    case kStatusDisconnected:
      return "The object invoked has disconnected from its clients.";
    case kStatusTimeout:
      return "This operation returned because the timeout period expired.";
    case kStatusServerUnavailable:
      return "The RPC server is unavailable.";
    case kStatusServerTooBusy:
      return "The RPC server is too busy to complete this operation.";
    case kStatusProtocolError:
      return "A remote procedure call (RPC) protocol error occurred.";
    case kStatusMemberNotFound:
      return "Member not found.";
    case kStatusTypeMismatch:
      return "Type mismatch.";
    case kStatusBadParamCount:
      return "Invalid number of parameters.";
    default:
      return "";
  }
}

std::string StatusTextWith(std::int32_t status, std::string_view detail) {
  std::string_view text = StatusText(status);
  // Not every text ends with a full stop ("Not enough memory" has none), so it is removed only
  // when present. A status without a text gives a result that starts with ": ".
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  std::string out(text);
  out += ": ";
  out += detail;
  out += '.';
  return out;
}

void RaiseHostException(std::string_view description) {
  // Hosts end their descriptions as sentences, often with a line break; the
  // report of an unhandled error adds its own full stop.
  while (!description.empty() &&
         (IsControlOrBlank(description.back()) || description.back() == '.')) {
    description.remove_suffix(1);
  }
  platform::Raise<platform::EOleException>(std::string(description));
}

void RaiseStatus(std::int32_t status, std::string_view system_text) {
  // The system's texts end with a line break, which is no part of the message.
  while (!system_text.empty() && IsControlOrBlank(system_text.back())) {
    system_text.remove_suffix(1);
  }
  std::string message(system_text);
  // Tested after the trimming, so a text of nothing but line breaks counts as none. kStatusFail
  // has no text here and becomes "OLE error 80004005".
  if (message.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "OLE error %.8x", static_cast<unsigned>(status));
    message = text;
  }
  platform::RaiseOleSysError(std::move(message), status);
}

void RaiseKnownStatus(std::int32_t status) { RaiseStatus(status, StatusText(status)); }

Failure StatusFailure(std::int32_t status) {
  return {FailureKind::Status, status, std::string(StatusText(status))};
}

Failure StatusFailure(std::int32_t status, std::string description) {
  return {FailureKind::Status, status, std::move(description)};
}

void RaiseFailure(const Failure& failure) {
  // RaiseHostException does not return, so the next line is reached only for a failed status.
  if (failure.kind == FailureKind::Exception) RaiseHostException(failure.description);
  RaiseStatus(failure.status, failure.description);
}

Failure FailureOf(std::exception_ptr raised) noexcept {
  try {
    // Two levels are needed because copying the message inside an inner handler can itself throw,
    // and handlers of the same try do not catch that; the outer one does. The EOleSysError handler
    // has to stay first, so that the status is kept rather than only the message.
    try {
      std::rethrow_exception(raised);
    } catch (const platform::EOleSysError& e) {
      return {FailureKind::Status, e.status(), e.message()};
    } catch (const std::exception& e) {
      return {FailureKind::Exception, 0, e.what()};
    } catch (...) {
      return {FailureKind::Exception, 0, "Unknown failure of the host"};
    }
  } catch (...) {
    // The empty description needs no memory. RaiseFailure would later report this answer as "OLE
    // error 8007000e".
    return {FailureKind::Status, kStatusOutOfMemory, {}};  // no room for the text
  }
}

}  // namespace host
