/*
 * Derives faulted runs from the trace of a clean one and checks how each of them ended. FailedCall
 * and MissingMembers turn recorded calls into injections, which pair the fault to plant with the
 * error the run should report; WithFault adds that fault to a scenario. Once the scenario has been
 * run, CheckFaultedRun compares its exit code, messages, trace, level, undo group and selection
 * with what the clean run predicts. The position in the clean trace ties the steps together, so an
 * injection must be checked against the same clean run it was made from.
 */
#include "tests/faults/sweep.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <regex>
#include <set>
#include <utility>

#include "host/dispatch.h"

namespace faults_test {
namespace {

using nlohmann::json;

// The kinds of the multi-selection as the files name them, in the order of
// their codes (Sector 0 ... Frame 6).
constexpr std::array<const char*, 7> kSelectionNames = {"sectors", "surfaces", "vertices", "things",
                                                        "edges",   "lights",   "frames"};

// Inverts host::CallFormName by trying the three forms; a name that matches none of them counts as
// Call.
host::CallForm FormNamed(const std::string& name) {
  for (host::CallForm form : {host::CallForm::Read, host::CallForm::Call, host::CallForm::Write}) {
    if (name == host::CallFormName(form)) return form;
  }
  return host::CallForm::Call;
}

std::string Describe(const Injection& injection) {
  const standin::Fault& f = injection.fault;
  const char* kind = f.kind == standin::Fault::Kind::Exception ? "exception"
                     : f.kind == standin::Fault::Kind::Status  ? "status"
                                                               : "missing";
  return "call " + std::to_string(injection.position) + " (" + f.object + "." + f.member + ", " +
         kind + ")";
}

// Returns the trace size when the member was never called, so every valid position then compares
// as lying before that call.
std::size_t FirstCallOf(const json& trace, const std::string& member) {
  for (std::size_t i = 0; i < trace.size(); ++i) {
    if (trace[i].at("member") == member) return i;
  }
  return trace.size();
}

// An entry without an "error" field and one with an empty error both count as success.
bool Succeeded(const json& entry) { return entry.value("error", std::string()).empty(); }

// Successful calls of members whose name starts with `prefix`.
std::size_t SucceededCalls(const json& trace, const std::string& prefix) {
  return static_cast<std::size_t>(std::count_if(trace.begin(), trace.end(), [&](const json& e) {
    return e.at("member").get<std::string>().starts_with(prefix) && Succeeded(e);
  }));
}

std::string KindOfRecord(const std::string& record_kind) {
  if (record_kind == "sector") return "sectors";
  if (record_kind == "thing") return "things";
  return "lights";
}

}  // namespace

std::string SourcePath(const std::string& name) {
  return std::string(TWINFOLD_SOURCE_DIR) + "/tests/faults/" + name;
}

// `position` must index an entry of the clean trace; at() throws otherwise.
Injection FailedCall(const json& clean_trace, std::size_t position, standin::Fault::Kind kind) {
  const json& entry = clean_trace.at(position);
  Injection injection;
  injection.position = position;
  standin::Fault& fault = injection.fault;
  fault.object = entry.at("object");
  fault.member = entry.at("member");
  fault.form = FormNamed(entry.at("form"));
  fault.kind = kind;
  // Counted over this object's invocations of the member in this form, so
  // that exactly the call at `position` fails.
  fault.call = 1 + static_cast<int>(std::count_if(clean_trace.begin(),
                                                  clean_trace.begin() + static_cast<long>(position),
                                                  [&](const json& e) {
                                                    // With matching calls at positions 2, 5 and 9, a
                                                    // fault for position 9 finds two earlier ones and
                                                    // gets call 3.
                                                    return e.at("object") == entry.at("object") &&
                                                           e.at("member") == entry.at("member") &&
                                                           e.at("form") == entry.at("form");
                                                  }));
  if (kind == standin::Fault::Kind::Exception) {
    // The description ends in a period, a space and a line break, while the expected message has
    // none of them: the run has to trim the tail before reporting it.
    fault.description = "The host refused call " + std::to_string(position) + ". \r\n";
    injection.kind = "EOleException";
    injection.message = "The host refused call " + std::to_string(position);
  } else {
    fault.status = static_cast<std::int32_t>(0x80004005);
    // Even positions expect the description as the message, odd ones the status code in hex, so a
    // sweep over neighbouring positions covers both wordings.
    fault.description = position % 2 == 0 ? "Unspecified error" : "";
    injection.kind = "EOleSysError";
    injection.message = position % 2 == 0 ? "Unspecified error" : "OLE error 80004005";
  }
  injection.traced_error = injection.kind + ": " + injection.message;
  return injection;
}

// Gives one injection for each distinct pair of object and member, placed at its first call. For
// calls A.x, A.y, A.x that makes positions 0 and 1.
std::vector<Injection> MissingMembers(const json& clean_trace) {
  std::vector<Injection> injections;
  std::set<std::pair<std::string, std::string>> seen;
  for (std::size_t i = 0; i < clean_trace.size(); ++i) {
    const std::string object = clean_trace[i].at("object");
    const std::string member = clean_trace[i].at("member");
    if (!seen.emplace(object, member).second) continue;
    Injection injection;
    injection.position = i;
    injection.fault.object = object;
    injection.fault.member = member;
    injection.fault.kind = standin::Fault::Kind::Missing;
    injection.fault.call = 1;
    injection.kind = "EOleError";
    injection.message = "Method '" + member + "' not supported by automation object";
    // A missing member fails without leaving a trace entry, so the trace must stop just before
    // `position`.
    injection.traced = false;
    injections.push_back(std::move(injection));
  }
  return injections;
}

// Works on its own copy, so one base scenario can serve many injections.
standin::Scenario WithFault(standin::Scenario scenario, const Injection& injection) {
  scenario.faults.push_back(injection.fault);
  return scenario;
}

// Gathers all the differences it finds instead of stopping at the first. An empty `module` accepts
// any module name without spaces in the report.
std::vector<std::string> CheckFaultedRun(const json& clean, const json& run,
                                         const Injection& injection, const std::string& module,
                                         std::uint32_t report_type) {
  std::vector<std::string> problems;
  auto fail = [&](const std::string& what) {
    problems.push_back(Describe(injection) + ": " + what);
  };

  if (run.value("exit_code", json()) != 1)
    fail("exit code " + run.value("exit_code", json()).dump());

  // The report, and nothing else: no finish message.
  const json& messages = run.at("messages");
  // The report closes the message with a period, but doesn't double one that is already there.
  const std::string second_line = injection.message + (injection.message.ends_with('.') ? "" : ".");
  const std::regex first_line("Exception " + injection.kind + " in module " +
                              (module.empty() ? std::string("\\S+") : module) +
                              " at [0-9A-F]{8}\\.");
  if (messages.size() != 1) {
    fail("messages " + messages.dump());
  } else {
    const json& m = messages[0];
    const std::string text = m.at("text");
    // Only the first line is matched as a pattern, because the address in it may vary; the rest
    // must equal the message exactly, so extra text fails.
    const std::size_t br = text.find('\n');
    if (m.at("caption") != "Application Error" || m.at("type") != report_type ||
        br == std::string::npos || !std::regex_match(text.substr(0, br), first_line) ||
        text.substr(br + 1) != second_line) {
      fail("report " + m.dump() + ", expected the kind " + injection.kind + " and \"" +
           second_line + "\"");
    }
  }

  // The trace: the clean run's calls up to the failing one, which ends it.
  const json& trace = run.at("trace");
  const json& clean_trace = clean.at("trace");
  // For position 5, a traced failure leaves six entries (0 to 5), an untraced one five.
  const std::size_t expected_size = injection.position + (injection.traced ? 1 : 0);
  if (trace.size() != expected_size) {
    fail("the trace holds " + std::to_string(trace.size()) + " calls, expected " +
         std::to_string(expected_size));
  }
  for (std::size_t i = 0; i < std::min(injection.position, trace.size()); ++i) {
    if (trace[i] != clean_trace[i]) {
      fail("call " + std::to_string(i) + " is " + trace[i].dump() + ", in the clean run " +
           clean_trace[i].dump());
      // One difference tends to shift all later calls, so only the first is reported.
      break;
    }
  }
  if (injection.traced && trace.size() > injection.position) {
    const json& got = trace[injection.position];
    const json& want = clean_trace[injection.position];
    for (const char* field : {"object", "member", "form", "in"}) {
      if (got.at(field) != want.at(field)) fail(std::string("the failing call's ") + field);
    }
    if (got.value("error", std::string()) != injection.traced_error) {
      fail("the failing call's error " + got.value("error", json()).dump());
    }
  }

  // Sources unchanged, and one copy for each object the host added.
  const json& before_level = run.at("before").at("level");
  const json& after_level = run.at("level");
  for (const auto& [kind, adder] :
       {std::pair{"sectors", "AddSector"}, std::pair{"things", "AddThing"},
        std::pair{"lights", "AddLight"}}) {
    const json& before = before_level.at(kind);
    const json& after = after_level.at(kind);
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
      // Copies are expected after the sources, so the old indices must still hold the old objects.
      if (after[i] != before[i])
        fail(std::string("source ") + kind + "[" + std::to_string(i) + "] changed");
    }
    if (after.size() != before.size() + SucceededCalls(trace, adder)) {
      fail(std::string("the level holds ") + std::to_string(after.size()) + " " + kind);
    }
  }

