/*
 * Round-trips requests and replies through the wire codec and checks what it refuses. A message is
 * encoded to a frame, `PayloadOf` checks and strips the length prefix, and the decoder rebuilds
 * the message from the rest. Objects cross as handles, so the encoder and the decoder share a
 * `TableMap`, which has to have met an object before its handle can be resolved. The later tests
 * feed cut, lengthened, random and damaged payloads, where the accepted outcomes are a `WireError`
 * or a message that encodes stably. The last ones pin the prefix itself: its byte order and its
 * limits.
 */
#include "host/wire/wire.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>

#include "tests/transport/fake_host.h"
#include "tests/transport/malformed_frames.h"

namespace transport_test {
namespace {

using host::Arg;
using host::CallForm;
using host::Passing;
using host::Variant;
using host::VarType;
namespace wire = host::wire;

// Hands out handles for objects and gives the same objects back, as the
// server's handle table does.
class TableMap : public wire::ObjectMap {
 public:
  // Objects are matched by comparing references, so an object encoded twice keeps its first
  // handle. Encoding a decoded message again through the same map therefore gives the same bytes.
  wire::Handle ToHandle(const host::ObjectRef& object) override {
    for (const auto& [handle, known] : objects_) {
      if (known == object) return handle;
    }
    // Handles run 1, 2, 3 and so on. Entries are never removed, so size plus one cannot collide
    // with a handle already given out.
    const wire::Handle handle = static_cast<wire::Handle>(objects_.size() + 1);
    objects_[handle] = object;
    return handle;
  }
  // An unknown handle raises `WireError`, the same type the decoder uses for malformed input, so
  // the refusal tests need to expect just one exception type. The type name is noted only once the
  // handle has been found.
  host::ObjectRef FromHandle(wire::Handle handle, std::string_view type) override {
    auto found = objects_.find(handle);
    if (found == objects_.end()) throw wire::WireError("unknown object handle");
    types_received.emplace_back(type);
    return found->second;
  }

  // Declared types in the order the decoder resolved their objects, with one entry for each
  // successful `FromHandle` and repeats kept.
  std::vector<std::string> types_received;

