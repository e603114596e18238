// A point or a direction of the stand-in host's level.
#pragma once

namespace standin {

struct Vec3 {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

}  // namespace standin
