// The picture of a run (or of a scenario before one) as an SVG document:
// the level from above and from the side, the objects that are mirrored,
// their copies and the others each in their own colour, the mirror plane's
// trace, things with their frame paths, lights in their own colour, a
// legend and the messages of the run.
#pragma once

#include <string>

#include "standin/pictures/picture_layout.h"
#include "standin/runs/run_record.h"

namespace standin::render {

// The fills of the three roles an object plays in a picture; a surface
// seen straight on is filled with exactly this colour.
inline constexpr const char* kSourceFill = "#a9c8f5";
inline constexpr const char* kCopyFill = "#f9c784";
inline constexpr const char* kOtherFill = "#e2e2e2";
inline constexpr const char* kPlaneColour = "#d0103a";

std::string LevelPicture(const RunRecord& run);

// The layout that LevelPicture draws to.
PictureLayout LayOutPicture(const RunRecord& run);

}  // namespace standin::render