  // The undo group: none if the run failed at or before StartUndo; else one
  // group "Twinfold" whose records each name a copy.
  const json& undo_before = run.at("before").at("host").at("undo");
  const json& undo_after = run.at("host").at("undo");
  // A failure of StartUndo itself opens no group either, hence `<=`.
  if (injection.position <= FirstCallOf(clean_trace, "StartUndo")) {
    if (undo_after != undo_before) fail("an undo group was opened: " + undo_after.dump());
  } else if (undo_after.size() != undo_before.size() + 1 ||
             undo_after.back().at("name") != "Twinfold") {
    fail("undo " + undo_after.dump());
  } else {
    const json& records = undo_after.back().at("records");
    if (records.size() != SucceededCalls(trace, "SaveUndoFor")) {
      fail("undo records " + records.dump());
    }
    for (const json& record : records) {
      const std::string kind = KindOfRecord(record.at("kind"));
      const std::int64_t index = record.at("index");
      // Copies fill the indices from the old size up to the new one: with 4 sectors before and 6
      // after, only 4 and 5 are valid. The signed casts keep a negative index from wrapping into a
      // large one.
      if (index < static_cast<std::int64_t>(before_level.at(kind).size()) ||
          index >= static_cast<std::int64_t>(after_level.at(kind).size())) {
        fail("an undo record names no copy: " + record.dump());
      }
    }
  }

