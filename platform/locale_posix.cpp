// The user's decimal separator from the POSIX locale. The locale is opened
// on its own (newlocale) and never installed with setlocale, so the C
// library's own conversions stay in the "C" locale.
#include <langinfo.h>
#include <locale.h>

#include "platform/number_text.h"

namespace platform {

void ReadDecimalSeparator() {
  char separator = '.';
  if (locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    const char* radix = nl_langinfo_l(RADIXCHAR, user);
    if (radix != nullptr && radix[0] != '\0') separator = radix[0];
    freelocale(user);
  }
  SetDecimalSeparator(separator);
}

}  // namespace platform
