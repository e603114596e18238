/*
 * Renders recorded and expected host calls through the same Line and Shown helpers, so that a test
 * can compare two lists of strings and read the difference. The fixture part owns the session:
 * Start or StartUnreachable loads one, and Connect then hands its application object to the
 * plug-in directly, without a look-up by name.
 */
#include "tests/support/plugin_fixture.h"

#include <algorithm>
#include <utility>

#include "host/auto_object.h"
#include "standin/model/trace.h"

namespace plugin_test {
namespace {

bool IsByRef(host::Passing passing) { return passing != host::Passing::ByValue; }

// A call that asks for no result ends its line with ", no result".
std::string Line(std::string_view object, CallForm form, bool result_asked, std::string_view member,
                 const std::vector<std::string>& args) {
  std::string line =
      std::string(object) + " " + host::CallFormName(form) + " " + std::string(member);
  if (form == CallForm::Read && args.empty() && result_asked) return line;
  line += "(";
  for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i];
  line += ")";
  // A write gets no suffix even when no result was asked for, since it has none to give.
  if (form != CallForm::Write && !result_asked) line += ", no result";
  return line;
}

std::string Shown(const Variant& value, bool by_ref) {
  return (by_ref ? "ref " : "") + host::Describe(value);
}

}  // namespace

// The empty value is only a placeholder: any_value makes both renderers print "ref ?" in its
// stead.
Passed Out() {
  Passed p(Variant{});
  p.by_ref = true;
  p.any_value = true;
  return p;
}

std::vector<std::string> TraceLines(const standin::Trace& trace, std::size_t first,
                                    const std::vector<Expected>& pattern) {
  std::vector<std::string> lines;
  for (std::size_t n = first; n < trace.size(); ++n) {
    const standin::TraceEntry& entry = trace[n];
    // The pattern is aligned with `first`, not with the trace's start: with first = 5, entry 7 is
    // matched against pattern[2].
    const std::size_t k = n - first;
    std::vector<std::string> args;
    for (std::size_t i = 0; i < entry.args_in.size(); ++i) {
      const bool by_ref = i < entry.passing.size() && IsByRef(entry.passing[i]);
      const bool masked =
          k < pattern.size() && i < pattern[k].args.size() && pattern[k].args[i].any_value;
      // Masking needs a by-reference argument. One passed by value where an Out is expected keeps
      // its value in the line, so the comparison still fails.
      args.push_back(masked && by_ref ? "ref ?" : Shown(entry.args_in[i], by_ref));
    }
    lines.push_back(Line(entry.object, entry.form, entry.result_asked, entry.member, args));
  }
  return lines;
}

std::vector<std::string> ExpectedLines(const std::vector<Expected>& calls) {
  std::vector<std::string> lines;
  for (const Expected& call : calls) {
    std::vector<std::string> args;
    for (const Passed& arg : call.args) {
      args.push_back(arg.any_value ? "ref ?" : Shown(arg.value, arg.by_ref));
    }
    // The trace records the form and the asked-for result separately, so an expected CallNoResult
    // is split into the same two parts here.
    lines.push_back(Line(call.object, host::MemberForm(call.form), host::ResultAsked(call.form),
                         call.member, args));
  }
  return lines;
}

int CountCalls(const standin::Trace& trace, std::string_view member) {
  return static_cast<int>(
      std::count_if(trace.begin(), trace.end(), [&](const auto& e) { return e.member == member; }));
}

platform::ShownMessage Message(std::string text) { return {"Twinfold", 0x30, std::move(text)}; }

// The host lets go of the session before the session is destroyed, because Serve was given a
// reference to it.
void StandinTest::TearDown() {
  host_.Withdraw();
  session_.reset();
#ifndef _WIN32
  own_runtime_dir_.reset();
#endif
}

void StandinTest::Start(standin::Scenario scenario) {
  Load(std::move(scenario));
  host_.Serve(*session_);
}

void StandinTest::StartUnreachable(standin::Scenario scenario) {
  Load(std::move(scenario));
#ifndef _WIN32
  // Made once and kept, so a second call within one test reuses the same directory.
  if (!own_runtime_dir_) own_runtime_dir_.emplace();
#endif
}

// Withdrawing first lets a test start again with another scenario: the old session is no longer
// served when the assignment destroys it.
void StandinTest::Load(standin::Scenario scenario) {
  host_.Withdraw();
  session_ = std::make_unique<standin::Session>(std::move(scenario));
}

// Needs a loaded session, since session_ is dereferenced unchecked.
void StandinTest::Connect() { HostApp = host::AutoObject(session_->App()); }

void StandinTest::Connect(const Plane& plane) {
  Connect();
  MirrorPlane = plane;
}

}  // namespace plugin_test
