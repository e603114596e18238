/*
 * Turns requests and replies into length-prefixed frames and payloads back into messages. A
 * payload is a type byte followed by the fields in a fixed order without names or padding, so each
 * encoder and its decoder must change together. Writer appends little-endian values and fills in
 * the prefix last; Reader consumes the same values and raises WireError when they run out. Object
 * references cross as handles, translated by the ObjectMap passed through every call that may meet
 * one. Decoders take the payload without its prefix, which PayloadLength reads.
 */
#include "host/wire/wire.h"

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace host::wire {
namespace {

// Builds one frame. Four bytes are set aside at the start for the length, which is known only in
// Finish.
class Writer {
 public:
  Writer() { bytes_.resize(kPrefixSize); }

  // Appends sizeof(T) bytes, lowest first, whatever the byte order of the machine: a 16-bit 0x0102
  // goes out as 02 01. The width on the wire is that of T, which is why callers cast to an exact
  // type.
  template <class T>
  void Put(T value) {
    // bool passes this test but has no make_unsigned, so flags are written as std::uint8_t.
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    U bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bytes_.push_back(static_cast<char>(bits & 0xFF));
      bits = static_cast<U>(bits >> 8);
    }
  }
  void PutF32(float value) { Put(std::bit_cast<std::uint32_t>(value)); }
  void PutF64(double value) { Put(std::bit_cast<std::uint64_t>(value)); }
  void PutText(std::string_view text) {
    // Checked before the cast, which would otherwise cut a size beyond 32 bits down to a wrong
    // one.
    if (text.size() > kMaxPayload) throw WireError("message larger than 16 MiB");
    Put(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
  }

  // The frame with its length prefix filled in.
  std::string Finish() && {
    // The length leaves out the prefix itself: a payload of 5 bytes gives 05 00 00 00. The total
    // is checked here because fields that each fit can still add up to too much.
    const std::size_t length = bytes_.size() - kPrefixSize;
    if (length > kMaxPayload) throw WireError("message larger than 16 MiB");
    for (std::size_t i = 0; i < kPrefixSize; ++i) {
      bytes_[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    // Empties the writer, which is why Finish can be called only on an rvalue.
    return std::move(bytes_);
  }

 private:
  std::string bytes_;
};

// Walks through a payload once, front to back. It holds a view, so the payload must outlive it;
// GetText returns a copy.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // Starts at the last byte, the highest one, and shifts it up: 02 01 gives 0x01, then 0x0102.
  template <class T>
  T Get() {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    const std::string_view raw = Take(sizeof(T), "number");
    U bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
      bits = static_cast<U>(bits << 8);
      // Without the unsigned char cast a byte of 0x80 or more could be sign-extended and set the
      // bits above it.
      bits = static_cast<U>(bits | static_cast<unsigned char>(raw[i]));
    }
    return static_cast<T>(bits);
  }
  float GetF32() { return std::bit_cast<float>(Get<std::uint32_t>()); }
  double GetF64() { return std::bit_cast<double>(Get<std::uint64_t>()); }
  std::string GetText() {
    const auto size = Get<std::uint32_t>();
    return std::string(Take(size, "text"));
  }
  // A count of items that each take at least `min_item_size` bytes: checked
  // against what is left, so that a forged count cannot make us reserve
  // memory for items that are not there.
  std::uint32_t GetCount(std::size_t min_item_size) {
    const auto count = Get<std::uint32_t>();
    // With 10 bytes left and items of at least 2, a count of 5 passes and 6 is refused. Dividing
    // avoids the overflow that a multiplication could have; min_item_size must not be 0.
    if (count > (bytes_.size() - at_) / min_item_size) {
      throw WireError("count larger than the message");
    }
    return count;
  }
  void ExpectEnd() const {
    if (at_ != bytes_.size()) throw WireError("unexpected bytes after the message");
  }

 private:
  std::string_view Take(std::size_t size, const char* what) {
    // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + size could for a
    // huge size.
    if (size > bytes_.size() - at_) {
      throw WireError(std::string("message ends inside a ") + what);
    }
    std::string_view part = bytes_.substr(at_, size);
    at_ += size;
    return part;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Empty and Null take no more than this, so a larger minimum would refuse valid messages.
constexpr std::size_t kMinVariantSize = 2;  // the type code alone
// The passing byte comes before the value.
constexpr std::size_t kMinArgSize = 1 + kMinVariantSize;

// An object's handle, and its declared type; 0 alone for none.
void PutObject(Writer& out, const ObjectRef& object, ObjectMap& objects) {
  // A lone 0 ends the field with no type text after it; GetObject stops at the same point.
  if (!object) return out.Put(Handle{0});
  out.Put(objects.ToHandle(object));
  out.PutText(object->DeclaredType());
}

ObjectRef GetObject(Reader& in, ObjectMap& objects) {
  const auto handle = in.Get<Handle>();
  if (handle == 0) return ObjectRef();
  const std::string type = in.GetText();
  return objects.FromHandle(handle, type);
}

// Writes the type code and then the value in the width GetVariant expects for that code. Array
// elements pass through here too, so each carries its own code even when all are alike.
void PutVariant(Writer& out, const Variant& value, ObjectMap& objects) {
  out.Put(static_cast<std::uint16_t>(value.type()));
  if (value.IsArray()) {
    out.Put(static_cast<std::uint32_t>(value.elements().size()));
    for (const Variant& element : value.elements()) PutVariant(out, element, objects);
    return;
  }
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null:
      return;
    case VarType::I1:
      return out.Put(static_cast<std::int8_t>(value.signed_value()));
    // Bool shares the 16-bit form; the reading side accepts only 0 and -1 for it.
    case VarType::I2:
    case VarType::Bool:
      return out.Put(static_cast<std::int16_t>(value.signed_value()));
    case VarType::I4:
    case VarType::Int:
    case VarType::Error:
      return out.Put(static_cast<std::int32_t>(value.signed_value()));
    case VarType::I8:
    case VarType::Currency:
      return out.Put(static_cast<std::int64_t>(value.signed_value()));
    case VarType::UI1:
      return out.Put(static_cast<std::uint8_t>(value.unsigned_value()));
    case VarType::UI2:
      return out.Put(static_cast<std::uint16_t>(value.unsigned_value()));
    case VarType::UI4:
    case VarType::UInt:
      return out.Put(static_cast<std::uint32_t>(value.unsigned_value()));
    case VarType::UI8:
      return out.Put(static_cast<std::uint64_t>(value.unsigned_value()));
    case VarType::R4:
      return out.PutF32(static_cast<float>(value.real()));
    case VarType::R8:
    case VarType::Date:
      return out.PutF64(value.real());
    case VarType::Text:
      return out.PutText(value.text());
    case VarType::Object:
      return PutObject(out, value.object(), objects);
    case VarType::Unknown:
      // The text comes before the object, and GetVariant must read them in that order.
      out.PutText(value.text());
      return PutObject(out, value.object(), objects);
    case VarType::Decimal:
      out.Put(value.decimal().scale);
      out.Put(static_cast<std::uint8_t>(value.decimal().negative ? 1 : 0));
      out.Put(value.decimal().hi);
      return out.Put(value.decimal().lo);
    default:
      break;
  }
  // The type code has been written by now, but the exception abandons the whole Writer, so no
  // partial message is returned.
  throw WireError("value of type code " + std::to_string(static_cast<unsigned>(value.type())) +
                  ", which cannot cross");
}

// Declared ahead because GetArray and GetVariant call each other; in_array tells the inner call to
// refuse another array.
Variant GetVariant(Reader& in, ObjectMap& objects, bool in_array = false);

// The element types an array may have: the values that the stand-in's
// files hold, so that every array a client sends can be written into the
// run's result and read back. Objects are no elements: the files name an
// object only where the host handed it out.
bool IsElementType(VarType type) {
  return IsNumberType(type) || type == VarType::Date || type == VarType::Decimal ||
         type == VarType::Text || type == VarType::Bool || type == VarType::Error ||
         type == VarType::Unknown || type == VarType::Variant;
}

// An array: its count, then each element, of the array's element type (an
// array of VARIANT: of any type but an array or an object).
Variant GetArray(Reader& in, ObjectMap& objects, VarType element) {
  if (!IsElementType(element)) throw WireError("array of elements that cannot be");
  // The count is bounded by the bytes left before anything is reserved; an element needs at least
  // its type code.
  const std::uint32_t count = in.GetCount(kMinVariantSize);
  std::vector<Variant> elements;
  elements.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Variant value = GetVariant(in, objects, true);
    // An I2 element in an array of I4 is refused rather than converted. Only an array of Variant
    // may mix types.
    if (element != VarType::Variant && value.type() != element) {
      throw WireError("array element of another type than the array's");
    }
    // An element type of Object was refused above, so this catches objects in an array of Variant.
    if (value.type() == VarType::Object) throw WireError("an object inside an array");
    elements.push_back(std::move(value));
  }
  return Variant::Array(element, std::move(elements));
}

Variant GetVariant(Reader& in, ObjectMap& objects, bool in_array) {
  const auto code = in.Get<std::uint16_t>();
  // The flag marks an array and the remaining bits name its element type. As an array inside an
  // array is refused, a payload cannot drive the recursion deeper than one array and its elements.
  if (code & host::kArrayFlag) {
    if (in_array) throw WireError("array inside an array");
    return GetArray(in, objects, static_cast<VarType>(code & ~host::kArrayFlag));
  }
  switch (static_cast<VarType>(code)) {
    case VarType::Empty:
      return Variant();
    case VarType::Null:
      return Variant::Null();
    case VarType::I1:
      return Variant::I1(in.Get<std::int8_t>());
    case VarType::I2:
      return Variant::I2(in.Get<std::int16_t>());
    case VarType::I4:
      return Variant(in.Get<std::int32_t>());
    case VarType::Int:
      return Variant::Int(in.Get<std::int32_t>());
    case VarType::Error:
      return Variant::ErrorCode(in.Get<std::int32_t>());
    case VarType::Bool: {
      const auto raw = in.Get<std::int16_t>();
      // Only the two values are let through, so that 1, for one, is not silently taken as true.
      if (raw != 0 && raw != -1) throw WireError("boolean that is neither -1 nor 0");
      return Variant(raw != 0);
    }
    case VarType::I8:
      return Variant::I8(in.Get<std::int64_t>());
    case VarType::Currency:
      return Variant::Currency(in.Get<std::int64_t>());
    case VarType::UI1:
      return Variant::UI1(in.Get<std::uint8_t>());
    case VarType::UI2:
      return Variant::UI2(in.Get<std::uint16_t>());
    case VarType::UI4:
      return Variant::UI4(in.Get<std::uint32_t>());
    case VarType::UInt:
      return Variant::UInt(in.Get<std::uint32_t>());
    case VarType::UI8:
      return Variant::UI8(in.Get<std::uint64_t>());
    case VarType::R4:
      return Variant::R4(in.GetF32());
    case VarType::R8:
      return Variant(in.GetF64());
    case VarType::Date:
      return Variant::Date(in.GetF64());
    case VarType::Text:
      return Variant(in.GetText());
    case VarType::Object:
      return Variant(GetObject(in, objects));
    case VarType::Unknown: {
      // Read in a statement of its own: as two arguments of one call, the name and the object
      // could be read in either order.
      std::string name = in.GetText();
      return Variant::Unknown(std::move(name), GetObject(in, objects));
    }
    case VarType::Decimal: {
      host::DecimalParts parts;
      parts.scale = in.Get<std::uint8_t>();
      const auto negative = in.Get<std::uint8_t>();
      parts.hi = in.Get<std::uint32_t>();
      parts.lo = in.Get<std::uint64_t>();
      // All fields are read first, in the order PutVariant writes them, and then judged. The sign
      // byte may be only 0 or 1.
      if (parts.scale > 28 || negative > 1) throw WireError("decimal out of its range");
      parts.negative = negative != 0;
      return Variant::Decimal(parts);
    }
    default:
      break;
  }
  throw WireError("value of unknown type code " + std::to_string(code));
}

// The cast alone would accept any byte. The test takes CallNoResult as the highest form, so a form
// numbered above it needs a new bound here.
CallForm GetForm(Reader& in) {
  const auto raw = in.Get<std::uint8_t>();
  if (raw > static_cast<std::uint8_t>(CallForm::CallNoResult)) throw WireError("unknown call form");
  return static_cast<CallForm>(raw);
}

// Bounded like GetForm, with ByRefAny as the highest value.
Passing GetPassing(Reader& in) {
  const auto raw = in.Get<std::uint8_t>();
  if (raw > static_cast<std::uint8_t>(Passing::ByRefAny)) throw WireError("unknown passing");
  return static_cast<Passing>(raw);
}

// Joins several lambdas into one callable, so that std::visit picks the one for the alternative
// held; an alternative without a lambda does not compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Deduced from the lambdas it is made of (clang 14 does not deduce an
// aggregate's template arguments by itself).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Writes the type byte that DecodeRequest switches on, then the fields in the order it reads them.
// Raises WireError when a value cannot cross or the message is too large.
std::string EncodeRequest(const Request& request, ObjectMap& objects) {
  Writer out;
  std::visit(Overloaded{
                 [&](const ConnectRequest& r) {
                   out.Put(static_cast<std::uint8_t>(MessageType::Connect));
                   out.Put(r.magic);
                   out.Put(r.version);
                   out.PutText(r.prog_id);
                 },
                 [&](const LookupRequest& r) {
                   out.Put(static_cast<std::uint8_t>(MessageType::Lookup));
                   out.Put(r.object);
                   out.PutText(r.name);
                 },
                 [&](const InvokeRequest& r) {
                   out.Put(static_cast<std::uint8_t>(MessageType::Invoke));
                   out.Put(r.object);
                   out.Put(r.member);
                   out.Put(static_cast<std::uint8_t>(r.form));
                   // The count comes before the arguments so that the reader can check it and
                   // reserve.
                   out.Put(static_cast<std::uint32_t>(r.args.size()));
                   for (const Arg& arg : r.args) {
                     out.Put(static_cast<std::uint8_t>(arg.passing));
                     PutVariant(out, arg.value, objects);
                   }
                 },
                 [&](const ReleaseRequest& r) {
                   out.Put(static_cast<std::uint8_t>(MessageType::Release));
                   out.Put(r.object);
                   out.Put(r.count);
                 },
             },
             request);
  return std::move(out).Finish();
}

// The counterpart of DecodeReply, under the same rule of matching field order.
std::string EncodeReply(const Reply& reply, ObjectMap& objects) {
  Writer out;
  std::visit(Overloaded{
                 [&](const ConnectedReply& r) {
                   out.Put(static_cast<std::uint8_t>(MessageType::Connected));
                   out.Put(r.root);
                   out.PutText(r.root_type);
                 },
                 [&](const LookedUpReply& r) {
                   out.Put(static_cast<std::uint8_t>(MessageType::LookedUp));
                   out.Put(static_cast<std::uint8_t>(r.found ? 1 : 0));
                   // Written even when nothing was found, so the reply has one fixed layout.
                   out.Put(r.member);
                 },
                 [&](const InvokedReply& r) {
                   out.Put(static_cast<std::uint8_t>(MessageType::Invoked));
                   PutVariant(out, r.result, objects);
                   out.Put(static_cast<std::uint32_t>(r.outputs.size()));
                   for (const Variant& v : r.outputs) PutVariant(out, v, objects);
                 },
                 [&](const FailedReply& r) {
                   out.Put(static_cast<std::uint8_t>(MessageType::Failed));
                   out.Put(static_cast<std::uint8_t>(r.kind));
                   out.Put(r.status);
                   out.PutText(r.description);
                 },
             },
             reply);
  return std::move(out).Finish();
}

// Rebuilds a request from one payload, raising WireError at the first thing that does not fit.
// Handles inside argument values become object references on the way, while the target object
// stays a plain handle.
Request DecodeRequest(std::string_view payload, ObjectMap& objects) {
  Reader in(payload);
  Request request;
  switch (static_cast<MessageType>(in.Get<std::uint8_t>())) {
    case MessageType::Connect: {
      ConnectRequest r;
      // Magic and version are handed on as read, without being compared here.
      r.magic = in.Get<std::uint32_t>();
      r.version = in.Get<std::uint16_t>();
      r.prog_id = in.GetText();
      request = std::move(r);
      break;
    }
    case MessageType::Lookup: {
      LookupRequest r;
      r.object = in.Get<Handle>();
      r.name = in.GetText();
      request = std::move(r);
      break;
    }
    case MessageType::Invoke: {
      InvokeRequest r;
      r.object = in.Get<Handle>();
      r.member = in.Get<MemberId>();
      r.form = GetForm(in);
      // An argument takes at least 3 bytes, one for passing and two for the type code, so 9 bytes
      // left allow at most 3 arguments.
      const std::uint32_t count = in.GetCount(kMinArgSize);
      r.args.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        Arg arg;
        arg.passing = GetPassing(in);
        arg.value = GetVariant(in, objects);
        r.args.push_back(std::move(arg));
      }
      request = std::move(r);
      break;
    }
    case MessageType::Release: {
      ReleaseRequest r;
      r.object = in.Get<Handle>();
      r.count = in.Get<std::uint32_t>();
      // A count of 0 would release nothing, so it is treated as a malformed message.
      if (r.count == 0) throw WireError("a release of no reference");
      request = r;
      break;
    }
    default:
      throw WireError("unknown request type");
  }
  // Leftover bytes mean that the two sides disagree on the layout, so the message is refused
  // although its fields were readable.
  in.ExpectEnd();
  return request;
}

// Accepts reply types only; a request type ends in the default case, just as a reply type does in
// DecodeRequest.
Reply DecodeReply(std::string_view payload, ObjectMap& objects) {
  Reader in(payload);
  Reply reply;
  switch (static_cast<MessageType>(in.Get<std::uint8_t>())) {
    case MessageType::Connected: {
      ConnectedReply r;
      r.root = in.Get<Handle>();
      r.root_type = in.GetText();
      reply = std::move(r);
      break;
    }
    case MessageType::LookedUp: {
      const auto found = in.Get<std::uint8_t>();
      // Any other byte is refused rather than taken as true.
      if (found > 1) throw WireError("look-up answer that is neither found nor not found");
      reply = LookedUpReply{found == 1, in.Get<MemberId>()};
      break;
    }
    case MessageType::Invoked: {
      InvokedReply r;
      r.result = GetVariant(in, objects);
      // An output has no passing byte, so its minimum is that of a bare value.
      const std::uint32_t count = in.GetCount(kMinVariantSize);
      r.outputs.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) r.outputs.push_back(GetVariant(in, objects));
      reply = std::move(r);
      break;
    }
    case MessageType::Failed: {
      FailedReply r;
      const auto kind = in.Get<std::uint8_t>();
      // Each known kind is compared by itself, so a new kind must be added here before it can be
      // received.
      if (kind != static_cast<std::uint8_t>(FailureKind::Exception) &&
          kind != static_cast<std::uint8_t>(FailureKind::Status)) {
        throw WireError("unknown failure kind");
      }
      r.kind = static_cast<FailureKind>(kind);
      r.status = in.Get<std::int32_t>();
      r.description = in.GetText();
      reply = std::move(r);
      break;
    }
    default:
      throw WireError("unknown reply type");
  }
  in.ExpectEnd();
  return reply;
}

std::uint32_t PayloadLength(std::string_view prefix) {
  // Only the first four bytes are looked at; a shorter prefix raises WireError from the read.
  Reader in(prefix.substr(0, kPrefixSize));
  const auto length = in.Get<std::uint32_t>();
  if (length == 0) throw WireError("empty message");
  // Exactly 16 MiB is allowed, the same limit as in Writer::Finish.
  if (length > kMaxPayload) throw WireError("message larger than 16 MiB");
  return length;
}

// Collects the values of the arguments not passed by value, in argument order. Outputs carry no
// index: when the first of three arguments is by value, outputs[0] belongs to the second and
// outputs[1] to the third.
InvokedReply MakeInvokedReply(Variant result, std::span<const Arg> args) {
  InvokedReply reply{std::move(result), {}};
  for (const Arg& arg : args) {
    if (arg.passing != Passing::ByValue) reply.outputs.push_back(arg.value);
  }
  return reply;
}

}  // namespace host::wire
