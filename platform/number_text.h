// Numbers to and from text, under the user's decimal separator.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The decimal separator of the user's regional settings, read once at
// start-up (ReadDecimalSeparator); "." until then and when unreadable.
char DecimalSeparator();
void ReadDecimalSeparator();
void SetDecimalSeparator(char separator);  // tests

// Text to double. Accepts optional spaces, an optional sign, digits with an
// optional separator and further digits (or the separator then digits), an
// optional exponent (E or e, optional sign, digits), optional spaces, and
// nothing else. Spaces are blanks (" ") only. A number too large for a
// double is no value; one too small underflows to zero (or a denormal).
// Returns false, leaving `value` alone, for any other text.
bool TryTextToDouble(std::string_view text, double& value);

// As TryTextToDouble, and says why there is no value: the text is no
// number, or a number too large for a double.
enum class TextNumber { Read, NoNumber, TooLarge };
TextNumber ReadTextNumber(std::string_view text, double& value);

// As TryTextToDouble; raises EConvertError
// "'%s' is not a valid floating point value" with the text as given.
double TextToDouble(std::string_view text);

// A double in the general form with 15 significant digits: "2.5", "-1",
// "0.333333333333333", "9.9E-5", "1E15"; zero and negative zero "0". The
// digits are rounded to 18 places first and then by the 16th digit alone.
// Not-a-number and the infinities are "NAN", "INF" and "-INF".
std::string DoubleToText(double value);

}  // namespace platform
