#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/number_text.h"

// glibc keeps the search path of a locale loaded through LOCPATH for the
// life of the process, which the leak checker of sanitizer builds reports.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace platform {
namespace {

// Sets an environment variable for the life of the guard.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// The German locale (decimal comma) that the test run compiled once
// (the fixture comma_locale of tests/CMakeLists.txt).
const std::filesystem::path kLocales = TWINFOLD_TEST_LOCALES;

class ReadDecimalSeparatorTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDecimalSeparator('?'); }
  void TearDown() override { SetDecimalSeparator('.'); }
};

TEST_F(ReadDecimalSeparatorTest, TakesThePointOfTheCLocale) {
  ScopedVariable all("LC_ALL", "C");
  ReadDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), '.');
}

TEST_F(ReadDecimalSeparatorTest, FallsBackToThePointWhenTheLocaleCannotBeRead) {
  ScopedVariable all("LC_ALL", "xx_NOWHERE.UTF-8");
  ReadDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), '.');
}

TEST_F(ReadDecimalSeparatorTest, TakesTheCommaOfAGermanUserWithoutChangingTheCLibrary) {
  if (!std::filesystem::exists(kLocales / "de_DE.UTF-8")) {
    GTEST_SKIP() << "localedef could not build de_DE here";
  }
  ScopedVariable path("LOCPATH", kLocales.string());
  ScopedVariable all("LC_ALL", "de_DE.UTF-8");
  ReadDecimalSeparator();
  EXPECT_EQ(DecimalSeparator(), ',');
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
}

}  // namespace
}  // namespace platform
