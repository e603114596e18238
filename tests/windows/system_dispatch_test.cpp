// The stand-in host served through the system's dispatch (the type
// library's declarations carried out by oleaut32), between two apartments
// as between two processes: the library declares exactly the members that
// the host's objects have, and every call form that the plug-in uses, sent
// the wrong way (a by-reference argument of another type, invoke flags
// that do not fit the member, a name the object does not have), is
// refused; each row shows what the dispatch returns and how Twinfold
// reports it. The same table against the stand-in's own dispatch shows
// that it refuses the same calls (its checks: standin/objects/host_object).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "host/auto_object.h"
#include "host/com/com_dispatch.h"
#include "host/com/com_ptr.h"
#include "host/com/com_status.h"
#include "platform/error.h"
#include "platform/windows/wide_text.h"
#include "standin/com_server/dual_object.h"
#include "standin/com_server/server_dispatch.h"
#include "standin/files/json_document.h"
#include "standin/files/scenario_json.h"
#include "standin/objects/host_object.h"
#include "standin/session.h"
#include "tests/support/case_name.h"
#include "tests/windows/apartment_server.h"

namespace windows_test {
namespace {

using host::AutoObject;
using host::ByRef;
using host::Variant;
using host::com::ComPtr;
using standin::com::DispatchKind;

standin::Scenario Minimal() {
  return standin::ParseScenario(
      standin::ReadJsonFile(std::string(TWINFOLD_SOURCE_DIR) + "/examples/minimal.json"));
}

// One object of each kind, reached from the application as the plug-in
// reaches them.
struct Objects {
  AutoObject app, level, sector, surface, thing, light;
};

Objects Reach(AutoObject app) {
  Objects o;
  o.app = app;
  o.level = app.read("Level");
  std::int32_t sector = 1, surface = 0, thing = 0, light = 0;
  o.sector = o.level.call("GetSector", ByRef(sector));
  o.surface = o.level.call("GetSurface", ByRef(sector), ByRef(surface));
  o.thing = o.level.call("GetThing", ByRef(thing));
  o.light = o.level.call("GetLight", ByRef(light));
  return o;
}

// A member as both sides declare it: its kinds (INVOKEKIND bits) and its
// parameters in the stand-in's letters (standin::Params).
struct Declared {
  int kinds = 0;
  std::string params;
  bool operator==(const Declared&) const = default;
};
void PrintTo(const Declared& d, std::ostream* out) {
  *out << "kinds " << d.kinds << " params \"" << d.params << "\"";
}

char Letter(const TYPEDESC& type) {
  if (type.vt == VT_PTR) {
    switch (type.lptdesc->vt) {
      case VT_I4:
        return 'I';
      case VT_R8:
        return 'D';
      case VT_BSTR:
        return 'S';
      default:
        return '?';
    }
  }
  switch (type.vt) {
    case VT_I4:
      return 'i';
    case VT_BSTR:
      return 's';
    case VT_VARIANT:
      return 'v';
    default:
      return '?';
  }
}

class SystemDispatchTest : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_EQ(standin::com::LoadAutomationTypes(), S_OK) << "no type library in this program";
  }
  void TearDown() override { CoUninitialize(); }
};

