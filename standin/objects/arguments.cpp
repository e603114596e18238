/*
 * Converts between the Variants a caller passes and the types a member works with, in both
 * directions. The numeric readers and IntoCell run the host layer's conversions through Converted,
 * so a failed conversion raises the same status as a type with no conversion at all. Out relies on
 * IntoCell to prepare each output before it stores one.
 */
#include "standin/objects/arguments.h"

#include <cstdlib>
#include <vector>

#include "host/convert.h"
#include "host/status.h"
#include "platform/error.h"
#include "platform/number_text.h"

namespace standin {
namespace {

[[noreturn]] void Mismatch() { host::RaiseKnownStatus(host::kStatusTypeMismatch); }

// Runs a conversion of the host layer; its failures become a type mismatch,
// as an automation server answers a value it cannot take.
template <class F>
auto Converted(F convert) {
  // Only platform::Error is translated; an exception of another type passes through unchanged.
  try {
    return convert();
  } catch (const platform::Error&) {
    Mismatch();
  }
}

}  // namespace

std::string TextOf(const Variant& value) {
  using host::VarType;
  const VarType type = value.type();
  if (type == VarType::Text) return value.text();
  if (type == VarType::Empty) return "";
  if (type == VarType::Bool) return value.signed_value() ? "True" : "False";
  if (host::IsSignedInteger(type)) return std::to_string(value.signed_value());
  if (host::IsUnsignedInteger(type)) return std::to_string(value.unsigned_value());
  if (host::IsFloating(type)) return platform::DoubleToText(value.real());
  if (type == VarType::Currency)
    return host::CurrencyText(value.signed_value(), platform::DecimalSeparator());
  // Types without a text form end here, Null, objects and arrays among them; Empty has already
  // given "".
  Mismatch();
}

std::int32_t Arguments::Int(std::size_t i) const {
  return Converted([&] { return host::ToInt(args_[i].value); });
}

double Arguments::Double(std::size_t i) const {
  return Converted([&] { return host::ToDouble(args_[i].value); });
}

std::string Arguments::Text(std::size_t i) const { return TextOf(args_[i].value); }

Variant Arguments::Value(std::size_t i) const {
  if (args_[i].value.type() == host::VarType::Object) Mismatch();
  return args_[i].value;
}

Variant Arguments::IntoCell(std::size_t i, const Variant& value) const {
  const host::Arg& arg = args_[i];
  switch (arg.passing) {
    case host::Passing::ByValue:
      Mismatch();  // an output needs the caller's variable
    case host::Passing::ByRefAny:
      // The cell takes a value of any type, so nothing is converted.
      return value;
    case host::Passing::ByRef:
      break;
  }
  // The type the cell holds now decides the type written: an I4 result of 7 goes into a Text cell
  // as "7".
  const host::VarType cell = arg.value.type();
  if (cell == value.type()) return value;
  switch (cell) {
    case host::VarType::I4:
      return Variant(Converted([&] { return host::ToInt(value); }));
    case host::VarType::R8:
      return Variant(Converted([&] { return host::ToDouble(value); }));
    case host::VarType::Text:
      return Variant(TextOf(value));
    // A cell of any other type accepts only a value of exactly its own type, which has already
    // been returned above.
    default:
      Mismatch();
  }
}

void Arguments::Out(std::size_t first, std::span<const Variant> values) {
  std::vector<Variant> cells;
  cells.reserve(values.size());
  // All conversions finish before the second loop stores anything, so a mismatch in the last value
  // still leaves the first cell untouched.
  for (std::size_t k = 0; k < values.size(); ++k) cells.push_back(IntoCell(first + k, values[k]));
  for (std::size_t k = 0; k < values.size(); ++k) args_[first + k].value = std::move(cells[k]);
}

}  // namespace standin
