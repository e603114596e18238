/*
 * Checks how an error becomes the text a user sees. LocateCode turns a code address into a module
 * name and an offset from that module's start, ReportText puts these together with the error's
 * kind and message, and ShowReport hands the result to the message box. The tests take the pieces
 * one by one, then follow a really raised error from its address to its report. A sink set for the
 * process catches the box, and the test that sets it must also remove it.
 */
#include "platform/report.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/error.h"
#include "platform/message_box.h"

namespace platform {
namespace {

// The offset is padded to eight upper-case hexadecimal digits but grows when it needs more, as
// 123456789A does. A full stop is added to "x", not doubled after "Done.", and left out when the
// message is empty.
TEST(ReportText, FillsKindModuleOffsetAndMessageWithOneFullStop) {
  const struct {
    const char* kind;
    const char* module;
    std::uintptr_t offset;
    const char* message;
    const char* text;
  } cases[] = {
      {"EOleError", "Twinfold.exe", 0x1A2B, "Method 'Version' not supported by automation object",
       "Exception EOleError in module Twinfold.exe at 00001A2B.\n"
       "Method 'Version' not supported by automation object."},
      {"EConvertError", "Twinfold", 0xABCDEF12, "'x' is not a valid floating point value",
       "Exception EConvertError in module Twinfold at ABCDEF12.\n"
       "'x' is not a valid floating point value."},
      {"EOleException", "Twinfold.exe", 0, "Done.",
       "Exception EOleException in module Twinfold.exe at 00000000.\nDone."},
      {"Exception", "Twinfold.exe", 0x10, "",
       "Exception Exception in module Twinfold.exe at 00000010.\n"},
      {"EOleError", "Twinfold", 0x123456789A, "x",
       "Exception EOleError in module Twinfold at 123456789A.\nx."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReportText(c.kind, c.module, c.offset, c.message), c.text);
  }
}

// Serves just for its address, a known piece of code inside the test program; nothing calls it.
[[gnu::noinline]] int FunctionOfThisProgram(int x) { return x * 3 + 1; }

// The module's start as the dynamic loader names it, a second opinion.
std::uintptr_t LoaderBase(const void* address) {
  Dl_info info{};
  // An ASSERT would return without a value, which a function with a result does not allow, so this
  // check lets the function go on.
  EXPECT_NE(dladdr(address, &info), 0);
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

TEST(LocateCode, FindsTheProgramsOwnFileForItsCode) {
  const void* address = reinterpret_cast<const void*>(&FunctionOfThisProgram);
  std::string module;
  std::uintptr_t offset = 0;
  LocateCode(address, module, offset);
  EXPECT_EQ(module, program_invocation_short_name);
  EXPECT_EQ(offset, reinterpret_cast<std::uintptr_t>(address) - LoaderBase(address));
}

TEST(LocateCode, FindsASharedLibraryByItsFileName) {
  // The lookup takes the first fopen in the loader's search order, which may belong to a
  // sanitizer's library. The expected name therefore comes from dladdr below instead of being
  // fixed.
  const void* address = dlsym(RTLD_DEFAULT, "fopen");
  ASSERT_NE(address, nullptr);
  std::string module;
  std::uintptr_t offset = 0;
  LocateCode(address, module, offset);
  Dl_info info{};
  ASSERT_NE(dladdr(address, &info), 0);
  const std::string path = info.dli_fname;
  EXPECT_EQ(module, path.substr(path.find_last_of('/') + 1));
  EXPECT_NE(module, program_invocation_short_name);
  // The first full stop in the name must be the one that starts ".so": in libc.so.6 both searches
  // give 4.
  EXPECT_EQ(module.find(".so"), module.find('.')) << module;  // libc.so.6, libasan.so.8, ...
  EXPECT_EQ(offset, reinterpret_cast<std::uintptr_t>(address) - LoaderBase(address));
}

TEST(LocateCode, AnAddressOutsideEveryModuleIsUnknown) {
  int on_the_stack = 0;
  // A leftover name shows that LocateCode clears the module when it finds none; the offset is then
  // the whole address.
  std::string module = "stale";
  std::uintptr_t offset = 0;
  LocateCode(&on_the_stack, module, offset);
  EXPECT_EQ(module, "");
  EXPECT_EQ(offset, reinterpret_cast<std::uintptr_t>(&on_the_stack));
}

// Inlined into the test, the raise would leave an address outside this routine and the range check
// below would fail.
[[gnu::noinline]] void RaiseFromThisProgram() {
  Raise<EOleError>("Method 'Version' not supported by automation object");
}

TEST(ReportText, NamesWhereAnErrorWasRaised) {
  try {
    RaiseFromThisProgram();
    FAIL() << "no error";
  } catch (const Error& error) {
    std::string module;
    std::uintptr_t offset = 0;
    LocateCode(error.address(), module, offset);
    EXPECT_EQ(module, program_invocation_short_name);
    EXPECT_EQ(ReportText(error), ReportText("EOleError", module, offset, error.message()));
    // The address lies in the raising routine, just after its call of Raise.
    const auto raiser = reinterpret_cast<std::uintptr_t>(&RaiseFromThisProgram);
    const auto raised_at = reinterpret_cast<std::uintptr_t>(error.address());
    EXPECT_GT(raised_at, raiser);
    // The routine does little besides the call, so 256 bytes are a generous limit for how far the
    // address can lie past its start.
    EXPECT_LT(raised_at, raiser + 256);
  }
}

TEST(ShowReport, ShowsTheTextAsAnApplicationErrorBox) {
  std::vector<ShownMessage> shown;
  SetMessageBoxSink([&](std::string_view caption, std::string_view text, std::uint32_t type) {
    shown.push_back({std::string(caption), type, std::string(text)});
  });
  const EVariantError error("Invalid variant operation",
                            reinterpret_cast<const void*>(&FunctionOfThisProgram));
  ShowReport(error);
  // The sink holds a reference to the local vector, so it is removed before any ASSERT can leave
  // the test early and let the vector die first.
  SetMessageBoxSink(nullptr);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Application Error");
  EXPECT_EQ(shown[0].type, 0x2010u);
  EXPECT_EQ(shown[0].text, ReportText(error));
  // Searching backwards from position 0 can match only at the start, which makes this a test for
  // the prefix.
  EXPECT_EQ(shown[0].text.rfind("Exception EVariantError in module ", 0), 0u);
}

}  // namespace
}  // namespace platform
