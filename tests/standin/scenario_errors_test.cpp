// Bad scenario files: each is refused with the JSON path of its fault and
// a message that says what is wrong.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "standin/files/json_document.h"
#include "standin/model/kinds.h"
#include "standin/objects/object_model.h"
#include "tests/standin/session_fixture.h"

namespace standin::testing {
namespace {

using namespace std::string_literals;

// One refusal to check: a test feeds `text` to the reader and holds the error it throws to the
// other two fields. The path must match in full, while the message needs only to contain the given
// part, so a row can pin down the telling words without the whole sentence.
struct BadFile {
  std::string text;
  // Written as a JSON pointer: keys and array positions from zero, each after a slash, with "/"
  // inside a key as "~1" and "~" as "~0", so the key a/b~c becomes /a~1b~0c. An empty path is the
  // document as a whole.
  std::string path;
  std::string message;  // a part of the message
};

// A version that is an array of VARIANT whose one element is such an array
// again, `levels` deep: {"vt": "ARRAY", "of": "VARIANT", "value": [{...}]}.
std::string NestedArrays(int levels) {
  // One level gives {"host": {"version": {"vt": "ARRAY", "of": "VARIANT", "value": [1]}}}, and
  // zero levels leave the plain value 1 as the version.
  std::string text = R"({"host": {"version": )";
  for (int i = 0; i < levels; ++i) text += R"({"vt": "ARRAY", "of": "VARIANT", "value": [)";
  text += "1";
  // Closes as many levels as the loop above opened, so the text is well-formed JSON at any depth
  // and can be refused only for its nesting or its types.
  for (int i = 0; i < levels; ++i) text += "]}";
  // The last two braces close "host" and the document.
  return text + "}}";
}

// Gives an empty text for zero times. The expected paths of deep nests are built with it, since
// they run to dozens of equal steps.
std::string Repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The place of the container that is one too deep in NestedArrays: after
// the document, "host" and "version", each level is an array and an object.
std::string TooDeepInNestedArrays() {
  // With the limit of 128 that the expected message names, this is (128 - 2) / 2 = 63 steps. The
  // document is container 1, "host" 2 and the version object 3. Each "/value/0" goes two deeper,
  // through the array to the object in it, so 63 steps end at container 3 + 126 = 129, the first
  // past the limit.
  return "/host/version" + Repeated("/value/0", (kMaxJsonDepth - 2) / 2);
}

// Each row must be well-formed JSON with a fault in its shape or values, because it is read both
// as a parsed text and from a file and must fail at the same path both ways; faults of the text
// itself belong in kBadTexts. Many numbers sit just past a limit: 256 for a byte, 65536 for a
// UTF-16 unit, 4294967296 for 32 bits, 79228162514264337593543950336 (2 to the 96th) for a
// DECIMAL. Vertex 2 is refused where a sector has two vertices, since their indices are 0 and 1.
const BadFile kBadFiles[] = {
    // Shapes and types.
    {R"([])", "", "expected an object, found an array"},
    {R"({"host": 3})", "/host", "expected an object"},
    {R"({"host": {"version": null}})", "/host/version", "{\"vt\": \"NULL\"}"},
    {R"({"host": {"version": [0.85]}})", "/host/version", "expected a value"},
    {R"({"host": {"current": {"sector": 1.5}}})", "/host/current/sector",
     "expected an integer, found a fractional number"},
    {R"({"host": {"current": {"thing": 4294967296}}})", "/host/current/thing", "beyond 32 bits"},
    {R"({"host": {"multi_selected": {"edges": [1, "2"]}}})", "/host/multi_selected/edges/1",
     "expected an integer, found text"},
    {R"({"host": {"keys_sent": [[1, 2, 3]]}})", "/host/keys_sent/0",
     "expected an array of 2 entries, found 3"},
    {R"({"level": {"sectors": {}}})", "/level/sectors", "expected an array, found an object"},
    {R"({"level": {"sectors": [{"tint": [1, 2]}]}})", "/level/sectors/0/tint",
     "expected an array of 3 entries"},
    {R"({"level": {"sectors": [{"vertices": [[0, 0, "z"]]}]}})", "/level/sectors/0/vertices/0/2",
     "expected a number, found text"},
    {R"({"level": {"things": [{"values": [["frame"]]}]}})", "/level/things/0/values/0",
     "expected an array of 2 entries, found 1"},
    {R"({"level": {"things": [{"values": [["frame", 3]]}]}})", "/level/things/0/values/0/1",
     "expected text"},
    {R"({"level": {"things": [{"values": [["frame", {"vt": "I4", "value": 3}]]}]}})",
     "/level/things/0/values/0/1", "expected text: a string or a typed BSTR"},
    {R"({"level": {"things": [{"values": [[{"vt": "BSTR", "null": false}, ""]]}]}})",
     "/level/things/0/values/0/0/null", "'null' is true or left out"},
    {R"({"host": {"version": {"vt": "BSTR", "null": true, "value": ""}}})", "/host/version/null",
     "a null BSTR has no text"},
    {R"({"host": {"version": {"vt": "BSTR", "value": "a", "odd_byte": 256}}})",
     "/host/version/odd_byte", "a byte is 0 to 255"},
    {R"({"host": {"version": {"vt": "BSTR", "odd_byte": 1}}})", "/host/version",
     "missing field 'value'"},
    {R"({"host": {"version": {"vt": "I4", "value": 1, "odd_byte": 1}}})", "/host/version/odd_byte",
     "only a BSTR takes 'odd_byte'"},
    {R"({"level": {"lights": [{"intensity": [1, 2, 3]}]}})", "/level/lights/0/intensity",
     "expected an array of 2 entries"},
    // Unknown fields, at every depth.
    {R"({"host": {"version": {"vt": "DECIMAL", "value": "1.2.3"}}})", "/host/version/value",
     "decimal text"},
    {R"({"host": {"version": {"vt": "DECIMAL", "value": "79228162514264337593543950336"}}})",
     "/host/version/value", "beyond 96 bits"},
    {R"({"host": {"version": {"vt": "ARRAY", "value": [1]}}})", "/host/version", "'of'"},
    {R"({"host": {"version": {"vt": "ARRAY", "of": "I2", "value": [1, "x"]}}})",
     "/host/version/value/1", "expected an integer"},
    {R"({"host": {"version": {"vt": "ARRAY", "of": "VARIANT", "value": [{"vt": "ARRAY", "of": "I4", "value": []}]}}})",
     "/host/version/value/0", "array inside an array"},
    {R"({"host": {"version": {"vt": "BSTR", "utf16": [65536]}}})", "/host/version/utf16/0",
     "0 to 65535"},
    {R"({"host": {"version": {"vt": "RECORD", "value": 1}}})", "/host/version/vt", "type library"},
    {R"({"hots": {}})", "/hots", "unknown field 'hots'"},
    {R"({"host": {"verison": 1}})", "/host/verison", "unknown field 'verison'"},
    {R"({"host": {"current": {"sectors": 0}}})", "/host/current/sectors", "unknown field"},
    {R"({"host": {"multi_selected": {"sector": [0]}}})", "/host/multi_selected/sector",
     "unknown field 'sector'"},
    {R"({"level": {"sectors": [{"flag": 1}]}})", "/level/sectors/0/flag", "unknown field 'flag'"},
    {R"({"level": {"sectors": [{"vertices": [[0,0,0]], "surfaces": [{"vertices": [{"vertex": 0,
        "UV": [0, 0]}]}]}]}})",
     "/level/sectors/0/surfaces/0/vertices/0/UV", "unknown field 'UV'"},
    {R"({"level": {"lights": [{"colour": [1, 1, 1]}]}})", "/level/lights/0/colour",
     "unknown field"},
    {R"({"level": {"things": [{"template": {"vt": "BSTR", "value": "x", "extra": 1}}]}})",
     "/level/things/0/template/extra", "unknown field 'extra'"},
    {R"({"a/b~c": 1})", "/a~1b~0c", "unknown field 'a/b~c'"},
    // References that name nothing.
    {R"({"level": {"sectors": [{"vertices": [[0,0,0], [1,0,0]], "surfaces": [{}, {"vertices": [
        {"vertex": 0}, {"vertex": 1}, {"vertex": 2}]}]}]}})",
     "/level/sectors/0/surfaces/1/vertices/2/vertex", "not one of the sector's 2 vertices"},
    {R"({"level": {"sectors": [{"surfaces": [{"vertices": [{"vertex": -1}]}]}]}})",
     "/level/sectors/0/surfaces/0/vertices/0/vertex", "not one of the sector's 0 vertices"},
    {R"({"level": {"sectors": [{"surfaces": [{"vertices": [{"uv": [0, 0]}]}]}]}})",
     "/level/sectors/0/surfaces/0/vertices/0", "missing field 'vertex'"},
    {R"({"host": {"multi_selected": {"sectors": [0]}}})", "/host/multi_selected/sectors/0",
     "index 0 is not in the level, which has 0"},
    {R"({"level": {"things": [{}]}, "host": {"multi_selected": {"things": [0, 1]}}})",
     "/host/multi_selected/things/1", "not in the level"},
    {R"({"host": {"undo": [{"name": "x", "records": [{"kind": "light", "index": 0}]}]}})",
     "/host/undo/0/records/0/index", "light 0 is not in the level"},
    {R"({"host": {"undo": [{"records": [{"kind": "surface", "index": 0}]}]}})",
     "/host/undo/0/records/0/kind", "expected \"sector\", \"thing\" or \"light\""},
    // Typed values.
    {R"({"host": {"version": {"vt": "CURRENCY", "value": 1}}})", "/host/version/vt",
     "unknown type 'CURRENCY'"},
    {R"({"host": {"version": {"value": 1}}})", "/host/version", "missing field 'vt'"},
    {R"({"host": {"version": {"vt": "R4"}}})", "/host/version", "missing field 'value'"},
    {R"({"host": {"version": {"vt": "NULL", "value": 0}}})", "/host/version/value",
     "NULL takes no value"},
    {R"({"host": {"version": {"vt": "CY", "value": "0.85001"}}})", "/host/version/value",
     "at most four decimals"},
    {R"({"host": {"version": {"vt": "CY", "value": 0.00001}}})", "/host/version/value",
     "more than four decimals"},
    {R"({"host": {"version": {"vt": "CY", "value": "1e3"}}})", "/host/version/value",
     "at most four decimals"},
    {R"({"host": {"version": {"vt": "CY", "value": 1e20}}})", "/host/version/value",
     "beyond 64 bits"},
    {R"({"host": {"map_mode": {"vt": "I2", "value": 40000}}})", "/host/map_mode/value",
     "beyond the range of the type"},
    {R"({"host": {"map_mode": {"vt": "UI4", "value": -1}}})", "/host/map_mode/value",
     "an integer of 0 or more"},
    {R"({"host": {"map_mode": {"vt": "R4", "value": 1e39}}})", "/host/map_mode/value",
     "beyond the range of R4"},
    {R"({"host": {"map_mode": {"vt": "BOOL", "value": 1}}})", "/host/map_mode/value",
     "expected true or false"},
    {R"({"host": {"map_mode": {"vt": "DISPATCH", "value": 1}}})", "/host/map_mode/vt",
     "an object reference cannot stand in a file"},
    {R"({"host": {"map_mode": {"vt": "ERROR", "value": "E_FAIL"}}})", "/host/map_mode/value",
     "expected a status code"},
    {R"({"host": {"map_mode": 18446744073709551615}})", "/host/map_mode", "beyond 64 bits"},
    // Answers and faults.
    {R"({"answers": [{"object": "Application", "member": "Version", "value": 1}]})",
     "/answers/0/object", "expected an object kind"},
    {R"({"answers": [{"object": "Sector[x]", "member": "Flags", "value": 1}]})",
     "/answers/0/object", "expected an object kind"},
    {R"({"answers": [{"object": "Surface[1]", "member": "Material", "value": 1}]})",
     "/answers/0/object", "expected an object kind"},
    {R"({"answers": [{"object": "App", "member": "version", "value": 1}]})", "/answers/0/member",
     "App has no member 'version'"},
    {R"({"answers": [{"object": "Thing[2]", "member": "GetVertex", "value": 1}]})",
     "/answers/0/member", "Thing has no member 'GetVertex'"},
    {R"({"answers": [{"object": "App", "member": "Version"}]})", "/answers/0",
     "missing field 'value'"},
    {R"({"answers": [{"object": "App", "member": "NMultiSelected", "args": 3, "value": 1}]})",
     "/answers/0/args", "expected an array"},
    {R"({"faults": [{"member": "Version"}]})", "/faults/0", "missing field 'object'"},
    {R"({"faults": [{"object": "App", "member": "Version", "kind": "crash"}]})", "/faults/0/kind",
     "expected \"exception\", \"status\" or \"missing\""},
    {R"({"faults": [{"object": "App", "member": "Version", "call": -1}]})", "/faults/0/call",
     "expected 0 (every call)"},
    {R"({"faults": [{"object": "App", "member": "Version", "status": "0x80004005"}]})",
     "/faults/0/status", "only a fault of kind \"status\""},
    {R"({"faults": [{"object": "App", "member": "Version", "kind": "status", "status": 0}]})",
     "/faults/0/status", "a success code is no failure"},
    {R"({"faults": [{"object": "App", "member": "Version", "kind": "status",
        "status": "0x8000400G"}]})",
     "/faults/0/status", "expected a status code"},
    {R"({"faults": [{"object": "App", "member": "Version", "form": "get"}]})", "/faults/0/form",
     "expected \"read\", \"call\" or \"write\""},
    {R"({"faults": [{"object": "App", "member": "Version", "kind": "missing", "form": "read"}]})",
     "/faults/0/form", "missing in every form"},
    {R"({"comment": 5})", "/comment", "expected text"},
    // What only a result holds has its shape too.
    {R"({"before": {"host": {}, "level": {}, "faults": []}})", "/before/faults",
     "unknown field 'faults'"},
    {R"({"before": {"level": {"sectors": [{"flag": 1}]}}})", "/before/level/sectors/0/flag",
     "unknown field 'flag'"},
    {R"({"trace": {}})", "/trace", "expected an array"},
    {R"({"trace": [{"object": "App", "member": "Version", "form": "read", "passing": [],
        "in": [], "out": []}]})",
     "/trace/0", "missing field 'result'"},
    {R"({"trace": [{"object": "App", "member": "Version", "form": "get", "passing": [],
        "in": [], "out": [], "result": 1}]})",
     "/trace/0/form", "expected \"read\", \"call\" or \"write\""},
    {R"({"trace": [{"object": "App", "member": "GetCurSF", "form": "call",
        "passing": ["ref", "byref"], "in": [0, 0], "out": [0, 0], "result": 1}]})",
     "/trace/0/passing/1", "expected \"val\", \"ref\" or \"any\""},
    {R"({"trace": [{"object": "App", "member": "GetCurSF", "form": "call",
        "passing": ["ref", "ref"], "in": [0, 0], "out": [0], "result": 1}]})",
     "/trace/0/out", "expected an array of 2 entries, found 1"},
    {R"({"trace": [{"object": "Level", "member": "GetSector", "form": "call", "passing": ["ref"],
        "in": [{"vt": "I4"}], "out": [0], "result": {"vt": "DISPATCH", "value": "Sector[0]"}}]})",
     "/trace/0/in/0", "missing field 'value'"},
    {R"({"trace": [{"object": "App", "member": "Level", "form": "read", "passing": [],
        "in": [], "out": [], "result": {"vt": "DISPATCH", "value": 3}}]})",
     "/trace/0/result/value", "expected text"},
    {R"({"trace": [{"object": "App", "member": "Level", "form": "read", "passing": [],
        "in": [], "out": [], "result": 1, "error": ["EOleException"]}]})",
     "/trace/0/error", "expected text"},
    {R"({"trace": [{"object": "App", "member": "Level", "form": "read", "result_asked": 1,
        "passing": [], "in": [], "out": [], "result": 1}]})",
     "/trace/0/result_asked", "expected true or false"},
    {R"({"lookups": -1})", "/lookups", "a count of 0 or more"},
    {R"({"lookups": "9"})", "/lookups", "expected an integer"},
    {R"({"messages": [{"caption": "Twinfold", "type": 48}]})", "/messages/0",
     "missing field 'text'"},
    {R"({"messages": [{"caption": "Twinfold", "type": -1, "text": "X."}]})", "/messages/0/type",
     "a message box type of 32 bits"},
    {R"({"exit_code": "0"})", "/exit_code", "expected an integer"},
    {R"({"reason": 9})", "/reason", "expected text"},
};

