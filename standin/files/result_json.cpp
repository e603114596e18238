#include "standin/files/result_json.h"

#include <ostream>

#include "host/utf16_text.h"
#include "standin/files/json_layout.h"
#include "standin/files/model_layout.h"
#include "standin/files/typed_value_json.h"

namespace standin {
namespace {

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

// A value of the trace as the files write it; an object by its label.
void LayOutTraced(JsonLayout& layout, const Trace& trace, const Trace::Value& value) {
  switch (value.held) {
    case Trace::Value::Text:
      // A text holding a lone surrogate is no UTF-8: it goes out as its units.
      if (host::IsProperUtf8(trace.text(value.ref))) return layout.String(trace.text(value.ref));
      return LayOutTypedValue(layout, trace.ToVariant(value));
    case Trace::Value::Label:
      layout.BeginObject();
      layout.Key("vt"), layout.String(host::TypeName(host::VarType::Object));
      layout.Key("value"), layout.String(trace.text(value.ref));
      return layout.End();
    case Trace::Value::Payload:
    case Trace::Value::Whole:
      return LayOutTypedValue(layout, trace.ToVariant(value));
  }
}

void LayOutTraceEntry(JsonLayout& layout, const Trace& trace, std::size_t i) {
  const Trace::Entry& e = trace.entry(i);
  const std::size_t first = e.first;
  const std::size_t arguments = e.arguments;
  layout.BeginObject();
  layout.Key("object"), layout.String(trace.text(e.object));
  layout.Key("member"), layout.String(trace.text(e.member));
  layout.Key("form"), layout.String(host::CallFormName(static_cast<host::CallForm>(e.form)));
  layout.Key("result_asked"), layout.Bool(e.result_asked);
  layout.Key("passing"), layout.BeginArray();
  for (std::size_t a = 0; a < arguments; ++a)
    layout.String(PassingName(static_cast<host::Passing>(trace.value(first + a).passing)));
  layout.End();
  layout.Key("in"), layout.BeginArray();
  for (std::size_t a = 0; a < arguments; ++a) LayOutTraced(layout, trace, trace.value(first + a));
  layout.End();
  // By-value arguments come out as they went in; the by-reference ones
  // follow the inputs.
  layout.Key("out"), layout.BeginArray();
  std::size_t by_ref = first + arguments;
  for (std::size_t a = 0; a < arguments; ++a) {
    const Trace::Value& in = trace.value(first + a);
    const bool by_value = static_cast<host::Passing>(in.passing) == host::Passing::ByValue;
    LayOutTraced(layout, trace, by_value ? in : trace.value(by_ref++));
  }
  layout.End();
  layout.Key("result"), LayOutTraced(layout, trace, trace.value(by_ref));
  if (e.failed) layout.Key("error"), layout.String(trace.error(i));
  layout.End();
}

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

// The level, list by list; on one line only where all of it fits.
void WriteLevel(JsonSink& out, JsonLayout& layout, const Level& level, std::size_t indent,
                std::size_t column) {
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
  out << "{\n";
  column = WriteKey(out, indent + 2, "sectors");
  WriteList(out, level.sectors.size(), indent + 2, column, layout, sector);
  out << ",\n";
  column = WriteKey(out, indent + 2, "things");
  WriteList(out, level.things.size(), indent + 2, column, layout, thing);
  out << ",\n";
  column = WriteKey(out, indent + 2, "lights");
  WriteList(out, level.lights.size(), indent + 2, column, layout, light);
  out << '\n';
  out.Indent(indent);
  out << '}';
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
  // The file and "before" never fit on one line: the host's state alone
  // is longer than a line.
  out << "{\n";
  WriteKey(out, 2, "before");
  out << "{\n";
  WriteValue(out, layout, 4, WriteKey(out, 4, "host"), [&] { LayOutHost(layout, before.state); });
  out << ",\n";
  WriteLevel(out, layout, before.level, 4, WriteKey(out, 4, "level"));
  out << "\n  },\n";
  WriteValue(out, layout, 2, WriteKey(out, 2, "host"), [&] { LayOutHost(layout, now.state); });
  out << ",\n";
  WriteLevel(out, layout, now.level, 2, WriteKey(out, 2, "level"));
  out << ",\n";
  WriteList(out, trace.size(), 2, WriteKey(out, 2, "trace"), layout,
            [&](JsonLayout& l, std::size_t i) { LayOutTraceEntry(l, trace, i); });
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
