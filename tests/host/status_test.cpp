/*
 * Checks how failures turn into exceptions and back again. The raising functions must throw the
 * expected kind with cleaned-up text and an address, and StatusTextWith must fit a detail into a
 * status text. FailureOf then reduces whatever was thrown to a kind, a status and a description,
 * from which RaiseFailure throws once more.
 */
#include "host/status.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/error.h"

namespace host {
namespace {

// Trimming runs from the end and stops at the first character that is not a control character,
// blank or full stop. "v. 2 .\t. \x7f" so loses its last six characters and keeps the stop after
// "v"; the line break inside "line one.\r\nline two.\r\n" stays for the same reason.
TEST(RaiseHostException, DropsTrailingControlCharactersBlanksAndFullStops) {
  const struct {
    const char* description;
    const char* message;
  } cases[] = {
      {"Index out of range. \r\n", "Index out of range"},
      {"Index out of range", "Index out of range"},
      {"Done...", "Done"},
      {"v. 2 .\t. \x7f", "v. 2"},
      {"  leading blanks stay", "  leading blanks stay"},
      {"line one.\r\nline two.\r\n", "line one.\r\nline two"},
      {"", ""},
      {" . \r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    try {
      RaiseHostException(c.description);
    } catch (const platform::EOleException& error) {
      EXPECT_EQ(error.kind(), "EOleException");
      EXPECT_EQ(error.message(), c.message);
      EXPECT_NE(error.address(), nullptr);
    }
  }
}

// System text loses its trailing blanks and line break here but keeps its full stop, unlike the
// text of a host exception. When nothing is left, as with " \r\n", the message falls back to the
// status in eight lower-case hex digits, padded with zeros: 1 gives 00000001.
TEST(RaiseStatus, GivesTheSystemsTextOrTheStatusInHex) {
  const struct {
    // Unsigned, because literals such as 0x80020005 do not fit a signed 32-bit integer; the casts
    // below carry the same bits both ways.
    std::uint32_t status;
    const char* system_text;
    const char* message;
  } cases[] = {
      {0x80020005, "", "OLE error 80020005"},
      {0x800706BA, "", "OLE error 800706ba"},
      {0x00000001, "", "OLE error 00000001"},
      {0x80040154, "Class not registered\r\n", "Class not registered"},
      {0x800706BA, "The RPC server is unavailable.\r\n", "The RPC server is unavailable."},
      {0x80020006, " \r\n", "OLE error 80020006"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      RaiseStatus(static_cast<std::int32_t>(c.status), c.system_text);
    } catch (const platform::EOleSysError& error) {
      EXPECT_EQ(error.kind(), "EOleSysError");
      EXPECT_EQ(error.message(), c.message);
      EXPECT_EQ(static_cast<std::uint32_t>(error.status()), c.status);
      EXPECT_NE(error.address(), nullptr);
    }
  }
}

// The detail follows a colon and the full stop moves behind it, so "Class not registered." with
// "VOK.App" reads "Class not registered: VOK.App."
TEST(StatusTextWith, PutsTheDetailInPlaceOfTheClosingFullStop) {
  EXPECT_EQ(StatusTextWith(kStatusAccessDenied, "the host serves only its own user"),
            "Access is denied: the host serves only its own user.");
  EXPECT_EQ(StatusTextWith(kStatusClassNotRegistered, "VOK.App"), "Class not registered: VOK.App.");
}

// The servers answer with FailureOf what a served call raised; the client
// raises the answer again with RaiseFailure. Kind, status and text survive
// the round trip, whatever was raised.
TEST(FailureOf, TurnsWhatWasRaisedIntoTheAnswerThatRaisesItAgain) {
  const struct {
    const char* name;
    void (*raise)();
    Failure failure;
    const char* raised_again;  // the kind name
  } cases[] = {
      {"failed status",
       [] { RaiseKnownStatus(kStatusTypeMismatch); },
       {FailureKind::Status, kStatusTypeMismatch, "Type mismatch."},
       "EOleSysError"},
      {"host exception",
       [] { RaiseHostException("Index out of range."); },
       {FailureKind::Exception, 0, "Index out of range"},
       "EOleException"},
      {"other error kind",
       [] { platform::Raise<platform::EConvertError>("'x' is no number"); },
       {FailureKind::Exception, 0, "'x' is no number"},
       "EOleException"},
      {"standard exception",
       [] { throw std::runtime_error("no such sector"); },
       {FailureKind::Exception, 0, "no such sector"},
       "EOleException"},
      {"anything else",
       [] { throw 42; },
       {FailureKind::Exception, 0, "Unknown failure of the host"},
       "EOleException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Failure failure;
    try {
      c.raise();
    } catch (...) {
      // The exception must be taken inside the handler: once the handler is left,
      // std::current_exception has nothing to return.
      failure = FailureOf(std::current_exception());
    }
    EXPECT_EQ(failure.kind, c.failure.kind);
    EXPECT_EQ(failure.status, c.failure.status);
    EXPECT_EQ(failure.description, c.failure.description);
    try {
      RaiseFailure(failure);
    } catch (const platform::Error& e) {
      // Only the failed status comes back as EOleSysError. An EConvertError, a standard exception
      // and a thrown int all return as EOleException, so their own type is lost and just the
      // description tells them apart.
      EXPECT_EQ(e.kind(), c.raised_again);
      EXPECT_EQ(e.message(), c.failure.description);
    }
  }
}

}  // namespace
}  // namespace host
