// The one way the stand-in host's own parts fail: an Error with a kind,
// which says what could not be done (and so how a vokstandin command
// ends), and a message for the person who ran it. Failures of the host's
// members are not these: they are host exceptions and statuses, which the
// plug-in sees (host/status.h).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace standin {

class Error : public std::runtime_error {
 public:
  enum class Kind {
    BadInput,   // a file or a command line that cannot be used
    NotServed,  // the host object cannot be served: rendezvous, registration, another server
    NotRun,     // the plug-in cannot be started or run, or its result cannot be kept
    Protocol,   // a peer broke the rules of the local socket: its connection ends
  };

  // `where`: for a file, the place of the fault in it (a JSON pointer such
  // as "/level/sectors/0/vertices/2", or "line 12: /in/0"); `usage`: for a
  // refused command line, its usage, which follows the message.
  Error(Kind kind, const std::string& message, std::string where = {}, std::string usage = {})
      : std::runtime_error(message),
        kind_(kind),
        where_(std::move(where)),
        usage_(std::move(usage)) {}

  Kind kind() const { return kind_; }
  const std::string& where() const { return where_; }
  const std::string& usage() const { return usage_; }

 private:
  Kind kind_;
  std::string where_;
  std::string usage_;
};

// A bad file: the place of the fault and what is wrong there.
[[noreturn]] inline void RaiseBadInput(std::string where, const std::string& message) {
  throw Error(Error::Kind::BadInput, message, std::move(where));
}

}  // namespace standin
