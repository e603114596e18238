// The scenario loader, from the file's bytes on, as `vokstandin check`
// reads a file. A file either is refused with an Error of kind BadInput (with a
// message) or gives a scenario that, written out and read again, is the
// same scenario.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "standin/files/json_text.h"
#include "standin/files/scenario_json.h"
#include "standin/model/scenario.h"
#include "standin/objects/object_model.h"

namespace {

using fuzz::Require;

// One file per process, written anew for every input.
const std::string& InputFile() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/twinfold-scenario-fuzz-" +
           std::to_string(::getpid()) + ".json";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  standin::Scenario scenario;
  try {
    scenario = standin::LoadScenario(InputFile(), standin::HasMember);
  } catch (const standin::Error& e) {
    Require(std::string(e.what()).size() > 0, "a refusal without a message");
    return 0;
  }
  const std::string written = standin::JsonText(standin::ScenarioToJson(scenario));
  std::ofstream(InputFile(), std::ios::binary | std::ios::trunc) << written;
  standin::Scenario again;
  try {
    again = standin::LoadScenario(InputFile(), standin::HasMember);
  } catch (const standin::Error& e) {
    Require(false, std::string("a loaded scenario, written out, is refused: ") + e.what());
  }
  Require(standin::JsonText(standin::ScenarioToJson(again)) == written,
          "a loaded scenario changes when written out and read again");
  return 0;
}
