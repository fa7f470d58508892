#pragma once
// Objects that change what belongs to the whole process (signal dispositions, the terminate handler, the
// console's control handler) may exist once at a time: a second would take over what the first still
// holds, and one of them would give back the wrong thing when it ends.

#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ui {

/// Holds `place` for the life of the object it is a member of (its first member, so that nothing of the
/// object is made before the claim). Made while `place` is taken, it throws std::logic_error naming `what`.
class ProcessClaim {
 public:
  ProcessClaim(std::atomic<bool>& place, std::string_view what) : place_(place) {
    if (place_.exchange(true)) {
      throw std::logic_error(std::string(what) + " made while another one lives: one at a time per process");
    }
  }
  ~ProcessClaim() { place_.store(false); }
  ProcessClaim(const ProcessClaim&) = delete;
  ProcessClaim& operator=(const ProcessClaim&) = delete;

 private:
  std::atomic<bool>& place_;
};

}  // namespace ui
