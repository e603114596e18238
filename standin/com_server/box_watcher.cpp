#include "standin/com_server/box_watcher.h"

#include <chrono>
#include <string>

#include "platform/windows/wide_text.h"

namespace standin::com {

namespace {

// Control ids of a message box: its text, and its icon (Windows and wine
// number the icon differently).
constexpr int kTextId = 0xFFFF;
constexpr int kIconIds[] = {0x0014, 0x0440};

constexpr auto kSweepInterval = std::chrono::milliseconds(20);

std::wstring WindowText(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT copied =
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

bool ShowsButton(HWND box, int id) {
  HWND button = GetDlgItem(box, id);
  return button != nullptr && IsWindowVisible(button);
}

std::uint32_t ButtonsType(HWND box) {
  const bool ok = ShowsButton(box, IDOK), cancel = ShowsButton(box, IDCANCEL);
  const bool yes = ShowsButton(box, IDYES), no = ShowsButton(box, IDNO);
  const bool abort = ShowsButton(box, IDABORT), retry = ShowsButton(box, IDRETRY);
  if (abort && retry) return MB_ABORTRETRYIGNORE;
  if (yes && no) return cancel ? MB_YESNOCANCEL : MB_YESNO;
  if (retry && cancel) return MB_RETRYCANCEL;
  if (ok && cancel) return MB_OKCANCEL;
  return MB_OK;
}

// The icon type, by the icon the box shows compared with the system's
// icons of each type. Windows shares the system's icons between processes,
// so the handle alone tells them apart. Under wine every process loads its
// own copies, and the handle that a box of another process shows is no icon
// in this one (its bitmaps cannot be read either): there the icon reads as
// none, never as the wrong one.
std::uint32_t IconType(HWND box) {
  HICON shown = nullptr;
  for (int id : kIconIds) {
    if (HWND icon = GetDlgItem(box, id); icon && IsWindowVisible(icon)) {
      shown = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0));
      if (shown) break;
    }
  }
  if (!shown) return 0;
  // The system's icons by resource number: hand, question, exclamation,
  // asterisk (IDI_HAND ... IDI_ASTERISK).
  const struct {
    WORD icon;
    std::uint32_t type;
  } kIcons[] = {{32513, MB_ICONHAND},
                {32514, MB_ICONQUESTION},
                {32515, MB_ICONEXCLAMATION},
                {32516, MB_ICONASTERISK}};
  for (const auto& [icon, type] : kIcons) {
    if (LoadIconW(nullptr, MAKEINTRESOURCEW(icon)) == shown) return type;
  }
  return 0;
}

struct Search {
  DWORD process_id;
  std::vector<HWND> boxes;
  bool complete = true;  // false when a box could not be noted
};

// Called by EnumWindows, which no exception may cross: a box that cannot be
// noted ends the search incomplete.
BOOL CALLBACK VisitWindow(HWND window, LPARAM data) {
  Search& search = *reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search.process_id || !IsWindowVisible(window)) return TRUE;
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  if (std::wstring_view(class_name) != L"#32770") return TRUE;
  try {
    search.boxes.push_back(window);
  } catch (...) {
    search.complete = false;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

bool ReadMessageBox(HWND window, platform::ShownMessage& message) {
  HWND text = GetDlgItem(window, kTextId);
  if (!text) return false;
  message.caption = platform::windows::Narrow(WindowText(window));
  message.text = platform::windows::Narrow(WindowText(text));
  message.type = ButtonsType(window) | IconType(window);
  return true;
}

BoxWatcher::BoxWatcher(DWORD process_id) : process_id_(process_id), thread_([this] { Watch(); }) {}

BoxWatcher::~BoxWatcher() { Stop(); }

std::vector<platform::ShownMessage> BoxWatcher::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return Seen();
}

std::vector<platform::ShownMessage> BoxWatcher::Seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

void BoxWatcher::Watch() {
  while (!stop_) {
    Sweep();
    std::this_thread::sleep_for(kSweepInterval);
  }
}

void BoxWatcher::Sweep() {
  Search search{process_id_, {}};
  EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.complete) return;  // the next sweep looks again
  std::set<HWND> open(search.boxes.begin(), search.boxes.end());
  std::lock_guard lock(mutex_);
  // A box that has gone may leave its handle to a later one.
  std::erase_if(answered_, [&](HWND h) { return !open.contains(h); });
  for (HWND box : search.boxes) {
    if (answered_.contains(box)) continue;
    platform::ShownMessage message;
    if (!ReadMessageBox(box, message)) continue;
    seen_.push_back(std::move(message));
    answered_.insert(box);
    // The box's own OK (or, for a box without one, its Cancel).
    const int button = GetDlgItem(box, IDOK) ? IDOK : IDCANCEL;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
  }
}

}  // namespace standin::com
