// vokstandin render FILE --svg PICTURE
//
// Draws the level of a result file (after the run, sources and copies in
// their own colours) or of a scenario file (before a run, the objects to be
// mirrored marked) from above and from the side, with the mirror plane's
// trace, as an SVG picture. Exit 0; 2 for a bad file; 3 when the picture
// cannot be written.
#include "standin/cli/render_command.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "standin/cli/command.h"
#include "standin/cli/result_file.h"
#include "standin/cli/scenario_file.h"
#include "standin/objects/object_model.h"
#include "standin/pictures/level_picture.h"

namespace vokstandin {

using standin::render::RunRecord;

RunRecord LoadRunFile(const std::string& path) {
  try {
    return standin::render::LoadRunRecord(path, standin::HasMember);
  } catch (const standin::Error& e) {
    throw Error(Error::Kind::BadInput, ScenarioErrorText(path, e));
  }
}

void WriteRunPicture(const RunRecord& run, const std::string& svg_path) {
  WriteFileWhole(svg_path, standin::render::LevelPicture(run));
  std::cerr << "vokstandin: picture written to " << svg_path << '\n';
}

Command AddRenderCommand(CLI::App& app) {
  struct Options {
    std::string file;
    std::string svg;
  };
  auto options = std::make_shared<Options>();
  CLI::App* render = app.add_subcommand(
      "render", "Draw the level of a result or scenario file from above and from the side");
  render->add_option("FILE", options->file, "Result or scenario file (JSON)")->required();
  render->add_option("--svg", options->svg, "The picture to write (SVG)")->required();
  return {render, [options] {
            WriteRunPicture(LoadRunFile(options->file), options->svg);
            return 0;
          }};
}

}  // namespace vokstandin
