/*
 * Fetches Windows' text for an error code, copies it and trims its end.
 */
#include "plot/system_text_windows.h"

namespace plot {

std::string SystemText(DWORD error) {
  char* text = nullptr;
  // Inserts such as %1 stay as they are, since no arguments are passed for them.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text ? std::string(text, length) : "error " + std::to_string(error);
  // Freed only after the copy above; null, if the call failed, is ignored.
  LocalFree(text);
  // "Access is denied.\r\n" becomes "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace plot
