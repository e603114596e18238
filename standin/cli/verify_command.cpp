// vokstandin verify RESULT
//
// Checks a run's result as a level designer would: every copy is the
// mirror image of its source (vertices, positions, frame positions) and
// faces outward as its source does, the sources and every other object are
// unchanged, the run ended in order, its undo group records the copies and
// the multi-selection is cleared. Prints a short table; exit 0 when every
// check passes, 1 when one fails, 2 for a bad file or one that is no result.
#include <iostream>
#include <memory>

#include "standin/cli/command.h"
#include "standin/cli/render_command.h"
#include "standin/files/shown_text.h"
#include "standin/verify/verify.h"

namespace vokstandin {

Command AddVerifyCommand(CLI::App& app) {
  auto result = std::make_shared<std::string>();
  CLI::App* verify = app.add_subcommand(
      "verify", "Check that a run's copies are mirror images of their sources (exit 1 if not)");
  verify->add_option("RESULT", *result, "Result file of a run (JSON)")->required();
  return {verify, [result] {
            const standin::render::RunRecord run = LoadRunFile(*result);
            if (!run.is_result()) {
              throw Error(Error::Kind::BadInput,
                          *result + ": a scenario, not the result of a run; verify checks results");
            }
            const standin::render::VerifyReport report = standin::render::VerifyRun(run);
            // The file's texts reach the terminal escaped.
            std::cout << standin::ShownText(standin::render::FormatReport(report), true,
                                            std::string::npos);
            return report.passed() ? 0 : 1;
          }};
}

}  // namespace vokstandin