// Faults that only the text of a file shows: numbers that no double holds,
// even where nothing reads them, keys given twice, and broken text inside
// the lists that are read one entry at a time.
const BadFile kBadTexts[] = {
    {R"({"level": {"sectors": [{"vertices": [[0, 0, 1e400]]}]}})", "/level/sectors/0/vertices/0/2",
     "the number 1e400 is beyond the range of a double"},
    {R"({"host": {"version": -1e400}})", "/host/version", "-1e400 is beyond the range"},
    {R"({"trace": [{"object": "App", "in": [1, 2e308]}]})", "/trace/0/in/1",
     "2e308 is beyond the range of a double"},
    {R"({"comment": "x", "reason": "y", "lookups": 1e999})", "/lookups", "beyond the range"},
    {R"({"host": {"map_mode": 1, "map_mode": 2}})", "/host/map_mode",
     "field 'map_mode' given twice"},
    {R"({"level": {}, "level": {}})", "/level", "field 'level' given twice"},
    {R"({"level": {"things": [{}, {"layer": 1, "template": "a", "layer": 2}]}})",
     "/level/things/1/layer", "field 'layer' given twice"},
    {R"({"trace": [{"a/b": 1, "a/b": 1}]})", "/trace/0/a~1b", "given twice"},
    {R"({"level": {"sectors": [{}, {"vertices": [[0, 0, 0] [1, 0, 0]]}]}})",
     "/level/sectors/1/vertices/1", "not valid JSON"},
    {R"({"level": {"lights": [{"range": 1})", "/level/lights/1", "not valid JSON"},
    {R"({"host": {}} {})", "", "not valid JSON"},
    // The JSON reader takes a NUL for the end of its text; the file goes on.
    {R"({"comment": "a"})"
     "\0garbage"s,
     "", "a NUL byte at byte 17"},
    {R"({"comment": "a"})"
     "\0"s,
     "", "a NUL byte at byte 17"},
    // Nested far too deep to follow: refused where it passes the limit,
    // before anything reads it.
    {NestedArrays(15000), TooDeepInNestedArrays(), "nested deeper than 128 arrays and objects"},
    {std::string(100000, '['), Repeated("/0", kMaxJsonDepth), "nested deeper than 128"},
};