// Every member of each kind's interface is a member of the stand-in's
// object of that kind, and the other way round, with the same name.
TEST_F(SystemDispatchTest, TheLibraryDeclaresExactlyTheMembersOfEachKind) {
  standin::Session session(Minimal());
  const Objects o = Reach(AutoObject(session.App()));
  for (const AutoObject* object : {&o.app, &o.level, &o.sector, &o.surface, &o.thing, &o.light}) {
    auto* host = dynamic_cast<standin::HostObject*>(object->ref().get());
    ASSERT_NE(host, nullptr);
    SCOPED_TRACE(host->kind());
    const ComPtr<ITypeInfo> info =
        ComPtr<ITypeInfo>::Adopt(standin::com::AutomationTypeInfo(host->kind().c_str()));
    ASSERT_TRUE(info);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FDUAL);
    // The interface that it describes as dispatchable is an automation one.
    HREFTYPE vtable = 0;
    ComPtr<ITypeInfo> interface_info;
    ASSERT_EQ(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtable), S_OK);
    ASSERT_EQ(info->GetRefTypeInfo(vtable, interface_info.put()), S_OK);
    TYPEATTR* interface_attr = nullptr;
    ASSERT_EQ(interface_info->GetTypeAttr(&interface_attr), S_OK);
    EXPECT_EQ(interface_attr->typekind, TKIND_INTERFACE);
    EXPECT_TRUE(interface_attr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION);
    interface_info->ReleaseTypeAttr(interface_attr);
    // Each function of the interface as the stand-in's tables write a
    // member: its kind, and its parameters less the result, one letter each.
    std::map<std::string, Declared> declared;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
      FUNCDESC* func = nullptr;
      ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
      BSTR name = nullptr;
      UINT names = 0;
      ASSERT_EQ(info->GetNames(func->memid, &name, 1, &names), S_OK);
      Declared& member = declared[platform::windows::Narrow(name)];
      SysFreeString(name);
      std::string params;
      for (SHORT p = 0; p < func->cParams; ++p) {
        const ELEMDESC& param = func->lprgelemdescParam[p];
        if (!(param.paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) params += Letter(param.tdesc);
      }
      member.kinds |= func->invkind;
      if (func->invkind != INVOKE_PROPERTYGET) member.params = params;
      info->ReleaseFuncDesc(func);
    }
    info->ReleaseTypeAttr(attr);
    // Less IDispatch's own methods, which the library lists too.
    for (const char* base : {"QueryInterface", "AddRef", "Release", "GetTypeInfoCount",
                             "GetTypeInfo", "GetIDsOfNames", "Invoke"}) {
      declared.erase(base);
    }
    std::map<std::string, Declared> served;
    for (const standin::HostObject::MemberInfo& m : host->Members()) {
      Declared& member = served[std::string(m.name)];
      if (m.shape == standin::Shape::Method) {
        member.kinds = INVOKE_FUNC;
        member.params = m.params;
      } else {
        member.kinds = INVOKE_PROPERTYGET;
        if (m.writable) {
          member.kinds |= INVOKE_PROPERTYPUT;
          // A value of any type may be an object, which is put by reference.
          if (m.params == "v") member.kinds |= INVOKE_PROPERTYPUTREF;
          member.params = m.params;
        }
      }
    }
    EXPECT_EQ(declared, served);
  }
}

// A wrong call, and what Twinfold reports of it through either dispatch:
// the error's kind and, for a failed status, the status that the dispatch
// returned (the message is the system's text for it); "taken" for a call
// that the dispatch takes.
struct Refusal {
  const char* name;
  std::function<void(Objects&)> call;
  std::string report;
};
using test_support::PrintTo;

const std::string kTypeMismatch = "EOleSysError 80020005";
const std::string kMemberNotFound = "EOleSysError 80020003";
const std::string kBadParamCount = "EOleSysError 8002000E";

