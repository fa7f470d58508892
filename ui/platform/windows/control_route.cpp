#include "ui/platform/windows/control_route.h"

#include <windows.h>

#include <atomic>
#include <chrono>

#include "ui/platform/backend.h"
#include "ui/platform/windows/error_text.h"

namespace ui::windows {
namespace {

// Windows ends a process about 5 s after a close event, whatever its handler does; the console is
// given back well before that.
constexpr std::chrono::milliseconds kCloseGrace{4000};

// Where console control events go. The system calls the handler on a thread of its own at any time, even
// while the process exits, so this state is trivially destructible and the event is never closed.
SRWLOCK controlLock = SRWLOCK_INIT;
EventSink* controlSink = nullptr;  // guarded by controlLock; null while no run listens
bool controlKeys = false;          // guarded by controlLock; Ctrl+C goes to the sink as a key
bool controlInterrupts = false;    // guarded by controlLock; Ctrl+C goes to the sink as an interrupt
HANDLE consoleReleased = nullptr;  // set once the listening run has given the console back
std::atomic<bool> routePlace{false};

bool IsTerminateEvent(DWORD type) {
  return type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
}

// Nothing may escape into the system's thread, so what escapes the sink becomes the run's failure; should
// reporting that fail too, noexcept leaves it to std::terminate.
void DeliverControlEvent(EventSink& sink, DWORD type, bool keys, bool interrupts) noexcept {
  RunReportingPanic(sink, [&] {
    if (type == CTRL_C_EVENT && !interrupts) {
      if (keys) sink.Key(Key{Modifiers::kCtrl, U'c'});
    } else if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
      sink.Interrupt();
    } else {
      sink.Quit();
    }
  });
}

BOOL WINAPI OnControlEvent(DWORD type) noexcept {
  const bool terminate = IsTerminateEvent(type);
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && !terminate) return FALSE;
  ::AcquireSRWLockShared(&controlLock);
  EventSink* sink = controlSink;
  if (sink != nullptr) DeliverControlEvent(*sink, type, controlKeys, controlInterrupts);
  ::ReleaseSRWLockShared(&controlLock);
  if (sink == nullptr) return FALSE;
  if (terminate) ::WaitForSingleObject(consoleReleased, static_cast<DWORD>(kCloseGrace.count()));
  return TRUE;
}

}  // namespace

ControlRoute::ControlRoute(EventSink& sink, CtrlC ctrlC) : claim_(routePlace, "ui::windows::ControlRoute") {
  if (consoleReleased == nullptr) consoleReleased = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(consoleReleased);
  if (::SetConsoleCtrlHandler(OnControlEvent, TRUE) == 0) {
    throw Error("error listening for console control events: " + LastErrorText());
  }
  ::AcquireSRWLockExclusive(&controlLock);
  controlSink = &sink;
  controlInterrupts = ctrlC == CtrlC::kInterrupt;
  ::ReleaseSRWLockExclusive(&controlLock);
}

ControlRoute::~ControlRoute() {
  // Waits for a handler that is delivering an event, so the sink is not used after this.
  ::AcquireSRWLockExclusive(&controlLock);
  controlSink = nullptr;
  controlKeys = false;
  controlInterrupts = false;
  ::ReleaseSRWLockExclusive(&controlLock);
  ::SetEvent(consoleReleased);
  ::SetConsoleCtrlHandler(OnControlEvent, FALSE);
}

void ControlRoute::DeliverCtrlCAsKey(bool on) {
  ::AcquireSRWLockExclusive(&controlLock);
  controlKeys = on;
  ::ReleaseSRWLockExclusive(&controlLock);
}

}  // namespace ui::windows