// A file of this test's own that holds `text`: named by the test and the
// process, since the same test of other builds runs side by side with it;
// removed when the tests end.
std::string FileWith(const std::string& text) {
  // Being static, the record outlives the single calls and its destructor runs at normal program
  // exit, after the tests have finished with their files.
  static struct Written {
    // A set, because a test that calls this for each row of a table gets the same path each time,
    // and one entry is enough to remove it.
    std::set<std::string> paths;
    ~Written() {
      for (const std::string& path : paths) std::remove(path.c_str());
    }
  } written;
  // The name comes from the running test, and outside of one current_test_info() returns null, so
  // this may be called only from within a test body. All calls in one test share one file: the
  // text of an earlier call is gone after the next, so each must be read before another is
  // written.
  const std::string path = ::testing::TempDir() + "/" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                           std::to_string(::getpid()) + ".json";
  // Noted before the file is written, so that it is removed even if the writing stops halfway.
  written.paths.insert(path);
  // Binary mode keeps the bytes as they are, and a std::string is written by its length, so a NUL
  // in the middle goes into the file too. Truncating matters because rows reuse the file: the tail
  // of a longer earlier text would otherwise follow a shorter one. The stream is a temporary that
  // is flushed and closed at the end of this statement, before the caller gets the path.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

// Each bad file is refused at the same place whether it is read whole or
// from its file, one list entry at a time.
TEST(ScenarioErrors, NameTheJsonPathAndWhatIsWrong) {
  // Failures here are non-fatal, so one wrong row does not hide those after it; the row's text
  // goes with each check to tell which one failed.
  for (const BadFile& bad : kBadFiles) {
    try {
      ScenarioFrom(bad.text);
      // Reached only if the reading returned normally, which means that a bad file was taken for a
      // good one.
      ADD_FAILURE() << "accepted: " << bad.text;
    } catch (const Error& e) {
      // The kind is checked in this first reading only; the reading from a file below repeats the
      // checks of place and message.
      EXPECT_EQ(e.kind(), Error::Kind::BadInput) << bad.text;
      EXPECT_EQ(e.where(), bad.path) << bad.text;
      EXPECT_THAT(e.what(), ::testing::HasSubstr(bad.message)) << bad.text;
    }
    // The same row again through the reader that takes lists entry by entry. It must count entries
    // itself to name a place such as /level/sectors/0/flag, so this pass shows that its paths
    // agree with those of the whole reading. HasMember is handed over because the rows with
    // unknown member names, such as 'version' for App, are refused only by that check.
    try {
      LoadRunFile(FileWith(bad.text), HasMember);
      ADD_FAILURE() << "accepted from a file: " << bad.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.where(), bad.path) << "from a file: " << bad.text;
      EXPECT_THAT(e.what(), ::testing::HasSubstr(bad.message)) << "from a file: " << bad.text;
    }
  }
}

