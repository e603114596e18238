// Frames that break the wire format or the protocol, each with what it
// breaks. The codec test decodes them; the server test sends them to a live
// server, which must answer with an error, close that connection only and
// keep serving.
#pragma once

#include <string>
#include <vector>

namespace transport_test {

struct MalformedFrame {
  std::string name;
  std::string frame;  // length prefix included
  // The decoder alone refuses it (the others are well-formed messages that
  // the server must refuse).
  bool codec_rejects = true;
  // Sent as a connection's first message rather than after a valid connect.
  bool first_message = false;
};

std::vector<MalformedFrame> MalformedFrames();

}  // namespace transport_test
