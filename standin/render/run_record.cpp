/*
 * Turns a scenario or result file's JSON into a RunRecord. The presence of "before" decides which
 * it is: with it, the nested object gives the earlier state and the document itself the later one;
 * without it, the document is the earlier state and after stays empty. Each state is kept both
 * parsed and as its raw level JSON.
 */
#include "standin/render/run_record.h"

#include <filesystem>

#include "standin/files/json_reader.h"
#include "standin/files/scenario_json.h"

namespace standin::render {
namespace {

using nlohmann::json;

std::vector<platform::ShownMessage> ParseMessages(const JsonAt& at) {
  std::vector<platform::ShownMessage> messages;
  const std::size_t size = at.ArraySize();
  for (std::size_t i = 0; i < size; ++i) {
    const JsonAt item = at.Item(i);
    item.ExpectObject({"caption", "type", "text"});
    platform::ShownMessage m;
    m.caption = item.Field("caption").Text();
    // Read as 64 bits because the upper half of the unsigned range, such as 3000000000, does not
    // fit a signed 32-bit integer.
    m.type = static_cast<std::uint32_t>(item.Field("type").Int64());
    m.text = item.Field("text").Text();
    messages.push_back(std::move(m));
  }
  return messages;
}

// Returns a reference into the document, or to a static empty object when there is no level, so
// the fallback outlives the call.
const json& LevelOf(const json& document) {
  static const json kEmpty = json::object();
  const auto level = document.find("level");
  return level == document.end() ? kEmpty : *level;
}

}  // namespace

RunRecord RunRecordFromJson(const json& document, std::string name) {
  const JsonAt at(document, "");
  if (!document.is_object()) at.Fail("expected a scenario or result file (a JSON object)");
  RunRecord run;
  run.name = std::move(name);
  if (const std::optional<JsonAt> before = at.Optional("before")) {
    run.before = ParseScenario(before->json());
    run.before_level = LevelOf(before->json());
    run.after = ParseScenario(document);
    run.after_level = LevelOf(document);
    if (const std::optional<JsonAt> messages = at.Optional("messages"))
      run.messages = ParseMessages(*messages);
    // A missing exit code and an explicit null both leave exit_code unset, which keeps them
    // distinct from an exit code of 0.
    if (const std::optional<JsonAt> code = at.Optional("exit_code");
        code && !code->json().is_null()) {
      run.exit_code = code->Int32();
    }
    if (const std::optional<JsonAt> trace = at.Optional("trace")) {
      trace->ArraySize();
      run.trace = trace->json();
    }
  } else {
    run.before = ParseScenario(document);
    run.before_level = LevelOf(document);
  }
  return run;
}

RunRecord LoadRunRecord(const std::string& path) {
  // Only the last path component becomes the name: runs/a.json gives a.json.
  return RunRecordFromJson(ReadJsonFile(path), std::filesystem::path(path).filename().string());
}

}  // namespace standin::render