// An answer may name a member of its kind's objects, the members of the
// property rows (a Get/Set pair's setter too) and the others alike; the
// reader knows them from the check its caller hands it, and without one
// takes any name.
TEST(ScenarioErrors, AnswersNameOnlyMembersThatTheHostsObjectsHave) {
  // The rows cover both ways to name an object, by kind alone ("Sector") and with indices
  // ("Surface[0,1]"). They also show that case counts, since "version" is not "Version", and that
  // a member belongs to its own kind: Update is found on Light but not on App.
  const struct {
    const char* object;
    const char* member;
    bool has;
  } cases[] = {
      {"App", "Version", true},
      {"App", "version", false},
      {"Sector[0]", "SetTint", true},
      {"Sector", "GetTint", true},
      {"Surface[0,1]", "GetVertexUV", true},
      {"Thing", "GetVertex", false},
      {"Light[0]", "Update", true},
      {"Level", "GetSurface", true},
      {"App", "Update", false},
  };
  for (const auto& c : cases) {
    // The first row becomes {"answers": [{"object": "App", "member": "Version", "value": 1}]}.
    // Only the object and the member vary, so a refusal can come from nothing else.
    const std::string text = std::string(R"({"answers": [{"object": ")") + c.object +
                             R"(", "member": ")" + c.member + R"(", "value": 1}]})";
    // Read without a member check first, and outside the try block: even the rows with a wrong
    // member must pass here. That proves the text sound, so a refusal below is the doing of the
    // check alone.
    EXPECT_EQ(ParseScenario(nlohmann::json::parse(text)).answers.size(), 1u) << text;
    // Both outcomes are judged here. A reading that returns must belong to a row with `has` set;
    // one that throws must belong to a row without it, and must point at the member rather than at
    // the object or the whole answer.
    try {
      EXPECT_EQ(ParseScenario(nlohmann::json::parse(text), HasMember).answers.size(), 1u);
      EXPECT_TRUE(c.has) << "accepted: " << text;
    } catch (const Error& e) {
      EXPECT_FALSE(c.has) << text << ": " << e.what();
      EXPECT_EQ(e.where(), "/answers/0/member") << text;
    }
  }
}

