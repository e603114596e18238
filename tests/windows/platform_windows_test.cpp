// The platform services as Windows provides them, run under wine: where code
// lies, the locale's decimal separator, the system's texts for its codes and
// the floating-point environment.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <regex>
#include <string>

#include "platform/error.h"
#include "platform/fpu.h"
#include "platform/number_text.h"
#include "platform/report.h"
#include "platform/windows/system_text.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/windows_api.h"

namespace {

// Keeps what follows the last slash of either kind. Without one, find_last_of gives npos, which
// plus 1 wraps to 0, and the whole path stays.
std::string ProgramFileName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring_view view(path);
  return platform::windows::Narrow(view.substr(view.find_last_of(L"\\/") + 1));
}

// Must not be inlined: ReportTest compares the reported offset with this function's own address,
// which says nothing about a copy inside the caller.
TWINFOLD_NOINLINE void RaiseHere() { platform::Raise<platform::EConvertError>("'x' is no number"); }

TEST(LocateCodeTest, CodeOfTheProgramIsInTheProgramsOwnFile) {
  std::string module;
  std::uintptr_t offset = 0;
  const auto address = reinterpret_cast<const void*>(&RaiseHere);
  platform::LocateCode(address, module, offset);
  EXPECT_EQ(module, ProgramFileName());
  // A module handle is the address the module is loaded at, so the offset expected is the plain
  // distance from it.
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  EXPECT_EQ(offset, reinterpret_cast<std::uintptr_t>(address) - base);
}

TEST(LocateCodeTest, CodeOfASystemDllIsInThatDll) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto address = reinterpret_cast<const void*>(GetProcAddress(kernel, "GetTickCount"));
  std::string module;
  std::uintptr_t offset = 0;
  platform::LocateCode(address, module, offset);
  // CharLowerA lowers the name in place and returns the same buffer, so the comparison ignores the
  // case in which the system spells the file name.
  EXPECT_EQ(CharLowerA(module.data()), std::string("kernel32.dll"));
  EXPECT_EQ(offset,
            reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(kernel));
}

TEST(LocateCodeTest, AnAddressOutsideEveryModuleHasNoModule) {
  // Starts filled, so that the test sees LocateCode clear the name and not merely leave it alone.
  // With no module to count from, the offset is the address itself, 0x10.
  std::string module = "before";
  std::uintptr_t offset = 0;
  const auto address = reinterpret_cast<const void*>(std::uintptr_t{0x10});
  platform::LocateCode(address, module, offset);
  EXPECT_EQ(module, "");
  EXPECT_EQ(offset, 0x10u);
}

TEST(SystemTextTest, IsTheSystemsSentenceWithoutItsLineBreakOrEmpty) {
  // FormatMessageW ends its texts with a line break; a code the system
  // does not know has no text at all.
  const std::string denied = platform::windows::SystemText(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(denied.empty());
  // Holds only where the system's texts are English.
  EXPECT_NE(denied.find("denied"), std::string::npos) << denied;
  // Rules out a trailing space, CR or LF. The cast matters for a text ending in a non-ASCII
  // character, whose last byte would be negative as a signed char.
  EXPECT_GT(static_cast<unsigned char>(denied.back()), ' ') << denied;
  EXPECT_EQ(platform::windows::SystemText(0x2000BEEF), "");
}

TEST(ReportTest, NamesTheProgramAndTheOffsetOfTheRaisingCode) {
  try {
    RaiseHere();
    FAIL() << "no error";
  } catch (const platform::Error& e) {
    const std::string text = platform::ReportText(e);
    std::smatch match;
    // The message is raised without a full stop; the one matched at the end is added by the
    // report.
    ASSERT_TRUE(
        std::regex_match(text, match,
                         std::regex("Exception EConvertError in module (.*) at ([0-9A-F]{8})\\.\n"
                                    "'x' is no number\\.")))
        << text;
    EXPECT_EQ(match[1].str(), ProgramFileName());
    // The raising call lies inside RaiseHere, just past its start.
    const std::uintptr_t offset = std::stoull(match[2].str(), nullptr, 16);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(&RaiseHere) -
                                 reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    // The bounds are tight on purpose: more code in RaiseHere ahead of the raise could push the
    // offset beyond 64 bytes and fail the test.
    EXPECT_GT(offset, start);
    EXPECT_LT(offset, start + 64);
  }
}

// The thread's locale decides; every test puts the one it found back.
class DecimalSeparatorTest : public testing::Test {
 protected:
  void SetUp() override { locale_ = GetThreadLocale(); }
  // The separator outlives a test just as the locale does, so it goes back to '.' for the tests
  // that follow.
  void TearDown() override {
    SetThreadLocale(locale_);
    platform::SetDecimalSeparator('.');
  }
  LCID locale_ = 0;
};

TEST_F(DecimalSeparatorTest, IsTheSeparatorOfTheThreadsLocale) {
  const struct {
    LCID locale;
    char separator;
  } cases[] = {
      {MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT), '.'},
      {MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT), ','},
      {MAKELCID(MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), SORT_DEFAULT), ','},
      {MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), SORT_DEFAULT), '.'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    ASSERT_TRUE(SetThreadLocale(c.locale));
    // No case expects '?', so a read that changed nothing cannot pass, not even where '.' is the
    // answer.
    platform::SetDecimalSeparator('?');
    platform::ReadDecimalSeparator();
    EXPECT_EQ(platform::DecimalSeparator(), c.separator);
  }
}

