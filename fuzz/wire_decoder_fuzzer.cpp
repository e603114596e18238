// The socket message decoder, on both sides: the first byte says whether
// the rest is a request (as the server reads it) or a reply (as the client
// reads it); the first four bytes of the rest are also read as a frame's
// length prefix.
//
// A payload either raises WireError or decodes to a message that encodes
// to a frame of its own length, and that frame's payload decodes and encodes
// again to the very same bytes.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "harness/fake_object.h"
#include "host/wire/wire.h"

namespace {

using fuzz::Require;
namespace wire = host::wire;

// Handles below 64 stand for objects of this side; others mean nothing.
class Objects : public wire::ObjectMap {
 public:
  wire::Handle ToHandle(const host::ObjectRef& object) override {
    for (const auto& [handle, known] : objects_) {
      if (known == object) return handle;
    }
    Require(false, "an object to send that was never received");
    return 0;
  }
  host::ObjectRef FromHandle(wire::Handle handle, std::string_view type) override {
    if (handle >= 64) throw wire::WireError("unknown handle");
    host::ObjectRef& object = objects_[handle];
    if (!object) {
      // An object of this side, of the type it was first received with.
      auto made = std::make_shared<harness::FakeObject>();
      made->type = type;
      object = made;
    }
    return object;
  }

 private:
  std::map<wire::Handle, host::ObjectRef> objects_;
};

std::string_view Payload(const std::string& frame) {
  Require(frame.size() >= wire::kPrefixSize, "a frame without its prefix");
  Require(
      wire::PayloadLength(frame.substr(0, wire::kPrefixSize)) == frame.size() - wire::kPrefixSize,
      "the prefix does not give the payload's length");
  return std::string_view(frame).substr(wire::kPrefixSize);
}

template <class Message>
void RoundTrip(std::string_view payload, Message (*decode)(std::string_view, wire::ObjectMap&),
               std::string (*encode)(const Message&, wire::ObjectMap&)) {
  Objects objects;
  Message message;
  try {
    message = decode(payload, objects);
  } catch (const wire::WireError&) {
    return;
  }
  const std::string frame = encode(message, objects);
  const std::string again = encode(decode(Payload(frame), objects), objects);
  Require(again == frame, "a decoded message encodes differently the second time");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (rest.size() >= wire::kPrefixSize) {
    try {
      const std::uint32_t length = wire::PayloadLength(rest.substr(0, wire::kPrefixSize));
      Require(length > 0 && length <= wire::kMaxPayload, "a length beyond the limits");
    } catch (const wire::WireError&) {
    }
  }
  if (data[0] & 1) {
    RoundTrip<wire::Reply>(rest, wire::DecodeReply, wire::EncodeReply);
  } else {
    RoundTrip<wire::Request>(rest, wire::DecodeRequest, wire::EncodeRequest);
  }
  return 0;
}