// The kinds that scenario files may name are the model's; each must have
// the automation objects' member table that answers and faults are held
// to, and no table may be left over.
TEST(ScenarioErrors, EveryKindTheFilesNameHasItsMemberTable) {
  // The table names are joined in the form that ObjectKindNames() gives, with ", " between two
  // names and none before the first. Comparing the two texts finds a missing table and a surplus
  // one alike, and the order of the kinds has to agree as well.
  std::string tables;
  for (std::string_view kind : MemberTableKinds())
    tables += (tables.empty() ? "" : ", ") + std::string(kind);
  EXPECT_EQ(tables, ObjectKindNames());
}

// These rows are read only from a file, since their faults lie in the text and could be lost once
// it is a parsed document, as when a key is given twice. For broken text the place is the entry
// being read: with the comma missing after the first vertex it is vertices/1, and where the text
// ends after the first light it is lights/1.
TEST(ScenarioErrors, TextFaultsAreNamedWithTheirPlace) {
  for (const BadFile& bad : kBadTexts) {
    // The deep rows run to 100000 characters and more, so failure messages show only the start; a
    // shorter text is shown whole.
    const std::string shown = bad.text.substr(0, 200);
    try {
      LoadRunFile(FileWith(bad.text), HasMember);
      ADD_FAILURE() << "accepted: " << shown;
    } catch (const Error& e) {
      // For the NUL rows the path is empty and the message carries the place instead: {"comment":
      // "a"} is 16 bytes long, so the NUL after it is byte 17, counted from one. The row of 100000
      // opening brackets fails after 128 steps of "/0", at the array that is number 129.
      EXPECT_EQ(e.where(), bad.path) << shown;
      EXPECT_THAT(e.what(), ::testing::HasSubstr(bad.message)) << shown;
    }
  }
}

