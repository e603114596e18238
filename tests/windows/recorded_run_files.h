// The programs and files of the recording test under wine, shared by the
// test and the plug-in that it has vokstandin.exe start (which gets no
// arguments): this build's programs as wine sees them, and the recording
// and the report in the temporary folder.
#pragma once

#include <string>

#include "host/com/com_api.h"
#include "tests/windows/program_run.h"

namespace windows_test {

struct RecordedRunFiles {
  RecordedRunFiles() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    recording = std::wstring(folder) + L"twinfold-recorded-run.rec";
    report = std::wstring(folder) + L"twinfold-recorded-run.report.json";
  }
  std::wstring twinfold = WinePath(TWINFOLD_PROGRAM);
  std::wstring vokrecord = WinePath(VOKRECORD_PROGRAM);
  std::wstring vokstandin = WinePath(VOKSTANDIN_PROGRAM);
  std::wstring recorded_plugin = WinePath(RECORDED_PLUGIN_PROGRAM);
  std::wstring recording;
  std::wstring report;
};

}  // namespace windows_test
