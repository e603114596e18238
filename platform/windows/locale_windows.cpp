// The user's decimal separator from the regional settings of the thread's
// locale (by default the user's own, with the user's changes to it).
#include "platform/number_text.h"
#include "platform/windows/windows_api.h"

namespace platform {

void ReadDecimalSeparator() {
  wchar_t text[8] = {};
  char separator = '.';
  // The separator is one character; one outside ASCII cannot stand in the
  // program's texts as one byte, so it counts as unreadable.
  if (GetLocaleInfoW(GetThreadLocale(), LOCALE_SDECIMAL, text, 8) > 1 && text[0] > L' ' &&
      text[0] < 0x7F) {
    separator = static_cast<char>(text[0]);
  }
  SetDecimalSeparator(separator);
}

}  // namespace platform