 private:
  std::map<wire::Handle, host::ObjectRef> objects_;
};

// Same type and payload; reals compared bit for bit (NaN, -0.0).
bool Same(const Variant& a, const Variant& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case VarType::R4:
    case VarType::R8:
    case VarType::Date:
      // With ==, a NaN would differ from itself and -0.0 would pass for 0.0, so the bits are
      // compared instead. An R4 goes through the same eight-byte value of `real()`.
      return std::bit_cast<std::uint64_t>(a.real()) == std::bit_cast<std::uint64_t>(b.real());
    default:
      // Arrays land here too, so reals inside an array are compared by Variant's own == and not
      // bit for bit. A NaN put into an array of the table below would need a case of its own.
      return a == b;
  }
}

// The shared pool of test values: ends of the integer ranges, awkward reals, text that is empty or
// not valid UTF-8, present and null objects, and arrays including an empty one. A value added here
// is picked up by the round-trip tests and by `RichFrames`. Each call makes a new `FakeObject`, so
// objects from two calls are not equal.
std::vector<Variant> EveryKindOfValue() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  auto object = std::make_shared<FakeObject>(std::make_shared<std::atomic<int>>(0));
  // The text with a nul inside is given its length, 3 + 1 + 6 = 10, because a string built from
  // the bare literal would end at the nul.
  return {
      Variant(),
      Variant::Null(),
      Variant::I1(-128),
      Variant::I1(127),
      Variant::I2(-32768),
      Variant::I2(32767),
      Variant(std::numeric_limits<std::int32_t>::min()),
      Variant(std::numeric_limits<std::int32_t>::max()),
      Variant::R4(1.5f),
      Variant::R4(-0.0f),
      Variant::R4(std::numeric_limits<float>::denorm_min()),
      Variant::R4(std::numeric_limits<float>::quiet_NaN()),
      Variant(0.1),
      Variant(-0.0),
      Variant(std::numeric_limits<double>::denorm_min()),
      Variant(-kInf),
      Variant(std::numeric_limits<double>::quiet_NaN()),
      Variant::Currency(8500),
      Variant::Currency(std::numeric_limits<std::int64_t>::min()),
      Variant::Date(45000.25),
      Variant(""),
      Variant("Sector \xC3\x9F \xF0\x9D\x84\x9E"),
      Variant(std::string("nul\0inside", 10)),
      Variant(std::string("\xFF\xFE not UTF-8")),
      Variant(host::ObjectRef(object)),
      Variant(host::ObjectRef()),
      Variant::ErrorCode(static_cast<std::int32_t>(0x80020004)),
      Variant(true),
      Variant(false),
      Variant::I8(std::numeric_limits<std::int64_t>::min()),
      Variant::I8(std::numeric_limits<std::int64_t>::max()),
      Variant::UI1(255),
      Variant::UI2(65535),
      Variant::UI4(std::numeric_limits<std::uint32_t>::max()),
      Variant::UI8(std::numeric_limits<std::uint64_t>::max()),
      Variant::Int(-7),
      Variant::UInt(4'000'000'000u),
      Variant::Decimal({28, true, 0xFFFFFFFFu, 1}),
      Variant::Unknown("a handle"),
      Variant::Array(host::VarType::R8, {Variant(0.5), Variant(-1.0)}),
      Variant::Array(host::VarType::Variant, {Variant("x"), Variant::Null(), Variant::I2(2)}),
      Variant::Array(host::VarType::Text, {}),
      Variant("lone \xED\xB0\x80"),
  };
}

// The result is a view into `frame`, which must outlive it. Passing a temporary frame works only
// while the payload is decoded within the same full expression, as the tests below do; code that
// keeps the payload copies it into a string.
std::string_view PayloadOf(const std::string& frame) {
  EXPECT_EQ(wire::PayloadLength(frame), frame.size() - wire::kPrefixSize);
  return std::string_view(frame).substr(wire::kPrefixSize);
}

TEST(WireValues, EveryTypeAndPassingSurvivesARequest) {
  for (const Variant& value : EveryKindOfValue()) {
    for (Passing passing : {Passing::ByValue, Passing::ByRef, Passing::ByRefAny}) {
      SCOPED_TRACE(host::Describe(value) + " passing " + std::to_string(int(passing)));
      TableMap objects;
      // Handle 7 was never given out by the map, yet the request decodes: the target object stays
      // a plain number, while an object among the arguments is resolved through the map.
      const wire::InvokeRequest sent{7, -3, CallForm::Call, {Arg{value, passing}}};
      const std::string frame = wire::EncodeRequest(sent, objects);
      const auto decoded =
          std::get<wire::InvokeRequest>(wire::DecodeRequest(PayloadOf(frame), objects));
      EXPECT_EQ(decoded.object, 7u);
      EXPECT_EQ(decoded.member, -3);
      ASSERT_EQ(decoded.args.size(), 1u);
      EXPECT_EQ(decoded.args[0].passing, passing);
      EXPECT_TRUE(Same(decoded.args[0].value, value)) << host::Describe(decoded.args[0].value);
    }
  }
}

TEST(WireValues, EveryTypeSurvivesAsResultAndOutput) {
  for (const Variant& value : EveryKindOfValue()) {
    SCOPED_TRACE(host::Describe(value));
    TableMap objects;
    // The value is sent as the result and again behind another output, so reading too few or too
    // many bytes of the first copy would upset what follows it.
    const std::string frame =
        wire::EncodeReply(wire::InvokedReply{value, {Variant(1), value}}, objects);
    const auto decoded = std::get<wire::InvokedReply>(wire::DecodeReply(PayloadOf(frame), objects));
    EXPECT_TRUE(Same(decoded.result, value)) << host::Describe(decoded.result);
    ASSERT_EQ(decoded.outputs.size(), 2u);
    EXPECT_TRUE(Same(decoded.outputs[0], Variant(1)));
    EXPECT_TRUE(Same(decoded.outputs[1], value)) << host::Describe(decoded.outputs[1]);
  }
}

// An object whose host declares its type.
class TypedObject : public FakeObject {
 public:
  TypedObject() : FakeObject(std::make_shared<std::atomic<int>>(0)) {}
  std::string DeclaredType() const override { return "Sector"; }
};

TEST(WireValues, AnObjectCarriesItsDeclaredType) {
  TableMap objects;
  const auto typed = std::make_shared<TypedObject>();
  const auto plain = std::make_shared<FakeObject>(std::make_shared<std::atomic<int>>(0));
  const std::string frame = wire::EncodeReply(
      wire::InvokedReply{Variant(host::ObjectRef(typed)), {Variant(host::ObjectRef(plain))}},
      objects);
  const auto decoded = std::get<wire::InvokedReply>(wire::DecodeReply(PayloadOf(frame), objects));
  EXPECT_EQ(decoded.result.object(), typed);
  // The order shows that the result is decoded before the outputs. The plain object declares no
  // type and arrives with an empty name, not with the one before it.
  EXPECT_EQ(objects.types_received, (std::vector<std::string>{"Sector", ""}));
}

TEST(WireMessages, EveryMessageSurvivesWithItsFields) {
  TableMap objects;
  for (CallForm form : {CallForm::Read, CallForm::Call, CallForm::Write}) {
    const wire::InvokeRequest sent{
        1, 42, form, {Arg{Variant(3), Passing::ByRef}, Arg{Variant("x"), Passing::ByValue}}};
    const auto got = std::get<wire::InvokeRequest>(
        wire::DecodeRequest(PayloadOf(wire::EncodeRequest(sent, objects)), objects));
    EXPECT_EQ(got.form, form);
    ASSERT_EQ(got.args.size(), 2u);
    EXPECT_EQ(got.args[1].value, Variant("x"));
    EXPECT_EQ(got.args[1].passing, Passing::ByValue);
  }

  const auto connect = std::get<wire::ConnectRequest>(wire::DecodeRequest(
      PayloadOf(wire::EncodeRequest(wire::ConnectRequest{wire::kMagic, 9, "VOK.App"}, objects)),
      objects));
  EXPECT_EQ(connect.magic, wire::kMagic);
  EXPECT_EQ(connect.version, 9);
  EXPECT_EQ(connect.prog_id, "VOK.App");

  const auto lookup = std::get<wire::LookupRequest>(wire::DecodeRequest(
      PayloadOf(wire::EncodeRequest(wire::LookupRequest{0xFFFFFFFF, "GetCurSF"}, objects)),
      objects));
  EXPECT_EQ(lookup.object, 0xFFFFFFFFu);
  EXPECT_EQ(lookup.name, "GetCurSF");

  const auto release = std::get<wire::ReleaseRequest>(wire::DecodeRequest(
      PayloadOf(wire::EncodeRequest(wire::ReleaseRequest{5, 3}, objects)), objects));
  EXPECT_EQ(release.object, 5u);
  EXPECT_EQ(release.count, 3u);

  const auto connected = std::get<wire::ConnectedReply>(wire::DecodeReply(
      PayloadOf(wire::EncodeReply(wire::ConnectedReply{12, "Application"}, objects)), objects));
  EXPECT_EQ(connected.root, 12u);
  EXPECT_EQ(connected.root_type, "Application");

  // The member id is carried even when nothing was found, so both forms of the reply keep the same
  // fields.
  for (bool found : {true, false}) {
    const auto looked_up = std::get<wire::LookedUpReply>(wire::DecodeReply(
        PayloadOf(wire::EncodeReply(wire::LookedUpReply{found, -9}, objects)), objects));
    EXPECT_EQ(looked_up.found, found);
    EXPECT_EQ(looked_up.member, -9);
  }

  // The status does not fit a positive 32-bit integer, so the cast makes it negative and the sign
  // has to survive. The line break in the description must come back unchanged as well.
  for (auto kind : {wire::FailureKind::Exception, wire::FailureKind::Status}) {
    const wire::FailedReply sent{kind, static_cast<std::int32_t>(0x800706BA), "Gone.\r\n"};
    const auto failed = std::get<wire::FailedReply>(
        wire::DecodeReply(PayloadOf(wire::EncodeReply(sent, objects)), objects));
    EXPECT_EQ(failed.kind, kind);
    EXPECT_EQ(failed.status, sent.status);
    EXPECT_EQ(failed.description, sent.description);
  }
}

TEST(WireMessages, InvokedReplyCarriesOnlyTheByReferenceOutputs) {
  const std::vector<Arg> args = {{Variant(1), Passing::ByValue},
                                 {Variant(2.5), Passing::ByRef},
                                 {Variant("t"), Passing::ByValue},
                                 {Variant::I2(4), Passing::ByRefAny}};
  // Of the four arguments the second and the fourth are by reference, so the outputs are 2.5 and 4
  // in that order. Their positions are not sent: a receiver has to pair the outputs with its own
  // by-reference arguments in sequence.
  const wire::InvokedReply reply = wire::MakeInvokedReply(Variant(9), args);
  EXPECT_EQ(reply.result, Variant(9));
  EXPECT_EQ(reply.outputs, (std::vector<Variant>{Variant(2.5), Variant::I2(4)}));
}

// A request and a reply with a bit of everything, for cutting up.
std::pair<std::string, std::string> RichFrames(TableMap& objects) {
  std::vector<Arg> args;
  int i = 0;
  for (const Variant& value : EveryKindOfValue()) {
    // Cycles through the passings by number, 0, 1, 2, 0 and so on, so neighbouring arguments
    // differ in how they are passed.
    args.push_back({value, static_cast<Passing>(i++ % 3)});
  }
  const std::string request =
      wire::EncodeRequest(wire::InvokeRequest{3, 17, CallForm::Write, args}, objects);
  std::vector<Variant> outputs;
  // Takes the values whatever their passing, unlike `MakeInvokedReply`, so that the reply holds
  // the whole pool too.
  for (const Arg& a : args) outputs.push_back(a.value);
  const std::string reply =
      wire::EncodeReply(wire::InvokedReply{Variant("result"), outputs}, objects);
  return {request, reply};
}

TEST(WireDecoding, EveryCutOrLengthenedPayloadIsRefused) {
  // The map that encoded the frames also decodes the pieces. Their object handles stay known, so a
  // refusal comes from the cut and not from a missing object.
  TableMap objects;
  const auto [request, reply] = RichFrames(objects);
  const std::string request_payload(PayloadOf(request));
  const std::string reply_payload(PayloadOf(reply));
  for (std::size_t size = 0; size < request_payload.size(); ++size) {
    EXPECT_THROW(wire::DecodeRequest(request_payload.substr(0, size), objects), wire::WireError)
        << "request cut to " << size << " bytes";
  }
  for (std::size_t size = 0; size < reply_payload.size(); ++size) {
    EXPECT_THROW(wire::DecodeReply(reply_payload.substr(0, size), objects), wire::WireError)
        << "reply cut to " << size << " bytes";
  }
  // One byte too many must be refused as well: the decoder has to use up the payload exactly.
  EXPECT_THROW(wire::DecodeRequest(request_payload + '\0', objects), wire::WireError);
  EXPECT_THROW(wire::DecodeReply(reply_payload + '\0', objects), wire::WireError);
}

// Decodes a frame of the malformed table as the server would: the prefix,
// then the payload it announces.
void DecodeFrame(const std::string& frame, wire::ObjectMap& objects) {
  const std::uint32_t length = wire::PayloadLength(frame);
  // A `logic_error` is not a `WireError`, so a row whose prefix disagrees with its size fails the
  // test under either expectation instead of counting as a refusal.
  if (length != frame.size() - wire::kPrefixSize) throw std::logic_error("bad table row");
  wire::DecodeRequest(std::string_view(frame).substr(wire::kPrefixSize), objects);
}

TEST(WireDecoding, MalformedFramesAreRefusedByTheDecoder) {
  // The map stays empty, so a row that names an object to be resolved is refused for that alone.
  TableMap no_objects;
  for (const MalformedFrame& row : MalformedFrames()) {
    SCOPED_TRACE(row.name);
    if (row.codec_rejects) {
      EXPECT_THROW(DecodeFrame(row.frame, no_objects), wire::WireError);
    } else {
      EXPECT_NO_THROW(DecodeFrame(row.frame, no_objects));
    }
  }
}

// Decodes a payload both ways; whatever decodes must encode to a payload
// that decodes to the same again.
void DecodeGarbage(const std::string& payload) {
  TableMap objects;
  try {
    // The comparison is between two encodings, not with the input, so the input need not be
    // spelled the way the encoder would write it. An exception other than `WireError` escapes the
    // handler and fails the test.
    const std::string once = wire::EncodeRequest(wire::DecodeRequest(payload, objects), objects);
    const std::string twice = wire::EncodeRequest(
        wire::DecodeRequest(std::string_view(once).substr(wire::kPrefixSize), objects), objects);
    EXPECT_EQ(once, twice);
  } catch (const wire::WireError&) {
  }
  // A separate try, so a payload refused as a request is still tried as a reply.
  try {
    const std::string once = wire::EncodeReply(wire::DecodeReply(payload, objects), objects);
    const std::string twice = wire::EncodeReply(
        wire::DecodeReply(std::string_view(once).substr(wire::kPrefixSize), objects), objects);
    EXPECT_EQ(once, twice);
  } catch (const wire::WireError&) {
  }
}

TEST(WireDecoding, GarbageIsRefusedCleanly) {
  // A fixed seed repeats the same payloads on each run with the same standard library, so a
  // failure can be reproduced.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255), size(0, 48);
  for (int round = 0; round < 20000; ++round) {
    std::string payload(static_cast<std::size_t>(size(random)), '\0');
    for (char& c : payload) c = static_cast<char>(byte(random));
    DecodeGarbage(payload);
  }
}

TEST(WireDecoding, DamagedMessagesAreRefusedCleanly) {
  TableMap objects;
  const auto [request, reply] = RichFrames(objects);
  std::mt19937 random(7);
  for (const std::string& frame : {request, reply}) {
    const std::string payload(PayloadOf(frame));
    // Both bounds of the distribution are inclusive, hence the minus one to stay inside the
    // payload.
    std::uniform_int_distribution<std::size_t> at(0, payload.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 5000; ++round) {
      std::string damaged = payload;
      // Rounds 0, 1 and 2 overwrite one, two and three bytes, then the cycle repeats. Positions
      // may coincide and a drawn byte may equal the old one, so some payloads change less or not
      // at all.
      for (int flips = 1 + round % 3; flips > 0; --flips) {
        damaged[at(random)] = static_cast<char>(byte(random));
      }
      DecodeGarbage(damaged);
    }
  }
}

TEST(WireFrames, PayloadLengthAcceptsOneTo16MiB) {
  struct Case {
    std::uint32_t length;
    bool accepted;
  } cases[] = {{0, false},
               {1, true},
               {wire::kMaxPayload, true},
               {wire::kMaxPayload + 1, false},
               {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    std::string prefix(4, '\0');
    // Lowest byte first: a length of 1 becomes 01 00 00 00. No payload follows, so the announced
    // length is judged from the prefix alone.
    for (int i = 0; i < 4; ++i) prefix[i] = static_cast<char>((c.length >> (8 * i)) & 0xFF);
    if (c.accepted) {
      EXPECT_EQ(wire::PayloadLength(prefix), c.length);
    } else {
      EXPECT_THROW(wire::PayloadLength(prefix), wire::WireError) << c.length;
    }
  }
}

TEST(WireFrames, TheLengthPrefixIsLittleEndian) {
  TableMap objects;
  const std::string frame = wire::EncodeRequest(wire::ReleaseRequest{0x01020304, 2}, objects);
  // The prefix says 9: one leading byte, then the handle and the count at four bytes each. With
  // the four prefix bytes that makes 13, stated explicitly because the literal contains nuls.
  EXPECT_EQ(frame, std::string("\x09\x00\x00\x00\x04\x04\x03\x02\x01\x02\x00\x00\x00", 13));
}

TEST(WireFrames, AMessageOver16MiBIsNotEncoded) {
  TableMap objects;
  // The text alone fills the largest payload, so the fields around it push the message over the
  // limit. The encoder must throw rather than build a frame whose prefix `PayloadLength` would
  // refuse.
  const wire::InvokeRequest huge{
      1, 1, CallForm::Call, {Arg{Variant(std::string(wire::kMaxPayload, 'x')), Passing::ByValue}}};
  EXPECT_THROW(wire::EncodeRequest(huge, objects), wire::WireError);
}

}  // namespace
}  // namespace transport_test
