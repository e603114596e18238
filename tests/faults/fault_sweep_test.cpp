// Every host call of a run made to fail, one run per call, in this process:
// each run ends with the report of the failure and exit code 1, and leaves
// the host as far as the calls before the failing one took it.
#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "host/convert.h"
#include "host/decimal.h"
#include "standin/files/scenario_json.h"
#include "standin/model/scenario.h"
#include "tests/faults/sweep.h"
#include "tests/render/in_process_run.h"
#include "tests/support/case_name.h"

namespace faults_test {
namespace {

using nlohmann::json;
using standin::Fault;

struct SweptLevel {
  const char* name;
  std::string path;
  // Changes the level loaded from `path` before it is swept.
  std::function<void(standin::Scenario&)> change;
};

// A DECIMAL of the value `text` with `places` further zeros: "2.5", 2 -> 2.500.
host::Variant Dec(std::string text, int places) {
  if (text.find('.') == std::string::npos) text += '.';
  text.append(static_cast<std::size_t>(places), '0');
  host::DecimalParts parts;
  EXPECT_TRUE(host::DecimalFromText(text, parts)) << text;
  return host::Variant::Decimal(parts);
}

host::Variant Dec(std::int64_t value) { return Dec(std::to_string(value), 2); }

// A host whose natural number is the DECIMAL: the version, the mode, every
// count and every index that the plug-in reads (but the new objects'
// indices, which an answer cannot give without adding nothing) and the
// vertex lights answer as decimals of the same value, so that the copies
// come out as from the plain host.
void AnswerInDecimals(standin::Scenario& s) {
  using V = std::vector<host::Variant>;
  s.state.version = Dec("0.85", 26);
  s.state.map_mode = Dec(host::ToInt(s.state.map_mode));
  for (std::int32_t kind = 0; kind < standin::kSelectionKinds; ++kind) {
    const std::vector<std::int32_t>& selected = s.state.multi_selected[kind];
    s.answers.push_back({"App", "NMultiSelected", Dec(std::ssize(selected)), V{kind}});
    const char* getter = kind == 0   ? "GetSelectedSC"
                         : kind == 3 ? "GetSelectedTH"
                                     : "GetSelectedLT";
    if (kind != 0 && kind != 3 && kind != 5) continue;
    for (std::int32_t i = 0; i < std::ssize(selected); ++i) {
      s.answers.push_back({"App", getter, Dec(selected[i]), V{i}});
    }
  }
  for (std::size_t i = 0; i < s.level.sectors.size(); ++i) {
    standin::Sector& sector = s.level.sectors[i];
    const std::string label = "Sector[" + std::to_string(i) + "]";
    s.answers.push_back({label, "NVertices", Dec(std::ssize(sector.vertices)), {}});
    s.answers.push_back({label, "NSurfaces", Dec(std::ssize(sector.surfaces)), {}});
    for (std::size_t f = 0; f < sector.surfaces.size(); ++f) {
      std::vector<standin::SurfaceVertex>& refs = sector.surfaces[f].vertices;
      const std::string surface = "Surface[" + std::to_string(i) + "," + std::to_string(f) + "]";
      s.answers.push_back({surface, "NVertices", Dec(std::ssize(refs)), {}});
      for (std::int32_t p = 0; p < std::ssize(refs); ++p) {
        s.answers.push_back({surface, "GetVertex", Dec(refs[p].vertex), V{p}});
        host::Variant& light = refs[p].light;
        if (light.type() == host::VarType::I4) light = Dec(light.signed_value());
        if (light.type() == host::VarType::R8) {
          char digits[64];
          const auto end =
              std::to_chars(digits, digits + sizeof digits, light.real(), std::chars_format::fixed)
                  .ptr;
          light = Dec(std::string(digits, end), 20);
        }
      }
    }
  }
  for (std::size_t i = 0; i < s.level.things.size(); ++i) {
    s.answers.push_back({"Thing[" + std::to_string(i) + "]",
                         "NValues",
                         Dec(std::ssize(s.level.things[i].values)),
                         {}});
  }
}

using test_support::PrintTo;

class FaultSweepTest : public testing::TestWithParam<SweptLevel> {
 protected:
  void SetUp() override {
    scenario_ = standin::LoadScenario(GetParam().path);
    if (GetParam().change) GetParam().change(scenario_);
    clean_ = render_test::RunInProcess(scenario_);
    ASSERT_EQ(clean_.at("exit_code"), 0);
    ASSERT_EQ(clean_.at("messages").back().at("text"), "TWINFOLD HAS FINISHED.");
  }

