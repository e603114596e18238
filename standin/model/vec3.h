// A point or a direction of the stand-in host's level, and the little
// arithmetic that the stand-in and its tests do with them.
#pragma once

#include <cmath>
#include <vector>

namespace standin {

struct Vec3 {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(const Vec3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// The mean of the points; the origin for none.
inline Vec3 Centre(const std::vector<Vec3>& points) {
  Vec3 sum;
  for (const Vec3& p : points) sum = sum + p;
  const double n = static_cast<double>(points.size());
  return points.empty() ? sum : Vec3{sum.x / n, sum.y / n, sum.z / n};
}

}  // namespace standin
