/*
 * Turns a parsed run file into a RunRecord; both loaders parse first and then pass through
 * RunRecordOf, which moves the larger parts out of its own copy of the file.
 */
#include "standin/runs/run_record.h"

#include <filesystem>
#include <utility>

namespace standin::render {

RunRecord RunRecordOf(RunFile file, std::string name) {
  RunRecord run;
  run.name = std::move(name);
  // The main scenario is the state after the run only when the file also has a before state;
  // otherwise it becomes `before`, and is_result() stays false.
  if (file.before) {
    run.before = std::move(*file.before);
    run.after = std::move(file.scenario);
  } else {
    run.before = std::move(file.scenario);
  }
  run.messages = std::move(file.messages);
  run.exit_code = file.exit_code;
  run.trace_size = file.trace_size;
  run.lookups = file.lookups;
  run.declared_types = file.declared_types;
  return run;
}

RunRecord RunRecordFromJson(const nlohmann::json& document, std::string name,
                            MemberCheck has_member) {
  return RunRecordOf(ParseRunFile(document, has_member), std::move(name));
}

RunRecord LoadRunRecord(const std::string& path, MemberCheck has_member) {
  return RunRecordOf(LoadRunFile(path, has_member),
                     std::filesystem::path(path).filename().string());
}

}  // namespace standin::render
