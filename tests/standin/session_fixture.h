// A stand-in host session for tests: made from scenario text, driven
// through AutoObject exactly as the plug-in drives it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/auto_object.h"
#include "host/dispatch.h"
#include "platform/error.h"
#include "standin/files/result_json.h"
#include "standin/files/scenario_json.h"
#include "standin/objects/object_model.h"
#include "standin/session.h"

namespace standin::testing {

// Read as vokstandin reads a scenario: its answers and faults may name only
// the members that the host's objects have.
inline Scenario ScenarioFrom(std::string_view text) {
  return ParseScenario(nlohmann::json::parse(text), HasMember);
}

// Two sectors side by side: sector 0 a square floor (vertices 0..3) and a
// wall, sector 1 a triangle; one thing with values, one light. The
// current surface is the wall of sector 0.
inline constexpr std::string_view kRoom = R"json({
  "host": {
    "version": 1.5, "map_mode": 0,
    "current": {"sector": 0, "surface": 1, "thing": 0, "light": 0},
    "multi_selected": {"sectors": [1, 0], "things": [0], "vertices": [4, 5, 6]}
  },
  "level": {
    "sectors": [
      {"flags": 7, "tint": [0.5, 0.25, 1.0],
       "vertices": [[0, 0, 0], [2, 0, 0], [2, 2, 0], [0, 2, 0], [0, 0, 3], [2, 0, 3]],
       "surfaces": [
         {"flags": [1, 2, 3], "geo_light_tex": [4, 5, 6], "material": "floor.mat",
          "vertices": [{"vertex": 0, "uv": [0.5, 1.5], "light": 2, "rgb": [0.1, 0.2, 0.3]},
                       {"vertex": 1}, {"vertex": 2}, {"vertex": 3}]},
         {"vertices": [{"vertex": 0}, {"vertex": 1}, {"vertex": 5}, {"vertex": 4}]}
       ]},
      {"vertices": [[5, 0, 0], [6, 0, 0], [5, 1, 0]],
       "surfaces": [{"vertices": [{"vertex": 0}, {"vertex": 1}, {"vertex": 2}]}]}
    ],
    "things": [{"template": "walkplayer", "position": [1, 2, 3], "orient": [0, 90, 0],
                "values": [["frame", "(1/2/3:0/90/0)"], ["other", "7"]]
}],
    "lights": [{"position": [4, 1, 0], "intensity": [1.5, 2.5], "rgb": [1, 0.5, 0.25],
                "range": 3.5}]
}
})json";

// The text of the result file of the session's run so far.
inline std::string ResultText(const Session& session,
                              const std::vector<platform::ShownMessage>& messages = {},
                              std::optional<int> exit_code = 0, std::string_view reason = {}) {
  std::ostringstream text;
  WriteResultJson(text, session.before(), session.now(), session.trace(), session.lookups(),
                  messages, exit_code, reason);
  return text.str();
}

class SessionTest : public ::testing::Test {
 protected:
  explicit SessionTest(std::string_view scenario = kRoom) : session_(ScenarioFrom(scenario)) {}

  host::AutoObject App() { return host::AutoObject(session_.App()); }
  host::AutoObject GetLevel() { return App().read("Level"); }
  host::AutoObject GetSector(std::int32_t i) {
    return GetLevel().call("GetSector", host::ByRef(i));
  }
  host::AutoObject GetSurface(std::int32_t s, std::int32_t f) {
    return GetLevel().call("GetSurface", host::ByRef(s), host::ByRef(f));
  }
  host::AutoObject GetThing(std::int32_t i) { return GetLevel().call("GetThing", host::ByRef(i)); }
  host::AutoObject GetLight(std::int32_t i) { return GetLevel().call("GetLight", host::ByRef(i)); }

  Session session_;
};

// Runs `call` and returns the message of the platform error it raises,
// prefixed with the error's kind; "" when it raises nothing.
template <class F>
std::string FailureOf(F call) {
  try {
    call();
  } catch (const platform::Error& e) {
    return e.kind() + ": " + e.message();
  }
  return "";
}

// The status of the EOleSysError that `call` raises; 0 when it raises none.
template <class F>
std::int32_t StatusOf(F call) {
  try {
    call();
  } catch (const platform::EOleSysError& e) {
    return e.status();
  }
  return 0;
}

}  // namespace standin::testing