// Arrays nested deep in a document already read are refused at the first
// array inside an array, never followed down.
TEST(ScenarioErrors, ADeepNestOfArraysIsRefusedAtItsSecondLevel) {
  try {
    // The same text as in kBadTexts, but with another expected end. From a file it is stopped by
    // the depth limit, 63 levels down; here the rule for array elements must speak first, at the
    // first element, however deep the rest goes.
    ScenarioFrom(NestedArrays(15000));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.where(), "/host/version/value/0");
    EXPECT_THAT(e.what(), ::testing::HasSubstr("an array inside an array"));
  }
}

// A message quotes at most the start of a huge text, with its length.
TEST(ScenarioErrors, HugeTextsAreQuotedByTheirStart) {
  // 1 << 20 is 1048576, the length that the row with the huge member name expects to find in its
  // message.
  const std::string huge(1 << 20, 'k');
  // Each row puts the huge text in another role: a number, an unknown key, a key given twice, a
  // member name, a type name and a string that never ends. In the row with the repeated key the
  // keys are unknown as well, so it also expects the repetition to be reported before the unknown
  // field.
  const BadFile cases[] = {
      {R"({"faults": [{"object": "App", "member": "Version", "call": )" + std::string(100000, '7') +
           "}]}",
       "/faults/0/call", "(100000 characters) is beyond the range"},
      {R"({")" + huge + R"(": 1})", "/" + huge, "unknown field 'kkkk"},
      {R"({"a": 1, ")" + huge + R"(": 1, ")" + huge + R"(": 2})", "/" + huge, "given twice"},
      {R"({"answers": [{"object": "App", "member": ")" + huge + R"(", "value": 1}]})",
       "/answers/0/member", "(1048576 characters)"},
      {R"({"host": {"version": {"vt": ")" + huge + R"("}}})", "/host/version/vt",
       "unknown type 'kkkk"},
      {R"({"comment": ")" + huge, "/comment", "not valid JSON"},
  };
  for (const BadFile& bad : cases) {
    try {
      LoadRunFile(FileWith(bad.text), HasMember);
      // Rows are told apart by their expected message here, because streaming the text itself
      // would put up to two megabytes into the test log.
      ADD_FAILURE() << bad.message;
    } catch (const Error& e) {
      // The place is not shortened: for a huge key the path holds the key in full, and only the
      // message is held to a limit.
      EXPECT_EQ(e.where(), bad.path) << bad.message;
      EXPECT_THAT(e.what(), ::testing::HasSubstr(bad.message));
      // The bound leaves room for the quoted start, the length and the explanation, yet is far
      // below the 100000 characters of the shortest huge text, so a message that quoted one in
      // full would fail.
      EXPECT_LT(std::string(e.what()).size(), 300u) << bad.message;
    }
  }
}

