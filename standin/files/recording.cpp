/*
 * Reads a recorded run for replay and writes the lines of a new recording. LoadRecordedRun looks
 * at the first line to choose the reader: LoadRecording takes a recording, one JSON value per
 * line, and LoadResultTrace the trace within a result file. Both build their calls with ParseCall,
 * which allows a failure's status and exception only in a recording. The line writers at the end
 * produce what LoadRecording accepts: the head first, then calls and missing members in the order
 * they happened, and last the end line with the number of calls.
 */
#include "standin/files/recording.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>

#include "standin/files/json_document.h"
#include "standin/files/json_reader.h"
#include "standin/files/scenario_json.h"
#include "standin/files/typed_value_json.h"
#include "standin/model/error.h"

namespace standin {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// These names and the ones ParseCall compares with have to stay the same; the empty string is
// reached only by a value outside the enumeration.
const char* PassingName(host::Passing passing) {
  switch (passing) {
    case host::Passing::ByValue:
      return "val";
    case host::Passing::ByRef:
      return "ref";
    case host::Passing::ByRefAny:
      return "any";
  }
  return "";
}

TracedValue ParseTraced(const JsonAt& at) {
  const json& value = at.json();
  // `contains` has to come before the lookup: operator[] on a const json is undefined for a key
  // that is absent.
  if (value.is_object() && value.contains("vt") &&
      value["vt"] == host::TypeName(host::VarType::Object)) {
    at.ExpectObject({"vt", "value"});
    TracedValue traced;
    // The value holds an empty reference; the label alone tells which object it was.
    traced.value = host::Variant(host::ObjectRef());
    // An object without a label is no object: a null reference.
    if (std::optional<JsonAt> label = at.Optional("value")) {
      traced.label = label->Text();
      if (traced.label.empty()) label->Fail("expected the label of an object");
    }
    return traced;
  }
  return {ParseTypedValue(at), {}};
}

std::vector<TracedValue> ParseValues(const JsonAt& at, std::size_t size) {
  // `size` is the number of entries in "passing", so a call passing ["val", "ref"] needs two
  // values in "in" and two in "out".
  at.ExpectArraySize(size);
  std::vector<TracedValue> values;
  for (std::size_t i = 0; i < size; ++i) values.push_back(ParseTraced(at.Item(i)));
  return values;
}

RecordedCall ParseCall(const JsonAt& at, bool full_failure) {
  if (full_failure) {
    // A result file's trace may not carry "status" or "exception": left out of the known fields
    // below, they fail as unknown, so the later reads find them only in a recording.
    at.ExpectObject({"object", "member", "form", "result_asked", "passing", "in", "out", "result",
                     "error", "status", "exception"});
  } else {
    at.ExpectObject(
        {"object", "member", "form", "result_asked", "passing", "in", "out", "result", "error"});
  }
  RecordedCall call;
  call.object = at.Field("object").Text();
  call.member = at.Field("member").Text();
  const JsonAt form = at.Field("form");
  const std::string form_name = form.Text();
  if (form_name == "read")
    call.form = host::CallForm::Read;
  else if (form_name == "call")
    call.form = host::CallForm::Call;
  else if (form_name == "write")
    call.form = host::CallForm::Write;
  else
    form.Fail("expected \"read\", \"call\" or \"write\"");
  // Without the field, a read or a call counts as asking for its result and a write does not; a
  // "result_asked" that is there overrides this.
  call.result_asked = call.form != host::CallForm::Write;
  if (std::optional<JsonAt> asked = at.Optional("result_asked")) call.result_asked = asked->Bool();
  const JsonAt passing = at.Field("passing");
  const std::size_t arguments = passing.ArraySize();
  for (std::size_t i = 0; i < arguments; ++i) {
    const JsonAt p = passing.Item(i);
    const std::string name = p.Text();
    if (name == "val")
      call.passing.push_back(host::Passing::ByValue);
    else if (name == "ref")
      call.passing.push_back(host::Passing::ByRef);
    else if (name == "any")
      call.passing.push_back(host::Passing::ByRefAny);
    else
      p.Fail("expected \"val\", \"ref\" or \"any\"");
  }
  call.in = ParseValues(at.Field("in"), arguments);
  call.out = ParseValues(at.Field("out"), arguments);
  call.result = ParseTraced(at.Field("result"));
  if (std::optional<JsonAt> error = at.Optional("error")) {
    call.error = error->Text();
    // An empty `error` means that the call succeeded, so an empty text in the file is refused
    // rather than read as success. The checks of status and exception below need `error` to have
    // been read first.
    if (call.error.empty()) error->Fail("expected the failure, or no field 'error'");
  }
  if (std::optional<JsonAt> status = at.Optional("status")) {
    call.status = ParseStatusCode(*status);
    if (call.error.empty()) status->Fail("a call that did not fail has no status");
  }
  if (std::optional<JsonAt> exception = at.Optional("exception")) {
    if (call.error.empty()) exception->Fail("a call that did not fail has no exception");
    exception->ExpectObject(
        {"code", "source", "description", "help_file", "help_context", "scode"});
    HostException e;
    if (auto v = exception->Optional("code")) e.code = v->Int32();
    if (auto v = exception->Optional("source")) e.source = v->Text();
    if (auto v = exception->Optional("description")) e.description = v->Text();
    if (auto v = exception->Optional("help_file")) e.help_file = v->Text();
    if (auto v = exception->Optional("help_context")) e.help_context = v->Int32();
    if (auto v = exception->Optional("scode")) e.scode = ParseStatusCode(*v);
    call.exception = std::move(e);
  }
  return call;
}

// A place of a recording: its line, and the pointer within it.
std::string LinePlace(std::size_t line, const std::string& pointer) {
  return "line " + std::to_string(line) + (pointer.empty() ? "" : ": " + pointer);
}

RecordingHead ParseHead(const JsonAt& at) {
  at.ExpectObject({"recording"});
  const JsonAt head_at = at.Field("recording");
  head_at.ExpectObject({"format", "prog_id", "class", "recorder"});
  RecordingHead head;
  const JsonAt format = head_at.Field("format");
  head.format = format.Int32();
  if (head.format != kRecordingFormat) {
    format.Fail("a recording of format " + std::to_string(head.format) +
                ", which this program (format " + std::to_string(kRecordingFormat) +
                ") cannot read: replay it with the version of vokstandin that matches the "
                "recorder");
  }
  if (auto v = head_at.Optional("prog_id")) head.prog_id = v->Text();
  if (auto v = head_at.Optional("class")) head.class_id = v->Text();
  if (auto v = head_at.Optional("recorder")) head.recorder = v->Text();
  return head;
}

// The first line of a file, for telling a recording from a result file.
bool StartsAsRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::getline(in, line);
  std::size_t start = line.find_first_not_of(" \t\r");
  // The 13 characters have to stand together, as the compact dump in Line writes them; a space
  // after the brace would send the file to the result reader. A file that cannot be opened leaves
  // the line empty and gives false.
  return start != std::string::npos && line.compare(start, 13, "{\"recording\":") == 0;
}

