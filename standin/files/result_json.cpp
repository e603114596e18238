#include "standin/files/result_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/utf16_text.h"
#include "standin/files/json_layout.h"
#include "standin/files/model_layout.h"
#include "standin/files/typed_value_json.h"
#include "standin/model/trace.h"

namespace standin {
namespace {

// The trace's texts (labels, member names, texts of values) as JSON
// strings, each escaped on its first use and written as it is after that:
// a run of millions of calls names few objects and members.
class TraceTexts {
 public:
  explicit TraceTexts(const Trace& trace) : trace_(trace) {}

  // The text as a JSON string; empty for one that is no UTF-8 (it holds a
  // lone surrogate), which goes out as its units instead.
  const std::string& Quoted(std::uint32_t id) {
    if (id >= made_.size()) {
      made_.resize(id + 1, false);
      quoted_.resize(id + 1);
    }
    if (!made_[id]) {
      made_[id] = true;
      const std::string& text = trace_.text(id);
      if (host::IsProperUtf8(text)) AppendJsonString(text, quoted_[id]);
    }
    return quoted_[id];
  }

 private:
  const Trace& trace_;
  std::vector<bool> made_;
  std::vector<std::string> quoted_;
};

// The keys and the fixed words of a trace entry, in their JSON form.
constexpr std::string_view kObjectKey = "\"object\": ", kMemberKey = "\"member\": ",
                           kFormKey = "\"form\": ", kResultAskedKey = "\"result_asked\": ",
                           kPassingKey = "\"passing\": ", kInKey = "\"in\": ",
                           kOutKey = "\"out\": ", kResultKey = "\"result\": ",
                           kErrorKey = "\"error\": ", kVtKey = "\"vt\": ",
                           kValueKey = "\"value\": ", kDispatch = "\"DISPATCH\"";

std::string_view QuotedPassing(std::uint8_t passing) {
  switch (static_cast<host::Passing>(passing)) {
    case host::Passing::ByValue:
      return "\"val\"";
    case host::Passing::ByRef:
      return "\"ref\"";
    case host::Passing::ByRefAny:
      return "\"any\"";
  }
  return "\"\"";
}

std::string_view QuotedForm(host::CallForm form) {
  switch (form) {
    case host::CallForm::Read:
      return "\"read\"";
    case host::CallForm::Write:
      return "\"write\"";
    case host::CallForm::Call:
    case host::CallForm::CallNoResult:
      break;
  }
  return "\"call\"";
}

// A label or a member's name, as a JSON string (one that is no UTF-8, as
// the files mend such text).
void LayOutName(JsonLayout& layout, const Trace& trace, TraceTexts& texts, std::uint32_t id) {
  const std::string& quoted = texts.Quoted(id);
  if (quoted.empty()) return layout.String(trace.text(id));
  layout.Raw(quoted);
}

// A value of the trace as the files write it; an object by its label. The
// plain numbers, booleans and texts straight from the trace, every other
// value through its typed form.
void LayOutTraced(JsonLayout& layout, const Trace& trace, TraceTexts& texts,
                  const Trace::Value& value) {
  switch (value.held) {
    case Trace::Value::Text:
      if (const std::string& quoted = texts.Quoted(value.ref); !quoted.empty()) {
        return layout.Raw(quoted);
      }
      return LayOutTypedValue(layout, trace.ToVariant(value));
    case Trace::Value::Label:
      layout.BeginObject();
      layout.RawKey(kVtKey), layout.Raw(kDispatch);
      layout.RawKey(kValueKey), LayOutName(layout, trace, texts, value.ref);
      return layout.End();
    case Trace::Value::Payload:
      if (value.type == host::VarType::I4) return layout.Integer(value.i);
      if (value.type == host::VarType::R8 && std::isfinite(value.d)) return layout.Double(value.d);
      if (value.type == host::VarType::Bool) return layout.Bool(value.i != 0);
      [[fallthrough]];
    case Trace::Value::Whole:
      return LayOutTypedValue(layout, trace.ToVariant(value));
  }
}

void LayOutTraceEntry(JsonLayout& layout, const Trace& trace, TraceTexts& texts, std::size_t i) {
  const Trace::Entry& e = trace.entry(i);
  const std::size_t first = e.first;
  const std::size_t arguments = e.arguments;
  layout.BeginObject();
  layout.RawKey(kObjectKey), LayOutName(layout, trace, texts, e.object);
  layout.RawKey(kMemberKey), LayOutName(layout, trace, texts, e.member);
  layout.RawKey(kFormKey), layout.Raw(QuotedForm(static_cast<host::CallForm>(e.form)));
  layout.RawKey(kResultAskedKey), layout.Bool(e.result_asked);
  layout.RawKey(kPassingKey), layout.BeginArray();
  for (std::size_t a = 0; a < arguments; ++a)
    layout.Raw(QuotedPassing(trace.value(first + a).passing));
  layout.End();
  layout.RawKey(kInKey), layout.BeginArray();
  for (std::size_t a = 0; a < arguments; ++a) {
    LayOutTraced(layout, trace, texts, trace.value(first + a));
  }
  layout.End();
  // By-value arguments come out as they went in; the by-reference ones
  // follow the inputs.
  layout.RawKey(kOutKey), layout.BeginArray();
  std::size_t by_ref = first + arguments;
  for (std::size_t a = 0; a < arguments; ++a) {
    const Trace::Value& in = trace.value(first + a);
    const bool by_value = static_cast<host::Passing>(in.passing) == host::Passing::ByValue;
    LayOutTraced(layout, trace, texts, by_value ? in : trace.value(by_ref++));
  }
  layout.End();
  layout.RawKey(kResultKey), LayOutTraced(layout, trace, texts, trace.value(by_ref));
  if (e.failed) layout.RawKey(kErrorKey), layout.String(trace.error(i));
  layout.End();
}

// Trace entries written straight into the sink in the layout that
// JsonLayout gives them, without laying them out first: the entry broken
// into one member per line, each member whole on its line. The entry is
// checked against that layout once written; one that takes another (it
// fits on one line, or a member does not fit on its line) is taken back
// and goes through the general layout.
class TraceEntryWriter {
 public:
  explicit TraceEntryWriter(const Trace& trace) : trace_(trace), texts_(trace) {
    empty_ = OneLine([&](JsonLayout& l) { LayOutTypedValue(l, host::Variant()); });
  }