  // The multi-selection: untouched before the clearing; then the kinds
  // cleared before the failing one.
  const std::size_t first_clear = FirstCallOf(clean_trace, "ClearMultiselection");
  // Relies on the clean run clearing one kind per call, back to back and in the order of
  // kSelectionNames. If clearing starts at 20 and call 22 fails, two kinds are cleared: sectors
  // and surfaces are empty, vertices onward keep their selection.
  const std::size_t cleared =
      injection.position > first_clear ? injection.position - first_clear : 0;
  const json& selected_before = run.at("before").at("host").at("multi_selected");
  const json& selected_after = run.at("host").at("multi_selected");
  for (std::size_t k = 0; k < kSelectionNames.size(); ++k) {
    const char* name = kSelectionNames[k];
    // A kind absent from the selection is treated as an empty list.
    const json want = k < cleared ? json::array() : selected_before.value(name, json::array());
    if (selected_after.value(name, json::array()) != want) {
      fail(std::string("multi-selection of ") + name + " " +
           selected_after.value(name, json()).dump());
    }
  }
  return problems;
}

// Counts all problems but lists at most the first ten.
std::string Summary(const std::vector<std::string>& problems, std::size_t runs) {
  std::string text =
      std::to_string(problems.size()) + " problems in " + std::to_string(runs) + " runs";
  for (std::size_t i = 0; i < problems.size() && i < 10; ++i) text += "\n  " + problems[i];
  return text;
}

}  // namespace faults_test
