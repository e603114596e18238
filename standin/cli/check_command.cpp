// vokstandin check SCENARIO: "SCENARIO: ok" and exit 0, or the error with
// its JSON path and exit 2.
#include <iostream>
#include <memory>
#include <string>

#include "standin/cli/command.h"
#include "standin/cli/scenario_file.h"

namespace vokstandin {

Command AddCheckCommand(CLI::App& app) {
  auto scenario = std::make_shared<std::string>();
  CLI::App* check = app.add_subcommand("check", "Validate a scenario file");
  check->add_option("SCENARIO", *scenario, "Scenario file (JSON)")->required();
  return {check, [scenario] {
            LoadScenarioFile(*scenario);
            std::cout << *scenario << ": ok\n";
            return 0;
          }};
}

}  // namespace vokstandin
