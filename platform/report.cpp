/*
 * Resolves an error's code address to a module and offset, builds the report text and shows it in
 * a task-modal box.
 */
#include "platform/report.h"

#include <cinttypes>
#include <cstdio>

#include "platform/message_box.h"

namespace platform {

std::string ReportText(const std::string& kind, const std::string& module, std::uintptr_t offset,
                       const std::string& message) {
  char address[32];
  // Eight digits are a minimum: 0x1A2B gives 00001A2B, and a 64-bit offset of 16 digits still fits
  // the buffer.
  std::snprintf(address, sizeof address, "%08" PRIXPTR, offset);
  std::string text = "Exception " + kind + " in module " + module + " at " + address + ".\n";
  text += message;
  // The empty test must come first, as back() needs a character.
  if (!message.empty() && message.back() != '.') text += '.';
  return text;
}

std::string ReportText(const Error& error) {
  std::string module;
  std::uintptr_t offset = 0;
  LocateCode(error.address(), module, offset);
  return ReportText(error.kind(), module, offset, error.message());
}

void ShowReport(const Error& error) {
  ShowMessageBox("Application Error", ReportText(error), kMbOk | kMbIconError | kMbTaskModal);
}

}  // namespace platform
