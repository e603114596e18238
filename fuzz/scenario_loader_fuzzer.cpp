// The scenario loader, from the file's bytes on, as `vokstandin check`
// reads a file. A file either is refused with an Error of kind BadInput (with a
// message) or gives a scenario that, written out and read again, is the
// same scenario. Its state, written into a result file (before and
// after), is laid out as JsonText lays out the same document.
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "standin/files/json_text.h"
#include "standin/files/result_json.h"
#include "standin/files/scenario_json.h"
#include "standin/model/scenario.h"
#include "standin/model/trace.h"
#include "standin/objects/object_model.h"

using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& input = fuzz::InputFile(data, size, "scenario-fuzz", ".json");
  standin::Scenario scenario;
  try {
    scenario = standin::LoadScenario(input, standin::HasMember);
  } catch (const standin::Error& e) {
    Require(std::string(e.what()).size() > 0, "a refusal without a message");
    return 0;
  }
  const std::string written = standin::JsonText(standin::ScenarioToJson(scenario));
  std::ofstream(input, std::ios::binary | std::ios::trunc) << written;
  standin::Scenario again;
  try {
    again = standin::LoadScenario(input, standin::HasMember);
  } catch (const standin::Error& e) {
    Require(false, std::string("a loaded scenario, written out, is refused: ") + e.what());
  }
  Require(standin::JsonText(standin::ScenarioToJson(again)) == written,
          "a loaded scenario changes when written out and read again");
  std::ostringstream result;
  standin::WriteResultJson(result, scenario, scenario, standin::Trace(), 0, {}, 0);
  Require(result.str() == standin::JsonText(nlohmann::ordered_json::parse(result.str())),
          "a result file is not laid out as JsonText lays it out");
  return 0;
}
