// Recordings of a run between a plug-in and a host, and the calls of a run
// as a replay reads them.
//
// A recording is written while the run goes on, one JSON text per line, so
// that whatever ends the run leaves every line written before it whole:
//
//   {"recording": {"format": 1, "prog_id": "VOK.App", "class": "{...}", "recorder":
//   "vokrecord 1.0.0"}}
//   {"object": "App", "member": "Version", "form": "read", ...}     one line per invocation
//   {"missing": {"object": "App", "member": "SetCurSF"}}            a name the host did not know
//   {"end": {"calls": 412, "lookups": 57}}                          the run let go of the host
//
// An invocation's line is a trace entry as a result file holds it, with the
// host's failure in full beside its text: "status", the status the host
// answered with, and for a host exception "exception", the exception as the
// host filled it in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/call_form.h"
#include "host/variant.h"
#include "standin/files/member_check.h"

namespace standin {

// The format of the recordings that this program writes and reads.
inline constexpr int kRecordingFormat = 1;

// A value of a trace: an object by its label ("Sector[2]"), any other
// value as itself.
struct TracedValue {
  host::Variant value;
  std::string label;  // an object: its label; else empty

  bool is_object() const { return !label.empty(); }
};

// A host exception as the host filled it in.
struct HostException {
  std::int32_t code = 0;  // the host's own error number (wCode)
  std::string source;
  std::string description;
  std::string help_file;
  std::int32_t help_context = 0;
  std::int32_t scode = 0;
};

// One invocation as the host saw it.
struct RecordedCall {
  std::string object;  // the label of the object called
  std::string member;
  host::CallForm form = host::CallForm::Call;  // read, call or write
  bool result_asked = true;
  std::vector<host::Passing> passing;
  std::vector<TracedValue> in;
  std::vector<TracedValue> out;
  TracedValue result;
  std::string error;  // "" unless it failed: "EOleException: Sector index 7 out of range"
  std::optional<std::int32_t> status;      // a recording: the failed status answered
  std::optional<HostException> exception;  // a recording: the host's exception in full
  std::string place;                       // where it stands: "line 12", "/trace/17"
};

// A member name that the host did not know when the plug-in looked it up.
struct MissingMember {
  std::string object;
  std::string member;
  std::size_t before_call = 0;  // the number of invocations made before the look-up
  std::string place;
};

struct RecordingHead {
  int format = kRecordingFormat;
  std::string prog_id;
  std::string class_id;  // the class of the real host, as text "{...}"
  std::string recorder;  // the program that wrote it, with its version
};

// The calls of a run, from a recording or from a result file's trace.
struct RecordedRun {
  bool from_recording = false;
  RecordingHead head;            // a recording
  bool ended = true;             // a recording: whether its end line was written
  std::int64_t lookups = 0;      // the name look-ups made, where known
  std::optional<int> exit_code;  // a result file: the plug-in's exit code
  std::vector<RecordedCall> calls;
  std::vector<MissingMember> missing;  // a recording
};

// Reads a recording or a result file (told apart by the first line). A file
// that breaks a rule raises Error (BadInput) with its place: "line 12: /in/0"
// in a recording, the JSON pointer in a result file. `has_member`: which
// members a result file's answers and faults may name.
RecordedRun LoadRecordedRun(const std::string& path, MemberCheck has_member = nullptr);

// The lines of a recording, each with its line break.
std::string RecordingHeadLine(const RecordingHead& head);
std::string RecordedCallLine(const RecordedCall& call);
std::string MissingMemberLine(const std::string& object, const std::string& member);
std::string RecordingEndLine(std::size_t calls, std::int64_t lookups);

}  // namespace standin
