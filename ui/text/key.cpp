/*
 * Spells a key press as text: modifier prefixes in a fixed order, then the base, whose spelling
 * the visitor picks by the kind of base held.
 */
#include "ui/text/key.h"

#include <array>
#include <string_view>

#include "ui/text/utf8.h"

namespace ui {
namespace {

// In the order of NamedKey.
constexpr std::array<std::string_view, 35> kNamedKeyNames{
    "enter", "tab",  "backspace", "esc",  "up",     "down",   "right",  "left", "begin",
    "home",  "end",  "pgup",      "pgdown", "insert", "delete", "f1",   "f2",   "f3",
    "f4",    "f5",   "f6",        "f7",   "f8",     "f9",     "f10",    "f11",  "f12",
    "f13",   "f14",  "f15",       "f16",  "f17",    "f18",    "f19",    "f20"};
// Names are looked up by enum value, so a key added to the enum needs its name at the same
// position; an array left at the old size fails here once kF20 moves.
static_assert(kNamedKeyNames.size() == static_cast<std::size_t>(NamedKey::kF20) + 1);

// The byte 0x1b becomes \x1b: its high half, 1, and its low half, 11, each pick a digit.
void AppendHex(std::string& out, unsigned char b) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  out += {'\\', 'x', kDigits[b >> 4], kDigits[b & 0xf]};
}

struct AppendBase {
  std::string& name;

  void operator()(char32_t character) const { AppendUtf8(name, character); }
  void operator()(NamedKey key) const { name += kNamedKeyNames[static_cast<std::size_t>(key)]; }
  void operator()(InvalidByte byte) const { AppendHex(name, byte.value); }
  void operator()(const UnknownSequence& sequence) const {
    name += "unknown:";
    // The first byte is left out, so the bytes 0x1b, [ and 5 give "unknown:[5"; the sequence must
    // hold at least one byte, or substr throws.
    for (const char c : std::string_view(sequence.bytes).substr(1)) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x20 && b < 0x7f) {
        name += c;
      } else {
        AppendHex(name, b);
      }
    }
  }
};

}  // namespace

std::string KeyName(const Key& key) {
  std::string name;
  // Alt first: it is put in front of whatever name the key has without it ("alt+ctrl+q", "alt+shift+tab").
  if (Has(key.modifiers, Modifiers::kAlt)) name += "alt+";
  if (Has(key.modifiers, Modifiers::kCtrl)) name += "ctrl+";
  if (Has(key.modifiers, Modifiers::kShift)) name += "shift+";
  if (Has(key.modifiers, Modifiers::kMeta)) name += "meta+";
  std::visit(AppendBase{name}, key.base);
  return name;
}

}  // namespace ui