  // Entry `i` as an item of the trace's list, at a line indented by 4.
  void Write(std::size_t i, JsonSink& out) {
    const std::size_t start = out.size();
    if (WriteBroken(i, out)) return;
    out.TakeBack(start);
    layout_.Clear();
    LayOutTraceEntry(layout_, trace_, texts_, i);
    layout_.Print(kIndent, kIndent, out);
  }

 private:
  static constexpr std::size_t kIndent = 4;  // the entry's
  // The room for a member's value after its key on a line indented by 6.
  static constexpr std::size_t Room(std::string_view key) {
    return kJsonLineWidth - (kIndent + 2 + key.size());
  }

  // The entry's text between its values, each member on a line of its
  // own indented by 6; the form, whether a result was asked and the opening
  // of the passing by the form and the asking.
  static constexpr std::string_view kObjectLine = "{\n      \"object\": ",
                                    kMemberLine = ",\n      \"member\": ",
                                    kInLine = "],\n      \"in\": [",
                                    kOutLine = "],\n      \"out\": [",
                                    kResultLine = "],\n      \"result\": ",
                                    kErrorLine = ",\n      \"error\": ", kEnd = "\n    }";
  static std::string_view FormLines(std::uint64_t form, bool asked) {
    static constexpr std::string_view kLines[3][2] = {
        {",\n      \"form\": \"read\",\n      \"result_asked\": false,\n      \"passing\": [",
         ",\n      \"form\": \"read\",\n      \"result_asked\": true,\n      \"passing\": ["},
        {",\n      \"form\": \"write\",\n      \"result_asked\": false,\n      \"passing\": [",
         ",\n      \"form\": \"write\",\n      \"result_asked\": true,\n      \"passing\": ["},
        {",\n      \"form\": \"call\",\n      \"result_asked\": false,\n      \"passing\": [",
         ",\n      \"form\": \"call\",\n      \"result_asked\": true,\n      \"passing\": ["}};
    switch (static_cast<host::CallForm>(form)) {
      case host::CallForm::Read:
        return kLines[0][asked];
      case host::CallForm::Write:
        return kLines[1][asked];
      case host::CallForm::Call:
      case host::CallForm::CallNoResult:
        break;
    }
    return kLines[2][asked];
  }

