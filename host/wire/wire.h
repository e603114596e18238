// The messages that travel between the local-server client (host/posix) and
// the stand-in host's socket server, and their binary encoding.
//
// A frame is a little-endian u32 payload length followed by the payload; a
// payload is one message: a u8 type and its fields. Integers are
// little-endian, texts a u32 byte count and the bytes, and a Variant its u16
// type code and a payload of the type's own size (objects: a u32 handle, 0 for
// no object, and after a handle the text of the object's declared type, ""
// where the host declares none). Every read is bounds-checked: a short, long or otherwise
// malformed payload raises WireError and is never read past its end.
//
//   client -> server                      server -> client
//   Connect(magic, version, prog id)      Connected(root handle, root's type)
//   Lookup(handle, name)                  LookedUp(found, member id)
//   Invoke(handle, id, form, args)        Invoked(result, by-reference outputs)
//   Release(handle, count)                (no reply)
//
// The form is the CallForm's code, so a call whose result is not used
// (CallNoResult) says so to the server, which then answers Empty.
//   any request but Release               Failed(kind, status, description)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/dispatch.h"
#include "host/status.h"
#include "host/variant.h"
#include "host/wire/frame.h"

namespace host::wire {

// An object as it crosses the wire: an index into the server's handle table
// of one connection. 0 is no object. The server gives one object one handle
// for as long as the connection holds it, and never gives a number that it
// has used before to another object, so that a client may keep what it
// learns about an object by its handle.
using Handle = std::uint32_t;

enum class MessageType : std::uint8_t {
  Connect = 1,
  Lookup = 2,
  Invoke = 3,
  Release = 4,
  Connected = 0x81,
  LookedUp = 0x82,
  Invoked = 0x83,
  Failed = 0x8F,
};

// How each side turns object references into handles and back.
class ObjectMap {
 public:
  virtual ~ObjectMap() = default;
  // A handle for an object to be sent (the object is not null). May raise.
  virtual Handle ToHandle(const ObjectRef& object) = 0;
  // The object for a received handle (not 0) of the declared type `type`
  // ("" for none). Raises WireError when the handle means nothing to this
  // side.
  virtual ObjectRef FromHandle(Handle handle, std::string_view type) = 0;
};

struct ConnectRequest {
  std::uint32_t magic = kMagic;
  std::uint16_t version = kVersion;
  std::string prog_id;
};

struct LookupRequest {
  Handle object = 0;
  std::string name;
};

struct InvokeRequest {
  Handle object = 0;
  MemberId member = 0;
  CallForm form = CallForm::Call;
  std::vector<Arg> args;
};

// Every handle that the server sends counts once; a release gives back as
// many as the client has received, so that one that crosses a reply naming
// the object again leaves the object held.
struct ReleaseRequest {
  Handle object = 0;
  std::uint32_t count = 1;
};

using Request = std::variant<ConnectRequest, LookupRequest, InvokeRequest, ReleaseRequest>;

struct ConnectedReply {
  Handle root = 0;
  std::string root_type;  // the root object's declared type, "" for none
};

struct LookedUpReply {
  bool found = false;
  MemberId member = 0;
};

struct InvokedReply {
  Variant result;
  // The values of the by-reference arguments after the call, in argument
  // order (by-value arguments have none).
  std::vector<Variant> outputs;
};

// A failure as host/status.h has it; its kind travels as its u8 value.
using FailureKind = host::FailureKind;
using FailedReply = host::Failure;

using Reply = std::variant<ConnectedReply, LookedUpReply, InvokedReply, FailedReply>;

// Whole frames, length prefix included. Raise WireError when the payload
// would exceed kMaxPayload, and whatever `objects` raises.
std::string EncodeRequest(const Request& request, ObjectMap& objects);
std::string EncodeReply(const Reply& reply, ObjectMap& objects);

// A payload (the frame without its prefix). Raise WireError.
Request DecodeRequest(std::string_view payload, ObjectMap& objects);
Reply DecodeReply(std::string_view payload, ObjectMap& objects);

// The invoked reply to a request: its result and the outputs of its
// by-reference arguments.
InvokedReply MakeInvokedReply(Variant result, std::span<const Arg> args);

}  // namespace host::wire
