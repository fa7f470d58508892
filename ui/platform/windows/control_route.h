#pragma once
// Console control events routed to the run, as the POSIX backend routes signals:
//   CTRL_BREAK_EVENT  -> interrupt: the run ends killed with "program was interrupted".
//   CTRL_C_EVENT      -> the key "ctrl+c" while keys are read, as Ctrl+C is everywhere else: with
//                        processed input off the console sends Ctrl+C as a key, but some consoles (wine's
//                        on a Unix terminal) still raise the event, and another program can raise it.
//                        With the signal keys on (TerminalSetup), the console processes Ctrl+C and raises
//                        the event in every process attached to it, the commands feeding the program
//                        included, as a shell's Ctrl+C does: then it is an interrupt, like Ctrl+Break.
//   CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT
//                     -> terminate: the run ends cleanly. Windows ends the process once the handler
//                        returns, so the handler first waits for the run to give the console back.
// What escapes the sink in the handler ends the run as a panic, through the sink's failure path.

#include "ui/platform/backend.h"
#include "ui/platform/process_claim.h"

namespace ui::windows {

/// What a CTRL_C_EVENT is to the run.
enum class CtrlC {
  kKey,        ///< the key "ctrl+c" while keys are read (DeliverCtrlCAsKey), nothing otherwise
  kInterrupt,  ///< an interrupt, whenever it comes: the console's signal keys are on
};

/// While it lives, console control events go to `sink` as above. One route at a time per process: making
/// a second while one lives throws std::logic_error.
class ControlRoute {
 public:
  /// Throws ui::Error ("error listening for console control events: ...") when the handler cannot be set.
  explicit ControlRoute(EventSink& sink, CtrlC ctrlC = CtrlC::kKey);
  /// Waits for an event being delivered, then lets the close handler go on: the console is given back.
  ~ControlRoute();
  ControlRoute(const ControlRoute&) = delete;
  ControlRoute& operator=(const ControlRoute&) = delete;

  /// Whether a CTRL_C_EVENT goes to the sink as the key "ctrl+c" (while keys are read) or is dropped; for
  /// a route made with CtrlC::kKey.
  void DeliverCtrlCAsKey(bool on);

 private:
  ProcessClaim claim_;
};

}  // namespace ui::windows