  // Runs every injection (every kStride-th of them), collecting what is
  // wrong with each run.
  void Sweep(const std::vector<Injection>& injections, const char* what) {
    std::vector<std::string> problems;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < injections.size(); i += kStride, ++runs) {
      const json run = render_test::RunInProcess(WithFault(scenario_, injections[i]));
      for (std::string& p : CheckFaultedRun(clean_, run, injections[i], "")) problems.push_back(p);
    }
    std::cout << GetParam().name << ": " << runs << " runs, " << what << "\n";
    EXPECT_TRUE(problems.empty()) << Summary(problems, runs);
  }

  // Every injection; under the sanitizers, where a run costs twenty times
  // as much, every 23rd (odd, so that both kinds of failed call come up).
  static constexpr std::size_t kStride = TWINFOLD_SWEEP_STRIDE;

  standin::Scenario scenario_;
  json clean_;
};

TEST_P(FaultSweepTest, AFailedCallAtEveryPositionEndsTheRunWithItsReport) {
  std::vector<Injection> injections;
  const json& trace = clean_.at("trace");
  for (std::size_t p = 0; p < trace.size(); ++p) {
    injections.push_back(FailedCall(trace, p, Fault::Kind::Exception));
    injections.push_back(FailedCall(trace, p, Fault::Kind::Status));
  }
  Sweep(injections, (std::to_string(trace.size()) +
                     " positions, each with a host exception and a failed status")
                        .c_str());
}

TEST_P(FaultSweepTest, AMissingMemberAtEveryFirstLookupEndsTheRunWithItsReport) {
  const std::vector<Injection> injections = MissingMembers(clean_.at("trace"));
  Sweep(injections, "one per (object, member) pair");
}

// The DECIMAL host's run makes the very copies that the plain host's does.
TEST(DecimalHostTest, MakesTheCopiesOfThePlainHost) {
  const standin::Scenario plain = standin::LoadScenario(SourcePath("mixed_level.json"));
  standin::Scenario decimal = plain;
  AnswerInDecimals(decimal);
  const json plain_run = render_test::RunInProcess(plain);
  const json decimal_run = render_test::RunInProcess(decimal);
  ASSERT_EQ(decimal_run.at("exit_code"), 0) << decimal_run.at("messages").dump();
  // Every number that the plug-in reads from a source comes as a decimal.
  std::string plain_numbers;
  for (const json& entry : decimal_run.at("trace")) {
    const std::string member = entry.at("member");
    const bool surface = entry.at("object").get<std::string>().starts_with("Surface");
    if ((member == "Version" || member.starts_with("N") || (surface && member == "GetVertex") ||
         member == "GetVertexLight" || member.starts_with("GetSelected")) &&
        entry.at("result").value("vt", "") != "DECIMAL") {
      plain_numbers += "\n  " + entry.dump();
    }
  }
  EXPECT_EQ(plain_numbers, "");
  EXPECT_EQ(decimal_run.at("messages"), plain_run.at("messages"));
  EXPECT_EQ(decimal_run.at("host").at("undo"), plain_run.at("host").at("undo"));
  for (const char* kind : {"sectors", "things", "lights"}) {
    SCOPED_TRACE(kind);
    const json& before = decimal_run.at("before").at("level").at(kind);
    const json& copies = decimal_run.at("level").at(kind);
    const json& plain_copies = plain_run.at("level").at(kind);
    ASSERT_EQ(copies.size(), plain_copies.size());
    for (std::size_t i = before.size(); i < copies.size(); ++i) {
      EXPECT_EQ(copies[i], plain_copies[i]) << kind << "[" << i << "]";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, FaultSweepTest,
    testing::Values(SweptLevel{"MixedLevel", SourcePath("mixed_level.json"), nullptr},
                    SweptLevel{"DecimalHost", SourcePath("mixed_level.json"), AnswerInDecimals},
                    SweptLevel{"SampleLevel", render_test::ExamplePath("sample_level.json"),
                               nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace faults_test