  // Writes the entry broken into lines; false where it takes another layout.
  bool WriteBroken(std::size_t i, JsonSink& out) {
    const Trace::Entry& e = trace_.entry(i);
    const std::size_t first = e.first;
    const std::size_t arguments = e.arguments;
    const std::size_t start = out.size();
    out << kObjectLine, Name(e.object, out);
    out << kMemberLine, Name(e.member, out);
    out << FormLines(e.form, e.result_asked);
    // Each list's width from its "[" on.
    std::size_t at = out.size() - 1;
    for (std::size_t a = 0; a < arguments; ++a) {
      if (a != 0) out << ", ";
      out << QuotedPassing(trace_.value(first + a).passing);
    }
    bool fits = out.size() + 1 - at <= Room(kPassingKey);
    out << kInLine;
    at = out.size() - 1;
    for (std::size_t a = 0; a < arguments; ++a) {
      if (a != 0) out << ", ";
      Value(trace_.value(first + a), out);
    }
    fits = fits && out.size() + 1 - at <= Room(kInKey);
    // By-value arguments come out as they went in; the by-reference ones
    // follow the inputs.
    out << kOutLine;
    at = out.size() - 1;
    std::size_t by_ref = first + arguments;
    for (std::size_t a = 0; a < arguments; ++a) {
      if (a != 0) out << ", ";
      const Trace::Value& in = trace_.value(first + a);
      const bool by_value = static_cast<host::Passing>(in.passing) == host::Passing::ByValue;
      Value(by_value ? in : trace_.value(by_ref++), out);
    }
    fits = fits && out.size() + 1 - at <= Room(kOutKey);
    out << kResultLine;
    at = out.size();
    Value(trace_.value(by_ref), out);
    // A number or a text is written whole however long it is.
    const char opening = out.Since(at).front();
    const bool scalar = opening != '{' && opening != '[';
    fits = fits && (scalar || out.size() - at <= Room(kResultKey));
    std::size_t members = 8;
    if (e.failed) {
      quoted_.clear();
      AppendJsonString(trace_.error(i), quoted_);
      out << kErrorLine << quoted_;
      ++members;
    }
    out << kEnd;
    // On one line the entry would lose the line break and indent before
    // each member, and take ", " between them for ",": 6 bytes a member
    // and its closing line.
    const std::size_t one_line = out.size() - start - 6 * members - 6;
    return fits && one_line > kJsonLineWidth - kIndent;
  }

  // A label or a member's name, as a JSON string (one that is no UTF-8, as
  // the files mend such text).
  void Name(std::uint32_t id, JsonSink& out) {
    const std::string& quoted = texts_.Quoted(id);
    if (!quoted.empty()) {
      out << quoted;
      return;
    }
    quoted_.clear();
    AppendJsonString(trace_.text(id), quoted_);
    out << quoted_;
  }

  // A value as LayOutTraced lays it out: the common ones written here,
  // the others laid out on their own.
  void Value(const Trace::Value& value, JsonSink& out) {
    switch (value.held) {
      case Trace::Value::Text:
        if (const std::string& quoted = texts_.Quoted(value.ref); !quoted.empty()) {
          out << quoted;
          return;
        }
        break;
      case Trace::Value::Label:
        out << "{" << kVtKey << kDispatch << ", " << kValueKey;
        Name(value.ref, out);
        out << '}';
        return;
      case Trace::Value::Payload:
        if (value.type == host::VarType::I4) {
          char digits[24];
          const auto end = std::to_chars(digits, digits + sizeof digits, value.i).ptr;
          out << std::string_view(digits, static_cast<std::size_t>(end - digits));
          return;
        }
        if (value.type == host::VarType::R8 && std::isfinite(value.d)) {
          out << doubles_.Of(value.d);
          return;
        }
        if (value.type == host::VarType::Bool) {
          out << (value.i != 0 ? "true" : "false");
          return;
        }
        if (value.type == host::VarType::Empty) {
          out << empty_;
          return;
        }
        break;
      case Trace::Value::Whole:
        break;
    }
    out << OneLine([&](JsonLayout& l) { LayOutTraced(l, trace_, texts_, value); });
  }

  // What `lay_out` lays out, on one line.
  template <class LayOut>
  std::string OneLine(LayOut lay_out) {
    value_layout_.Clear();
    lay_out(value_layout_);
    return value_layout_.OneLineText();
  }

