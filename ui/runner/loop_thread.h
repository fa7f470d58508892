#pragma once
// "Only on the loop's thread", held by code. The painter, the timers, the command runner and the queue's
// taking side belong to the thread that made them, the loop's: nothing but that thread writes to the
// terminal, and none of them locks. A call from another thread is a fault in the loop itself, one that a
// race would show only now and then; so it fails every time, in every build, for the price of reading the
// thread's id.

#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace ui {

/// The thread that made a part of the loop, which alone may call it.
class LoopThread {
 public:
  LoopThread() : id_(std::this_thread::get_id()) {}

  /// Whether the calling thread is the one that made this object.
  bool IsCurrent() const { return std::this_thread::get_id() == id_; }
  /// Throws std::logic_error naming `part` unless called on the thread that made this object: on the loop's
  /// own paths that ends the run as a panic, with the terminal given back.
  void Check(std::string_view part) const {
    if (!IsCurrent()) {
      throw std::logic_error(std::string(part) + " called off the loop's thread");
    }
  }

 private:
  std::thread::id id_;
};

}  // namespace ui
