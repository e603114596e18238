/*
 * Packs each invocation into small fixed-size records and unpacks it again on request. Add passes
 * every input, by-reference output and result through Hold, appends the Values as one run, then
 * appends an Entry that points at the start of the run. operator[] walks the same run in the same
 * order and turns each Value back with ToVariant. The layout of a run is known only to these two,
 * so a change to one needs the matching change in the other. Entries and values are only appended,
 * which lets value_count and error find their data by position.
 */
#include "standin/model/trace.h"

#include <algorithm>

#include "host/dispatch.h"
#include "standin/model/labelled_object.h"

namespace standin {
namespace {

using host::VarType;

// Decides in Add whether an argument's output is stored and in operator[] whether one is read. If
// the two disagreed, every later value of the entry would be read from the wrong place.
bool IsByRef(host::Passing passing) { return passing != host::Passing::ByValue; }

}  // namespace

std::uint32_t TextTable::Intern(std::string_view text) {
  const auto found = ids_.find(text);
  if (found != ids_.end()) return found->second;
  const auto id = static_cast<std::uint32_t>(texts_.size());
  texts_.push_back(std::make_unique<std::string>(text));
  // The key must view the stored copy, since the caller's text may not outlive the call. Each
  // string sits behind its own pointer, so the view stays valid when texts_ reallocates.
  ids_.emplace(*texts_.back(), id);
  return id;
}

Trace::Value Trace::Hold(const Variant& value) {
  const VarType type = value.type();
  Value held;
  held.type = type;
  // ToVariant picks i, u or d again from the type alone, so each type must be stored in the union
  // member that ToVariant reads for it.
  if (host::IsSignedPayload(type)) {
    held.i = value.signed_value();
  } else if (host::IsUnsignedInteger(type)) {
    held.u = value.unsigned_value();
  } else if (host::IsFloating(type)) {
    held.d = value.real();
  } else if (type == VarType::Text) {
    held.held = Value::Text;
    held.ref = texts_.Intern(value.text());
  } else if (type == VarType::Object) {
    // The label is what the trace shows of an object; holding the
    // reference would keep every object handed out alive.
    if (const std::string* label = LabelOf(value)) {
      held.held = Value::Label;
      held.ref = texts_.Intern(*label);
    }
  } else if (type != VarType::Empty && type != VarType::Null) {
    // An array, a decimal, a record or an IUnknown: rare, kept whole.
    held.held = Value::Whole;
    held.ref = static_cast<std::uint32_t>(whole_.size());
    whole_.push_back(value);
  }
  return held;
}

void Trace::Add(std::string_view object, std::string_view member, host::CallForm form,
                bool result_asked, std::span<const Variant> args_in,
                std::span<const host::Arg> args_out, const Variant& result,
                std::string_view error) {
  Entry entry;
  entry.object = texts_.Intern(object);
  entry.member = texts_.Intern(member);
  // Taken before any value is appended, so it is the index of the entry's first input, or of its
  // result when there are no arguments.
  entry.first = values_.size();
  entry.form = static_cast<std::uint64_t>(form);
  entry.result_asked = result_asked;
  entry.failed = !error.empty();
  entry.arguments = args_in.size();
  for (std::size_t i = 0; i < args_in.size(); ++i) {
    Value in = Hold(args_in[i]);
    // How an argument was passed is kept on its input only. args_out must be at least as long as
    // args_in.
    in.passing = static_cast<std::uint8_t>(args_out[i].passing);
    values_.push_back(in);
  }
  // With two arguments, the second by reference, the run is in0, in1, out1, result: four values.
  for (const host::Arg& arg : args_out)
    if (IsByRef(arg.passing)) values_.push_back(Hold(arg.value));
  values_.push_back(Hold(result));
  // entries_.size() is the index this entry is about to get, so this must precede the push below.
  // Indices are appended in rising order, which the binary search in error relies on.
  if (!error.empty()) errors_.emplace_back(entries_.size(), std::string(error));
  entries_.push_back(entry);
}

std::size_t Trace::value_count(std::size_t i) const {
  // The run ends where the next entry's begins, or at the end of values_ for the last entry. With
  // firsts 0 and 4 and six values, the counts are 4 and 2.
  const std::size_t next = i + 1 < entries_.size() ? entries_[i + 1].first : values_.size();
  return next - entries_[i].first;
}

const std::string& Trace::error(std::size_t i) const {
  static const std::string kNone;
  if (!entries_[i].failed) return kNone;
  // The search finds an exact match, because Add sets failed and appends to errors_ under the same
  // condition.
  const auto found =
      std::lower_bound(errors_.begin(), errors_.end(), i,
                       [](const auto& e, std::size_t index) { return e.first < index; });
  return found->second;
}

Variant Trace::ToVariant(const Value& value) const {
  switch (value.held) {
    case Value::Text:
      return Variant(texts_[value.ref]);
    case Value::Label:
      return Variant(host::ObjectRef());
    case Value::Whole:
      return whole_[value.ref];
    case Value::Payload:
      break;
  }
  switch (value.type) {
    case VarType::Empty:
      return Variant();
    case VarType::Null:
      return Variant::Null();
    case VarType::I1:
      return Variant::I1(static_cast<std::int8_t>(value.i));
    case VarType::I2:
      return Variant::I2(static_cast<std::int16_t>(value.i));
    case VarType::I4:
      return Variant(static_cast<std::int32_t>(value.i));
    case VarType::I8:
      return Variant::I8(value.i);
    case VarType::Int:
      return Variant::Int(static_cast<std::int32_t>(value.i));
    case VarType::Currency:
      return Variant::Currency(value.i);
    case VarType::Error:
      return Variant::ErrorCode(static_cast<std::int32_t>(value.i));
    case VarType::Bool:
      return Variant(value.i != 0);
    case VarType::UI1:
      return Variant::UI1(static_cast<std::uint8_t>(value.u));
    case VarType::UI2:
      return Variant::UI2(static_cast<std::uint16_t>(value.u));
    case VarType::UI4:
      return Variant::UI4(static_cast<std::uint32_t>(value.u));
    case VarType::UI8:
      return Variant::UI8(value.u);
    case VarType::UInt:
      return Variant::UInt(static_cast<std::uint32_t>(value.u));
    case VarType::R4:
      return Variant::R4(static_cast<float>(value.d));
    case VarType::R8:
      return Variant(value.d);
    case VarType::Date:
      return Variant::Date(value.d);
    // Reached by an object for which LabelOf gave no label: Hold leaves it as Payload with only
    // its type set.
    case VarType::Object:
      return Variant(host::ObjectRef());
    default:
      return Variant();
  }
}

TraceEntry Trace::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  TraceEntry out;
  out.object = texts_[e.object];
  out.member = texts_[e.member];
  out.form = static_cast<host::CallForm>(e.form);
  out.result_asked = e.result_asked;
  std::size_t v = e.first;
  for (std::size_t a = 0; a < e.arguments; ++a, ++v) {
    out.args_in.push_back(ToVariant(values_[v]));
    out.passing.push_back(static_cast<host::Passing>(values_[v].passing));
  }
  // v now stands on the first stored output and advances only for by-reference arguments, so after
  // the loop it stands on the result.
  for (std::size_t a = 0; a < e.arguments; ++a)
    out.args_out.push_back(IsByRef(out.passing[a]) ? ToVariant(values_[v++]) : out.args_in[a]);
  out.result = ToVariant(values_[v]);
  out.error = error(i);
  return out;
}

}  // namespace standin