std::vector<Refusal> Refusals() {
  return {
      // By-reference arguments of another type than declared.
      {"IntegerOutputsGivenDoubles",
       [](Objects& o) {
         double sector = 0, surface = 0;
         o.app.call("GetCurSF", ByRef(sector), ByRef(surface));
       },
       kTypeMismatch},
      {"IntegerIndexByReferenceGivenADouble",
       [](Objects& o) {
         double index = 1;
         o.level.call("GetSector", ByRef(index));
       },
       kTypeMismatch},
      {"DoubleOutputsGivenIntegers",
       [](Objects& o) {
         std::int32_t r = 0, g = 0, b = 0;
         o.sector.call("GetTint", ByRef(r), ByRef(g), ByRef(b));
       },
       kTypeMismatch},
      // The system passes a double by value to a double* parameter: taken.
      {"DoubleInputsGivenByValue", [](Objects& o) { o.light.call("SetXYZ", 1.0, 2.0, 3.0); },
       "taken"},
      {"TextOutputsGivenIntegers",
       [](Objects& o) {
         std::int32_t name = 0, text = 0;
         o.thing.call("GetValue", 0, ByRef(name), ByRef(text));
       },
       kTypeMismatch},
      {"TextInputsByReferenceGivenVariants",
       [](Objects& o) {
         Variant name("Frame"), text("(1/2/3:0)");
         o.thing.call("AddValue", ByRef(name), ByRef(text));
       },
       kTypeMismatch},
      {"IntegerWrittenByReferenceGivenADouble",
       [](Objects& o) {
         double thing = 0;
         o.app.write("CurTH", ByRef(thing));
       },
       kTypeMismatch},
      // Invoke flags that do not fit the member's kind.
      {"PropertyCalledAsMethod", [](Objects& o) { o.sector.call("NVertices"); }, kMemberNotFound},
      {"ReadOnlyPropertyWritten", [](Objects& o) { o.app.write("Version", 1); }, kMemberNotFound},
      {"MethodWritten", [](Objects& o) { o.surface.write("Update", 1); }, kMemberNotFound},
      {"IntegerPropertyPutByReference", [](Objects& o) { o.app.write("MapMode", o.level.ref()); },
       kMemberNotFound},
      {"MethodReadWithoutItsArguments", [](Objects& o) { o.app.read("NMultiSelected"); },
       kBadParamCount},
      // Names that the object does not have.
      {"NameOfNoMember", [](Objects& o) { o.app.read("Versions"); }, "EOleError Versions"},
      {"NameOfAnotherKindsMember",
       [](Objects& o) {
         double u = 0, v = 0;
         o.sector.call("GetVertexUV", 0, ByRef(u), ByRef(v));
       },
       "EOleError GetVertexUV"},
  };
}

std::string ToLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The report of a call, as the table writes it.
std::string ReportOf(const std::function<void(Objects&)>& call, Objects& objects) {
  try {
    call(objects);
  } catch (const platform::EOleSysError& e) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(e.status()));
    // The system's text for the status, where it has one.
    const std::string text = host::com::SystemText(e.status());
    EXPECT_EQ(e.message(), text.empty() ? "OLE error " + ToLower(code) : text);
    return "EOleSysError " + std::string(code);
  } catch (const platform::EOleError& e) {
    const std::string message = e.message();
    const std::string head = "Method '";
    const std::string tail = "' not supported by automation object";
    EXPECT_TRUE(message.starts_with(head) && message.ends_with(tail)) << message;
    return "EOleError " + message.substr(head.size(), message.size() - head.size() - tail.size());
  } catch (const platform::Error& e) {
    return e.kind() + " " + e.message();
  }
  return "taken";
}

class DispatchRefusalTest : public testing::TestWithParam<std::tuple<Refusal, DispatchKind>> {};

TEST_P(DispatchRefusalTest, TheWrongCallIsRefusedAndTwinfoldReportsWhy) {
  const auto& [refusal, kind] = GetParam();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_EQ(standin::com::LoadAutomationTypes(), S_OK);
  {
    standin::Session session(Minimal());
    standin::com::ServeResultsThrough(kind);
    ApartmentServer server(session.App(), kind);
    Objects objects = Reach(AutoObject(std::make_shared<host::com::ComDispatch>(server.Connect())));
    const std::size_t calls = session.trace().size();
    EXPECT_EQ(ReportOf(refusal.call, objects), refusal.report);
    // The system's refusals never reach the host object.
    if (kind == DispatchKind::System && refusal.report != "taken") {
      EXPECT_EQ(session.trace().size(), calls);
    }
    objects = {};
  }
  standin::com::ServeResultsThrough(DispatchKind::Own);
  CoUninitialize();
}

INSTANTIATE_TEST_SUITE_P(Calls, DispatchRefusalTest,
                         testing::Combine(testing::ValuesIn(Refusals()),
                                          testing::Values(DispatchKind::System, DispatchKind::Own)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == DispatchKind::System ? "_system"
                                                                                   : "_own");
                         });

}  // namespace
}  // namespace windows_test
