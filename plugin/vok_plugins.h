// The plug-in's logic: the connection to the host and its checks, the
// mirror plane, the walk over the selection, and the mirror operations for
// sectors, things and lights. Plain routines over process-wide state.
#pragma once

#include <cstdint>
#include <string>

namespace host {
class AutoObject;
}

// The host's edit-mode codes; they also name the kinds of the multi-selection.
namespace MapModeCode {
inline constexpr std::int32_t Sector = 0;
inline constexpr std::int32_t Surface = 1;
inline constexpr std::int32_t Vertex = 2;
inline constexpr std::int32_t Thing = 3;
inline constexpr std::int32_t Edge = 4;
inline constexpr std::int32_t Light = 5;
inline constexpr std::int32_t Frame = 6;
}  // namespace MapModeCode

struct Point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// The plane across which everything is mirrored: the position of the first
// vertex of the host's current surface and that surface's normal, exactly as
// the host gives it (neither normalised nor oriented).
struct Plane {
  Point3 PlanePoint;
  Point3 PlaneNormal;
};

// The host's application object, from the connection until shut-down.
extern host::AutoObject HostApp;
// Captured once per run, before the first mirror operation.
extern Plane MirrorPlane;

// Connects to the host, checks its version and mode, mirrors the selection
// and says so. Returns after every orderly end; other errors pass out.
void RunPlugin();

// Captures the plane, opens the undo group "Twinfold", mirrors sectors,
// things and lights, and clears the multi-selection of all seven kinds.
void MirrorSelection();

// Replaces the point by its mirror image across MirrorPlane. Raises
// EOverflow or EInvalidOp, for the first step that faults, when the
// arithmetic fails; the point is then left as it was.
void ReflectPoint(double& x, double& y, double& z);

// Each makes one mirrored copy of the host's object with the given index.
void MirrorSector(std::int32_t index);
void MirrorThing(std::int32_t index);
void MirrorLight(std::int32_t index);

// Takes the text of a "frame" value apart: the three numbers between "(",
// "/", "/" and ":", and the tail from the ":" on. Returns false, and writes
// nothing, when one of the four delimiters is missing; raises EConvertError
// for a field that is no number.
bool ParseFrameValue(const std::string& text, double& x, double& y, double& z,
                     std::string& FrameTail);
