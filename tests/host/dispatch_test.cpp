#include "host/dispatch.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace host {
namespace {

TEST(CallFormName, NamesTheThreeForms) {
  EXPECT_STREQ(CallFormName(CallForm::Read), "read");
  EXPECT_STREQ(CallFormName(CallForm::Call), "call");
  EXPECT_STREQ(CallFormName(CallForm::Write), "write");
}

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

TEST(RaiseStatus, GivesTheSystemsTextOrTheStatusInHex) {
  const struct {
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

}  // namespace
}  // namespace host
