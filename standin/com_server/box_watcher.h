// Watches the message boxes of one process from outside it, as a user
// would see them: finds its dialog windows, reads caption, text and the
// box type that their icon and buttons show, keeps them in the order they
// appeared and presses OK on each, so that the process goes on.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/windows/windows_api.h"

namespace standin::com {

class BoxWatcher {
 public:
  explicit BoxWatcher(DWORD process_id);
  ~BoxWatcher();
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  // Stops watching and gives back every box seen.
  std::vector<platform::ShownMessage> Stop();
  // The boxes seen so far.
  std::vector<platform::ShownMessage> Seen() const;

 private:
  void Watch();
  void Sweep();

  DWORD process_id_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<platform::ShownMessage> seen_;
  std::set<HWND> answered_;
  std::thread thread_;
};

// Reads one message box window: caption, text and the type shown by its
// buttons and icon. Modality is not read: a task-modal box disables the
// other enabled windows of its thread, which leaves no trace when there are
// none, and a window can be disabled for other reasons. False when the
// window is not a message box or not ready yet.
bool ReadMessageBox(HWND window, platform::ShownMessage& message);

}  // namespace standin::com