  const Trace& trace_;
  TraceTexts texts_;
  DoubleTexts doubles_;
  JsonLayout layout_, value_layout_;
  std::string quoted_;  // a text escaped for one use
  std::string empty_;   // an empty value
};

// `"key": ` at the start of a line indented by `indent`; the column after it.
std::size_t WriteKey(JsonSink& out, std::size_t indent, std::string_view key) {
  std::string text;
  AppendJsonString(key, text);
  text += ": ";
  out.Indent(indent);
  out << text;
  return indent + text.size();
}

// A small part of the file: laid out whole by `lay_out` and written.
template <class LayOut>
void WriteValue(JsonSink& out, JsonLayout& layout, std::size_t indent, std::size_t column,
                LayOut lay_out) {
  layout.Clear();
  lay_out();
  layout.Print(indent, column, out);
}

// The level, list by list; on one line only where all of it fits. Each
// item of a list too long for its line is written by the level's writer.
void WriteLevel(JsonSink& out, JsonLayout& layout, LevelItemWriter& writer, const Level& level,
                std::size_t indent, std::size_t column) {
  auto sector = [&](JsonLayout& l, std::size_t i) { LayOutSector(l, level.sectors[i]); };
  auto thing = [&](JsonLayout& l, std::size_t i) { LayOutThing(l, level.things[i]); };
  auto light = [&](JsonLayout& l, std::size_t i) { LayOutLight(l, level.lights[i]); };
  const std::size_t room = kJsonLineWidth - std::min(column, kJsonLineWidth);
  // The level fits on one line only when its lists are short: lay it out
  // until it does not fit.
  layout.Clear();
  layout.BeginObject();
  bool fits = true;
  auto lay_out = [&](std::string_view key, std::size_t count, auto add) {
    layout.Key(key), layout.BeginArray();
    for (std::size_t i = 0; i < count && fits; ++i) {
      add(layout, i);
      fits = layout.width() <= room;
    }
    layout.End();
    fits = fits && layout.width() <= room;
  };
  lay_out("sectors", level.sectors.size(), sector);
  if (fits) lay_out("things", level.things.size(), thing);
  if (fits) lay_out("lights", level.lights.size(), light);
  if (fits) {
    layout.End();
    layout.Print(indent, column, out);
    return;
  }
  const std::size_t items = indent + 4;
  auto list = [&](std::string_view key, const auto& of, auto add) {
    WriteList(out, of.size(), indent + 2, WriteKey(out, indent + 2, key), layout, add,
              [&](std::size_t i) { writer.Write(of[i], items, out); });
  };
  out << "{\n";
  list("sectors", level.sectors, sector);
  out << ",\n";
  list("things", level.things, thing);
  out << ",\n";
  list("lights", level.lights, light);
  out << '\n';
  out.Indent(indent);
  out << '}';
}

// The trace as WriteList writes it, each entry of a list too long for its
// line written by the entry writer.
void WriteTrace(JsonSink& out, JsonLayout& layout, const Trace& trace, std::size_t column) {
  TraceTexts texts(trace);
  TraceEntryWriter writer(trace);
  WriteList(
      out, trace.size(), 2, column, layout,
      [&](JsonLayout& l, std::size_t i) { LayOutTraceEntry(l, trace, texts, i); },
      [&](std::size_t i) { writer.Write(i, out); });
}

void LayOutMessages(JsonLayout& layout, const std::vector<platform::ShownMessage>& messages) {
  layout.BeginArray();
  for (const platform::ShownMessage& m : messages) {
    layout.BeginObject();
    layout.Key("caption"), layout.String(m.caption);
    layout.Key("type"), layout.Unsigned(m.type);
    layout.Key("text"), layout.String(m.text);
    layout.End();
  }
  layout.End();
}

}  // namespace

void WriteResultJson(std::ostream& stream, const Scenario& before, const Scenario& now,
                     const Trace& trace, int lookups,
                     const std::vector<platform::ShownMessage>& messages,
                     std::optional<int> exit_code, std::string_view reason,
                     std::optional<bool> declared_types) {
  JsonSink out(stream);
  JsonLayout layout;
  LevelItemWriter level_writer;
  // The file and "before" never fit on one line: the host's state alone
  // is longer than a line.
  out << "{\n";
  WriteKey(out, 2, "before");
  out << "{\n";
  WriteValue(out, layout, 4, WriteKey(out, 4, "host"), [&] { LayOutHost(layout, before.state); });
  out << ",\n";
  WriteLevel(out, layout, level_writer, before.level, 4, WriteKey(out, 4, "level"));
  out << "\n  },\n";
  WriteValue(out, layout, 2, WriteKey(out, 2, "host"), [&] { LayOutHost(layout, now.state); });
  out << ",\n";
  WriteLevel(out, layout, level_writer, now.level, 2, WriteKey(out, 2, "level"));
  out << ",\n";
  WriteTrace(out, layout, trace, WriteKey(out, 2, "trace"));
  out << ",\n";
  WriteValue(out, layout, 2, WriteKey(out, 2, "lookups"), [&] { layout.Integer(lookups); });
  out << ",\n";
  if (declared_types) {
    WriteValue(out, layout, 2, WriteKey(out, 2, "declared_types"),
               [&] { layout.Bool(*declared_types); });
    out << ",\n";
  }
  WriteValue(out, layout, 2, WriteKey(out, 2, "messages"),
             [&] { LayOutMessages(layout, messages); });
  out << ",\n";
  WriteValue(out, layout, 2, WriteKey(out, 2, "exit_code"), [&] {
    if (exit_code)
      layout.Integer(*exit_code);
    else
      layout.Null();
  });
  if (!reason.empty()) {
    out << ",\n";
    WriteValue(out, layout, 2, WriteKey(out, 2, "reason"), [&] { layout.String(reason); });
  }
  out << "\n}\n";
  out.Flush();
}

}  // namespace standin
