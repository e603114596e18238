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
#include "platform/windows/unique_handles.h"
#include "tests/host/variant_printer.h"
#include "tests/windows/recorder.h"

namespace windows_test {
namespace {

// Identifiers of these tests' own, one per test, so that they disturb no
// other test, nor each other when they run at the same time in one prefix.
struct TestClass {
  const char* prog_id;
  const wchar_t* class_key;
  CLSID class_id;
};
// {6D1C2E8A-3B4F-4A5E-9C7D-1E2F3A4B5C6D}
constexpr TestClass kServedClass = {
    "Twinfold.ClassServerTest.Served",
    L"Software\\Classes\\Twinfold.ClassServerTest.Served",
    {0x6d1c2e8a, 0x3b4f, 0x4a5e, {0x9c, 0x7d, 0x1e, 0x2f, 0x3a, 0x4b, 0x5c, 0x6d}}};
// {6D1C2E8B-3B4F-4A5E-9C7D-1E2F3A4B5C6D}
constexpr TestClass kPutBackClass = {
    "Twinfold.ClassServerTest.PutBack",
    L"Software\\Classes\\Twinfold.ClassServerTest.PutBack",
    {0x6d1c2e8b, 0x3b4f, 0x4a5e, {0x9c, 0x7d, 0x1e, 0x2f, 0x3a, 0x4b, 0x5c, 0x6d}}};
constexpr const wchar_t* kEarlierClassId = L"{01234567-89AB-CDEF-0123-456789ABCDEF}";

std::wstring ClassIdKey(const TestClass& c) { return std::wstring(c.class_key) + L"\\CLSID"; }

std::optional<std::wstring> Registered(HKEY root, const TestClass& c) {
  wchar_t value[64] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(root, ClassIdKey(c).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

void Register(HKEY root, const TestClass& c, const std::wstring& class_id) {
  platform::windows::RegistryKey key;
  ASSERT_EQ(RegCreateKeyExW(root, ClassIdKey(c).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.put(), nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(class_id.c_str()),
                 static_cast<DWORD>((class_id.size() + 1) * sizeof(wchar_t)));
}

void Unregister(HKEY root, const TestClass& c) {
  RegDeleteKeyW(root, ClassIdKey(c).c_str());
  RegDeleteKeyW(root, c.class_key);
}

const HKEY kRoots[2] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};

// A test's own class with no registration before and after the test.
class CleanClass {
 public:
  explicit CleanClass(const TestClass& c) : c_(c) { Clean(); }
  ~CleanClass() { Clean(); }

 private:
  void Clean() {
    for (HKEY root : kRoots) Unregister(root, c_);
  }
  const TestClass& c_;
};

class ClassServerTest : public testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(ClassServerTest, TheServedObjectIsFoundByItsIdentifierWhileServed) {
  const TestClass& c = kServedClass;
  const CleanClass clean(c);
  auto recorder = std::make_shared<Recorder>();
  {
    standin::com::ClassServer server(c.prog_id, c.class_id, recorder);
    host::AutoObject app(host::backend::CreateLocalServerObject(c.prog_id));
    EXPECT_EQ(app.call("Echo", 21), host::Variant(21));
    ASSERT_EQ(recorder->invocations.size(), 1u);
    EXPECT_TRUE(Registered(HKEY_CURRENT_USER, c) || Registered(HKEY_LOCAL_MACHINE, c));
  }
  for (HKEY root : kRoots) EXPECT_FALSE(Registered(root, c));
  EXPECT_THROW(host::backend::CreateLocalServerObject(c.prog_id), platform::EOleSysError);
}

TEST_F(ClassServerTest, AnEarlierRegistrationIsPutBackAndOneOfOursReplaced) {
  const TestClass& c = kPutBackClass;
  const CleanClass clean(c);
  wchar_t ours[40] = {};
  StringFromGUID2(c.class_id, ours, 40);
  Register(HKEY_CURRENT_USER, c, kEarlierClassId);  // someone else's
  Register(HKEY_LOCAL_MACHINE, c, ours);            // left by a run that did not end in order
  {
    standin::com::ClassServer server(c.prog_id, c.class_id, std::make_shared<Recorder>());
    EXPECT_EQ(Registered(HKEY_CURRENT_USER, c), std::wstring(ours));
  }
  EXPECT_EQ(Registered(HKEY_CURRENT_USER, c), std::wstring(kEarlierClassId));
  EXPECT_FALSE(Registered(HKEY_LOCAL_MACHINE, c));
}

}  // namespace
}  // namespace windows_test
