/*
 * Builds messages that break the wire format or the protocol, writing them field by field. frame()
 * adds the length prefix to what was written; payload() hands the bytes over as they are, for
 * entries whose prefix is itself the fault. Entries about an argument's value start from one
 * shared, valid beginning of an invoke and append a faulty passing or value. The two flags at the
 * end of an entry are given for messages that decode well but come too early or ask for another
 * protocol or version.
 */
#include "tests/transport/malformed_frames.h"

#include "host/wire/frame.h"
#include "tests/transport/bytes.h"

namespace transport_test {

using host::wire::kMagic;
using host::wire::kMaxPayload;

namespace {

// An invoke of member 100 on the root (handle 1) with one argument whose
// passing and value bytes follow.
Bytes InvokeWithOneArg() { return Bytes().u8(3).u32(1).u32(100).u8(1).u32(1); }

}  // namespace

// An entry aims at one fault, and the fields before it are valid, so that the decoder gets as far
// as the fault. In "array element of another type" the array is declared as 0x2003 with one
// element, but that element says 5 instead of 3. Counts such as 0x7FFFFFFF must be compared with
// the bytes left before memory is set aside for them: the argument count there is followed by
// three bytes.
std::vector<MalformedFrame> MalformedFrames() {
  return {
      {"empty frame", Bytes().u32(0).payload()},
      {"length just over 16 MiB", Bytes().u32(kMaxPayload + 1).u8(4).payload()},
      {"length 0xFFFFFFFF", Bytes().u32(0xFFFFFFFF).u8(4).payload()},
      {"unknown request type", Bytes().u8(0x77).frame()},
      {"a reply sent as a request", Bytes().u8(0x81).u32(1).frame()},
      {"lookup cut inside its handle", Bytes().u8(2).u16(1).frame()},
      {"text longer than the message", Bytes().u8(2).u32(1).u32(1000).raw("abc").frame()},
      {"bytes after a release", Bytes().u8(4).u32(1).u32(1).u8(0).frame()},
      {"release of no reference", Bytes().u8(4).u32(1).u32(0).frame()},
      {"unknown call form", Bytes().u8(3).u32(1).u32(100).u8(4).u32(0).frame()},
      {"unknown passing", InvokeWithOneArg().u8(3).u16(3).u32(5).frame()},
      {"unknown value type", InvokeWithOneArg().u8(0).u16(99).frame()},
      {"value type between the known ones", InvokeWithOneArg().u8(0).u16(15).frame()},
      {"a record, which cannot cross", InvokeWithOneArg().u8(0).u16(36).frame()},
      {"decimal beyond 28 decimals",
       InvokeWithOneArg().u8(0).u16(14).u8(29).u8(0).u32(0).u32(0).u32(0).frame()},
      {"array element of another type",
       InvokeWithOneArg().u8(0).u16(0x2003).u32(1).u16(5).u32(0).u32(0).frame()},
      {"array inside an array",
       InvokeWithOneArg().u8(0).u16(0x200C).u32(1).u16(0x2003).u32(0).frame()},
      {"array of an unknown element type", InvokeWithOneArg().u8(0).u16(0x2063).u32(0).frame()},
      {"array of objects", InvokeWithOneArg().u8(0).u16(0x2009).u32(0).frame()},
      {"object inside an array of VARIANT",
       InvokeWithOneArg().u8(0).u16(0x200C).u32(1).u16(9).u32(0).frame()},
      {"array count beyond the message",
       InvokeWithOneArg().u8(0).u16(0x2003).u32(0x7FFFFFFF).frame()},
      {"boolean neither -1 nor 0", InvokeWithOneArg().u8(0).u16(11).u16(5).frame()},
      {"double cut short", InvokeWithOneArg().u8(0).u16(5).u32(0).frame()},
      {"argument count beyond the message",
       Bytes().u8(3).u32(1).u32(100).u8(1).u32(0x7FFFFFFF).u8(0).u16(0).frame()},
      {"object handle never handed out", InvokeWithOneArg().u8(0).u16(9).u32(777).text("").frame()},
      {"object handle without its type", InvokeWithOneArg().u8(0).u16(9).u32(1).frame()},
      {"connect of another protocol", Bytes().u8(1).u32(0xDEADBEEF).u16(1).text("VOK.App").frame(),
       false, true},
      {"connect of an unknown version", Bytes().u8(1).u32(kMagic).u16(99).text("VOK.App").frame(),
       false, true},
      {"lookup before connecting", Bytes().u8(2).u32(1).text("Version").frame(), false, true},
  };
}

}  // namespace transport_test
