// Serving an object under a programmatic identifier: found by the class
// lookup while served, reached with CoCreateInstance, and the registration
// taken away (or an earlier one put back) at the end.
#include "standin/com_server/class_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "host/auto_object.h"
#include "host/backend.h"
#include "host/com/com_dispatch.h"
#include "platform/error.h"
#include "tests/windows/recorder.h"
#include "tests/windows/variant_printer.h"

namespace windows_test {
namespace {

// An identifier of these tests' own, so that they disturb no other test.
constexpr const char* kProgId = "Twinfold.ClassServerTest";
constexpr const wchar_t* kClassKey = L"Software\\Classes\\Twinfold.ClassServerTest\\CLSID";
// {6D1C2E8A-3B4F-4A5E-9C7D-1E2F3A4B5C6D}
constexpr CLSID kClassId = {
    0x6d1c2e8a, 0x3b4f, 0x4a5e, {0x9c, 0x7d, 0x1e, 0x2f, 0x3a, 0x4b, 0x5c, 0x6d}};
constexpr const wchar_t* kEarlierClassId = L"{01234567-89AB-CDEF-0123-456789ABCDEF}";

std::optional<std::wstring> Registered(HKEY root) {
  wchar_t value[64] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(root, kClassKey, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

void Register(HKEY root, const std::wstring& class_id) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, kClassKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(class_id.c_str()),
                 static_cast<DWORD>((class_id.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void Unregister(HKEY root) {
  RegDeleteKeyW(root, kClassKey);
  RegDeleteKeyW(root, L"Software\\Classes\\Twinfold.ClassServerTest");
}

class ClassServerTest : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (HKEY root : kRoots) Unregister(root);
  }
  void TearDown() override {
    for (HKEY root : kRoots) Unregister(root);
    CoUninitialize();
  }
  const HKEY kRoots[2] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
};

TEST_F(ClassServerTest, TheServedObjectIsFoundByItsIdentifierWhileServed) {
  auto recorder = std::make_shared<Recorder>();
  {
    standin::com::ClassServer server(kProgId, kClassId, recorder);
    host::AutoObject app(host::backend::CreateLocalServerObject(kProgId));
    EXPECT_EQ(app.call("Echo", 21), host::Variant(21));
    ASSERT_EQ(recorder->invocations.size(), 1u);
    EXPECT_TRUE(Registered(HKEY_CURRENT_USER) || Registered(HKEY_LOCAL_MACHINE));
  }
  for (HKEY root : kRoots) EXPECT_FALSE(Registered(root));
  EXPECT_THROW(host::backend::CreateLocalServerObject(kProgId), platform::EOleSysError);
}

TEST_F(ClassServerTest, AnEarlierRegistrationIsPutBackAndOneOfOursReplaced) {
  wchar_t ours[40] = {};
  StringFromGUID2(kClassId, ours, 40);
  Register(HKEY_CURRENT_USER, kEarlierClassId);  // someone else's
  Register(HKEY_LOCAL_MACHINE, ours);            // left by a run that did not end in order
  {
    standin::com::ClassServer server(kProgId, kClassId, std::make_shared<Recorder>());
    EXPECT_EQ(Registered(HKEY_CURRENT_USER), std::wstring(ours));
  }
  EXPECT_EQ(Registered(HKEY_CURRENT_USER), std::wstring(kEarlierClassId));
  EXPECT_FALSE(Registered(HKEY_LOCAL_MACHINE));
}

}  // namespace
}  // namespace windows_test