RecordedRun LoadRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) RaiseBadInput("", "cannot open the file");
  RecordedRun run;
  run.from_recording = true;
  // Only an end line sets this to true; a recording that stops earlier, after a whole line, still
  // loads with `ended` false.
  run.ended = false;
  std::string line;
  std::size_t number = 0;
  bool end_seen = false;
  while (std::getline(in, line)) {
    ++number;
    const bool whole = !in.eof();  // a last line without its line break was cut short
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) {
      // Blanks after the last line break are let pass; an empty line with a break of its own is
      // refused.
      if (!whole) break;
      RaiseBadInput(LinePlace(number, ""), "an empty line: a recording has none");
    }
    if (!whole) {
      RaiseBadInput(LinePlace(number, ""),
                    "the line breaks off: the recording is cut short here (after " +
                        std::to_string(run.calls.size()) + " calls)");
    }
    if (end_seen) {
      RaiseBadInput(LinePlace(number, ""),
                    "a line after the end of the run: a recording holds one run");
    }
    json value;
    try {
      value = json::parse(line);
    } catch (const json::exception& e) {
      // The library's messages open with a bracketed tag, as in "[json.exception.parse_error.101]
      // parse error"; only the text after "] " is kept.
      std::string what = e.what();
      if (const std::size_t colon = what.find("] "); colon != std::string::npos)
        what = what.substr(colon + 2);
      RaiseBadInput(LinePlace(number, ""), "no JSON: " + what);
    }
    // Errors raised in this block get the line put before their pointer. Those raised above name
    // the line themselves and must stay outside, or it would stand there twice.
    try {
      const JsonAt at(value, "");
      if (number == 1) {
        run.head = ParseHead(at);
        continue;
      }
      if (value.is_object() && value.contains("recording")) {
        at.Fail("a second recording starts here: a recording holds one run");
      }
      if (value.is_object() && value.contains("missing")) {
        at.ExpectObject({"missing"});
        const JsonAt m = at.Field("missing");
        m.ExpectObject({"object", "member"});
        // The count of calls read so far places the missing member in the run: a 3 says that it
        // came after the third call and before the fourth.
        run.missing.push_back({m.Field("object").Text(), m.Field("member").Text(), run.calls.size(),
                               LinePlace(number, "")});
        continue;
      }
      if (value.is_object() && value.contains("end")) {
        at.ExpectObject({"end"});
        const JsonAt end = at.Field("end");
        end.ExpectObject({"calls", "lookups"});
        const JsonAt calls = end.Field("calls");
        // Compares with the calls read above this line; lines for missing members do not count.
        if (calls.Int64() != static_cast<std::int64_t>(run.calls.size())) {
          calls.Fail("the run made " + std::to_string(calls.Int64()) +
                     " calls, but the recording holds " + std::to_string(run.calls.size()) +
                     ": lines were taken out or added");
        }
        if (auto lookups = end.Optional("lookups")) run.lookups = lookups->Int64();
        end_seen = true;
        run.ended = true;
        continue;
      }
      RecordedCall call = ParseCall(at, true);
      call.place = LinePlace(number, "");
      run.calls.push_back(std::move(call));
    } catch (const Error& e) {
      RaiseBadInput(LinePlace(number, e.where()), e.what());
    }
  }
  if (number == 0) RaiseBadInput("", "the file is empty: no recording");
  return run;
}

