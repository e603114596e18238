/*
 * Pins the lower-case word that CallFormName gives for each of three call forms, compared as C
 * strings.
 */
#include "host/dispatch.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(CallFormName, NamesTheThreeForms) {
  EXPECT_STREQ(CallFormName(CallForm::Read), "read");
  EXPECT_STREQ(CallFormName(CallForm::Call), "call");
  EXPECT_STREQ(CallFormName(CallForm::Write), "write");
}

}  // namespace
}  // namespace host
