// vokstandin summary RESULT
//
// Prints what happened in a run: the messages the plug-in showed, the
// objects added per kind, the undo groups and their records, the
// multi-selection, the mode and the current objects. Exit 0; 2 for a bad
// file or one that is no result.
#include <iostream>
#include <memory>

#include "standin/cli/command.h"
#include "standin/cli/render_command.h"
#include "standin/files/shown_text.h"
#include "standin/runs/summary.h"

namespace vokstandin {

Command AddSummaryCommand(CLI::App& app) {
  auto result = std::make_shared<std::string>();
  CLI::App* summary =
      app.add_subcommand("summary", "Print what the host holds after a run, in a few lines");
  summary->add_option("RESULT", *result, "Result file of a run (JSON)")->required();
  return {summary, [result] {
            standin::render::RunRecord run = LoadRunFile(*result);
            if (!run.is_result()) {
              throw Error(Error::Kind::BadInput,
                          *result + ": a scenario, not the result of a run; summary reads results");
            }
            run.name = *result;  // as the user named it
            // The file's texts reach the terminal escaped.
            std::cout << standin::ShownText(standin::render::RunSummary(run), true,
                                            std::string::npos);
            return 0;
          }};
}

}  // namespace vokstandin