TEST_F(DecimalSeparatorTest, NumberTextFollowsTheSeparatorRead) {
  ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT)));
  // Parsing goes by the separator stored here, so this has to follow the change of locale. With
  // ',' stored, "0,85" is read as 0.85 and "0.85" is refused.
  platform::ReadDecimalSeparator();
  double value = 0;
  EXPECT_TRUE(platform::TryTextToDouble("0,85", value));
  EXPECT_EQ(value, 0.85);
  EXPECT_FALSE(platform::TryTextToDouble("0.85", value));
}

// x87 control word: precision control bits 8-9, rounding control bits 10-11.
std::uint16_t X87Control() {
  std::uint16_t control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}
void SetX87Control(std::uint16_t control) { asm volatile("fldcw %0" : : "m"(control)); }

class FloatingPointTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = X87Control(); }
  // The cases raise real exception flags; they are cleared along with the control word's return,
  // so that no later test finds them set.
  void TearDown() override {
    SetX87Control(saved_);
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  std::uint16_t saved_ = 0;
};

TEST_F(FloatingPointTest, SetUpGivesA64BitSignificandAndRoundingToNearest) {
  // As Windows starts a 64-bit program: 53-bit precision; and rounding up,
  // to see that the set-up sets the rounding too.
  SetX87Control(static_cast<std::uint16_t>((X87Control() & ~0x0F00) | 0x0200 | 0x0800));
  // Bits 8-11 now hold 0x0A00, 53-bit precision and rounding up; the set-up has to turn them into
  // 0x0300.
  platform::SetUpFloatingPoint();
  EXPECT_EQ(X87Control() & 0x0300, 0x0300);
  EXPECT_EQ(X87Control() & 0x0C00, 0x0000);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);

  // 1 + 2^-60 exists only with a 64-bit significand.
  volatile long double one = 1.0L;
  // Volatile operands keep the compiler from working out the sum itself, which would not show the
  // precision set at run time. With 53 bits and rounding to nearest, the sum would be 1 and the
  // difference 0.
  volatile long double tiny = 0x1p-60L;
  const long double sum = one + tiny;
  EXPECT_EQ(sum - one, tiny);
}

// Each case computes under a CheckedFpu of its own and then asks Check, which throws for the
// faults that count. Overflow is inexact as well, yet must be reported as overflow.
TEST_F(FloatingPointTest, FaultsBecomeErrorsAndUnderflowAndInexactPass) {
  platform::SetUpFloatingPoint();
  const struct {
    const char* name;
    double a;
    char operation;
    double b;
    const char* message;  // nullptr: no error
  } cases[] = {
      {"division by zero", 1.0, '/', 0.0, "Floating point division by zero"},
      {"zero by zero", 0.0, '/', 0.0, "Invalid floating point operation"},
      {"overflow", DBL_MAX, '*', DBL_MAX, "Floating point overflow"},
      {"underflow", DBL_MIN, '*', DBL_MIN, nullptr},
      {"inexact", 1.0, '/', 3.0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::CheckedFpu checked;
    volatile double a = c.a, b = c.b;
    // Storing to a volatile double makes the operation happen before Check and brings the result
    // into double's range: DBL_MIN squared is 2^-2044, below the smallest double, 2^-1074, and so
    // underflows.
    volatile double result = c.operation == '/' ? a / b : a * b;
    (void)result;
    if (!c.message) {
      EXPECT_NO_THROW(checked.Check());
      continue;
    }
    try {
      checked.Check();
      FAIL() << "no error";
    } catch (const platform::Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
