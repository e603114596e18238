// Twinfold.exe's version resource, as Windows reads it for the file's
// properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_api.h"

namespace {

// Reads the version resource out of the built program and checks its numbers, file type and
// strings against the build's own macros. The path macro may hold a Unix path, so it is first
// turned into a Windows one: /out/a.exe becomes Z:\out\a.exe.
std::wstring ProgramPath() {
  std::string path = TWINFOLD_PROGRAM;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;  // the build machine's root
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return platform::windows::Widen(path);
}

TEST(VersionResourceTest, NamesTheProgramAndItsVersion) {
  const std::wstring path = ProgramPath();
  DWORD ignored = 0;
  // A size of 0 means failure, so the test stops before making a buffer.
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // VerQueryValueW returns pointers into data, which must therefore outlive them.
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Each half packs two 16-bit numbers: version 1.2.3 gives 0x00010002 here and 0x00030000 below.
  EXPECT_EQ(fixed->dwFileVersionMS, (TWINFOLD_VERSION_MAJOR << 16) | TWINFOLD_VERSION_MINOR);
  EXPECT_EQ(fixed->dwFileVersionLS, TWINFOLD_VERSION_PATCH << 16);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT chars = 0;
    // The block name is language 0409, US English, and code page 04B0, Unicode; strings stored
    // under another pair come back as (none).
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars)) {
      return std::string("(none)");
    }
    return platform::windows::Narrow(value);
  };
  EXPECT_EQ(text(L"ProductName"), "Twinfold");
  EXPECT_EQ(text(L"OriginalFilename"), "Twinfold.exe");
  EXPECT_EQ(text(L"FileVersion"), TWINFOLD_VERSION_TEXT);
  EXPECT_EQ(text(L"ProductVersion"), TWINFOLD_VERSION_TEXT);
}

}  // namespace
