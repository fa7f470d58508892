#pragma once
// The system's texts for its error numbers, as the run's error lines quote them.

#include <string>
#include <system_error>

namespace ui::posix {

/// The system's text for `error`, an errno value: "No such device or address".
inline std::string SystemText(int error) { return std::system_category().message(error); }

}  // namespace ui::posix