// Two failures that come before any field is looked at: a file that cannot be opened, and one
// whose text does not parse.
TEST(ScenarioErrors, FilesThatCannotBeReadOrAreNoJson) {
  try {
    LoadScenario("/nonexistent/scenario.json");
    ADD_FAILURE();
  } catch (const Error& e) {
    // With no document there is no place in it to name, so the path is empty and the message has
    // to carry the file name and the system's reason.
    EXPECT_EQ(e.where(), "");
    EXPECT_THAT(e.what(),
                ::testing::HasSubstr(
                    "cannot open '/nonexistent/scenario.json': No such file or directory"));
  }
  const std::string path = ::testing::TempDir() + "/not_json.json";
  // The fault is the comma before the closing brace, which JSON does not allow. The temporary
  // stream is closed at the end of the statement, so the text is on disk before LoadScenario opens
  // the file.
  std::ofstream(path) << "{\"host\": {\"version\": 0.85,}}";
  try {
    LoadScenario(path);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("not valid JSON"));
    EXPECT_THAT(e.what(), ::testing::HasSubstr("line 1"));
    // The JSON library starts its own exception texts with a tag that contains "json.exception";
    // the message must give the line without letting that tag through to the reader.
    EXPECT_THAT(e.what(), ::testing::Not(::testing::HasSubstr("json.exception")));
  }
}

}  // namespace
}  // namespace standin::testing