RecordedRun LoadResultTrace(const std::string& path, MemberCheck has_member) {
  // The whole file is held to the rules of a result file first; its trace
  // is then read call by call.
  const RunFile file = LoadRunFile(path, has_member);
  if (!file.is_result()) {
    RaiseBadInput("", "a scenario, not a result or a recording: it holds no run to replay");
  }
  RecordedRun run;
  run.exit_code = file.exit_code;
  run.lookups = file.lookups;
  ReadJsonFile(path,
               {"/trace", "/level/sectors", "/level/things", "/level/lights",
                "/before/level/sectors", "/before/level/things", "/before/level/lights"},
               [&](const std::string& pointer, json& element) {
                 if (!pointer.starts_with("/trace/")) return;
                 RecordedCall call = ParseCall(JsonAt(element, pointer), false);
                 // A result file has no line per call, so the pointer, such as "/trace/0", is the
                 // place.
                 call.place = pointer;
                 run.calls.push_back(std::move(call));
               });
  return run;
}

ordered_json TracedJson(const TracedValue& value) {
  if (value.is_object())
    return {{"vt", host::TypeName(host::VarType::Object)}, {"value", value.label}};
  return TypedValueToJson(value.value);
}

std::string Line(const ordered_json& value) {
  // Indent -1 puts everything on one line, and JSON escapes line breaks within texts, so the '\n'
  // added here is the only one and LoadRecording can split at it. Bytes that are not UTF-8 become
  // U+FFFD; without `replace`, dump would throw on them.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + '\n';
}

}  // namespace

RecordedRun LoadRecordedRun(const std::string& path, MemberCheck has_member) {
  // The error_code forms do not throw: a path that is missing or no regular file passes on to the
  // readers below. On failure file_size gives its largest value, not 0.
  if (std::error_code error; std::filesystem::is_regular_file(path, error) &&
                             std::filesystem::file_size(path, error) == 0 && !error) {
    RaiseBadInput("", "the file is empty: neither a result nor a recording");
  }
  return StartsAsRecording(path) ? LoadRecording(path) : LoadResultTrace(path, has_member);
}

std::string RecordingHeadLine(const RecordingHead& head) {
  return Line({{"recording",
                {{"format", head.format},
                 {"prog_id", head.prog_id},
                 {"class", head.class_id},
                 {"recorder", head.recorder}}}});
}

std::string RecordedCallLine(const RecordedCall& call) {
  ordered_json out;
  out["object"] = call.object;
  out["member"] = call.member;
  out["form"] = host::CallFormName(call.form);
  out["result_asked"] = call.result_asked;
  out["passing"] = ordered_json::array();
  for (host::Passing p : call.passing) out["passing"].push_back(PassingName(p));
  out["in"] = ordered_json::array();
  for (const TracedValue& v : call.in) out["in"].push_back(TracedJson(v));
  out["out"] = ordered_json::array();
  for (const TracedValue& v : call.out) out["out"].push_back(TracedJson(v));
  out["result"] = TracedJson(call.result);
  // ParseCall refuses a status or an exception without an error, so a call that has either needs
  // its `error` set for the line to be read back.
  if (!call.error.empty()) out["error"] = call.error;
  if (call.status) out["status"] = StatusCodeToJson(*call.status);
  if (call.exception) {
    const HostException& e = *call.exception;
    out["exception"] = {{"code", e.code},
                        {"source", e.source},
                        {"description", e.description},
                        {"help_file", e.help_file},
                        {"help_context", e.help_context},
                        {"scode", StatusCodeToJson(e.scode)}};
  }
  return Line(out);
}

std::string MissingMemberLine(const std::string& object, const std::string& member) {
  return Line({{"missing", {{"object", object}, {"member", member}}}});
}

// `calls` has to be the number of call lines written before, or LoadRecording refuses the file.
// Two calls and five lookups give {"end":{"calls":2,"lookups":5}}.
std::string RecordingEndLine(std::size_t calls, std::int64_t lookups) {
  return Line({{"end", {{"calls", calls}, {"lookups", lookups}}}});
}

}  // namespace standin
