#include "ui/keys.h"

#include <array>
#include <cstdint>
#include <optional>

#include "ui/utf8.h"

namespace ui {
namespace {

constexpr char kEsc = '\x1b';
// A control sequence that runs this long without its final byte is reported as unknown instead of
// being held, so a stream of garbage cannot make the decoder buffer without bound.
constexpr std::size_t kMaxSequence = 64;

// Modifier bits as terminals encode them: the parameter m of a sequence carries these bits in m - 1.
enum Modifier : unsigned { kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8 };
constexpr unsigned kKnownModifiers = kShift | kAlt | kCtrl | kMeta;
// The event type kitty's protocol adds to the modifier parameter ("1:3"): 1 press, 2 repeat, 3 release.
constexpr std::uint32_t kReleaseEvent = 3;

bool IsParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3f; }
bool IsIntermediateByte(unsigned char b) { return b >= 0x20 && b <= 0x2f; }
bool IsFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7e; }
unsigned char At(std::string_view in, std::size_t i) { return static_cast<unsigned char>(in[i]); }

std::string Hex(unsigned char b) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  return {'\\', 'x', kDigits[b >> 4], kDigits[b & 0xf]};
}

/// The one place that spells modifiers: "alt+ctrl+shift+meta+" + base. Alt comes first because it is
/// put in front of whatever name the key has without it ("alt+ctrl+q", "alt+shift+tab").
std::string KeyName(unsigned modifiers, std::string_view base) {
  std::string name;
  if (modifiers & kAlt) name += "alt+";
  if (modifiers & kCtrl) name += "ctrl+";
  if (modifiers & kShift) name += "shift+";
  if (modifiers & kMeta) name += "meta+";
  name += base;
  return name;
}

/// Modifiers from a sequence's modifier parameter (1 or absent: none). Bits terminals add for locks and
/// rarer keys (caps lock, num lock, hyper) are ignored.
unsigned ModifiersFromParameter(std::uint32_t m) { return m <= 1 ? 0 : (m - 1) & kKnownModifiers; }

/// What one step of decoding found at the front of the input.
struct Step {
  enum class Kind {
    kKey,       ///< a key: modifiers + base
    kUnknown,   ///< a well-formed sequence that names no key
    kOverlong,  ///< a control sequence cut at kMaxSequence; the rest of it is swallowed
    kNothing,   ///< consumed silently (paste markers, key releases, lone modifiers)
  };
  std::size_t length = 0;  ///< bytes used; 0 while the key is not complete yet
  Kind kind = Kind::kKey;
  unsigned modifiers = 0;
  std::string base;
};

Step Incomplete() { return {}; }
Step KeyStep(std::size_t length, unsigned modifiers, std::string base) {
  return {length, Step::Kind::kKey, modifiers, std::move(base)};
}
Step UnknownStep(std::size_t length) { return {length, Step::Kind::kUnknown, 0, {}}; }
Step NothingStep(std::size_t length) { return {length, Step::Kind::kNothing, 0, {}}; }

/// The key of a C0 control byte or DEL.
Step ControlStep(unsigned char b) {
  switch (b) {
    case 0x00: return KeyStep(1, kCtrl, "@");
    case 0x09: return KeyStep(1, 0, "tab");
    case 0x0a:
    case 0x0d: return KeyStep(1, 0, "enter");
    case 0x1b: return KeyStep(1, 0, "esc");
    case 0x7f: return KeyStep(1, 0, "backspace");
    default: break;
  }
  if (b <= 0x1a) return KeyStep(1, kCtrl, std::string(1, static_cast<char>('a' + b - 1)));
  return KeyStep(1, kCtrl, std::string(1, "\\]^_"[b - 0x1c]));
}

constexpr std::size_t kCutShort = static_cast<std::size_t>(-1);

/// Length of the valid UTF-8 character at the front of `in`; 0 when its first byte cannot start one,
/// kCutShort when it is valid so far but its remaining bytes have not arrived.
std::size_t Utf8Length(std::string_view in) {
  const unsigned char lead = At(in, 0);
  std::size_t need = 0;
  unsigned char low = 0x80;  // the second byte's range excludes overlong forms, surrogates, > U+10FFFF
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    need = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    need = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    need = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i == in.size()) return kCutShort;
    const unsigned char b = At(in, i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xbf)) return 0;
  }
  return need;
}

/// A key that starts with a byte other than ESC: a control, a character, or a byte that is not UTF-8.
Step DecodeText(std::string_view in, bool atEnd) {
  const unsigned char b = At(in, 0);
  if (b < 0x20 || b == 0x7f) return ControlStep(b);
  if (b < 0x80) return KeyStep(1, 0, std::string(1, static_cast<char>(b)));
  const std::size_t length = Utf8Length(in);
  if (length == kCutShort && !atEnd) return Incomplete();
  if (length == 0 || length == kCutShort) return KeyStep(1, 0, Hex(b));
  return KeyStep(length, 0, std::string(in.substr(0, length)));
}

/// The numeric fields of a control sequence, "1;5" or "97:65;2:3": up to kMaxFields fields of up to two
/// colon-separated values each.
struct Fields {
  static constexpr std::size_t kMaxFields = 3;
  struct Field {
    std::uint32_t value = 0;
    std::uint32_t sub = 0;  ///< the value after the first ':' (kitty's event type, say); 0 if none
  };
  std::array<Field, kMaxFields> field{};
  std::size_t count = 0;
};

/// Parses the parameter bytes of a sequence; nullopt when they are not plain numeric fields.
std::optional<Fields> ParseFields(std::string_view params) {
  Fields fields;
  if (params.empty()) return fields;
  constexpr std::uint32_t kCap = 10'000'000;  // larger numbers name nothing; the cap keeps them in range
  std::size_t sub = 0;                         // which colon-separated value of the field is being read
  fields.count = 1;
  for (const char c : params) {
    if (c == ';') {
      if (fields.count == Fields::kMaxFields) return std::nullopt;
      ++fields.count;
      sub = 0;
      continue;
    }
    if (c == ':') {
      ++sub;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    auto& field = fields.field[fields.count - 1];
    std::uint32_t* target = sub == 0 ? &field.value : sub == 1 ? &field.sub : nullptr;
    if (target != nullptr && *target < kCap) *target = *target * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return fields;
}

/// The key named by a Unicode code point with the modifier field of a CSI u (or xterm 27;m;cp~) sequence.
Step CodepointKey(std::size_t length, std::uint32_t cp, const Fields::Field& modifier) {
  constexpr std::uint32_t kFirstLoneModifier = 57441;  // kitty's left shift ... iso level 5 shift
  constexpr std::uint32_t kLastLoneModifier = 57454;
  if (modifier.sub == kReleaseEvent) return NothingStep(length);
  if (cp >= kFirstLoneModifier && cp <= kLastLoneModifier) return NothingStep(length);
  const unsigned modifiers = ModifiersFromParameter(modifier.value);
  if (cp < 0x20 || cp == 0x7f) {
    Step step = ControlStep(static_cast<unsigned char>(cp));
    step.length = length;
    step.modifiers |= modifiers;
    return step;
  }
  const bool character = cp < 0x7f || (cp >= 0xa0 && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff) &&
                                       (cp < 0xe000 || cp > 0xf8ff));  // kitty puts its keys in private use
  if (!character) return UnknownStep(length);
  std::string name;
  AppendUtf8(name, cp);
  return KeyStep(length, modifiers, std::move(name));
}

/// Named keys of "CSI n ~" sequences (VT220, xterm, tmux, rxvt, the Linux console).
std::string_view TildeKeyName(std::uint32_t n) {
  switch (n) {
    case 1: case 7: return "home";
    case 2: return "insert";
    case 3: return "delete";
    case 4: case 8: return "end";
    case 5: return "pgup";
    case 6: return "pgdown";
    case 11: return "f1";
    case 12: return "f2";
    case 13: return "f3";
    case 14: return "f4";
    case 15: return "f5";
    case 17: return "f6";
    case 18: return "f7";
    case 19: return "f8";
    case 20: return "f9";
    case 21: return "f10";
    case 23: return "f11";
    case 24: return "f12";
    case 25: return "f13";
    case 26: return "f14";
    case 28: return "f15";
    case 29: return "f16";
    case 31: return "f17";
    case 32: return "f18";
    case 33: return "f19";
    case 34: return "f20";
    default: return {};
  }
}

/// Named keys by the final byte of "CSI [1;m] X" and "SS3 [m] X"; `implied` holds modifiers that the
/// final byte itself carries (shift for back-tab, rxvt's shifted and controlled arrows).
struct LetterKey {
  std::string_view name;
  unsigned implied = 0;
};

LetterKey CsiLetterKey(char final) {
  switch (final) {
    case 'A': return {"up"};
    case 'B': return {"down"};
    case 'C': return {"right"};
    case 'D': return {"left"};
    case 'E': return {"begin"};
    case 'F': return {"end"};
    case 'H': return {"home"};
    case 'P': return {"f1"};
    case 'Q': return {"f2"};
    case 'R': return {"f3"};
    case 'S': return {"f4"};
    case 'Z': return {"tab", kShift};
    case 'a': return {"up", kShift};
    case 'b': return {"down", kShift};
    case 'c': return {"right", kShift};
    case 'd': return {"left", kShift};
    default: return {};
  }
}

LetterKey Ss3LetterKey(char final) {
  switch (final) {
    case 'a': return {"up", kCtrl};
    case 'b': return {"down", kCtrl};
    case 'c': return {"right", kCtrl};
    case 'd': return {"left", kCtrl};
    case 'M': return {"enter"};
    case 'X': return {"="};
    case 'Z': return {};  // not an SS3 key, unlike CSI Z
    default: break;
  }
  // The keypad in application mode: "*+,-./" and the digits.
  if (final >= 'j' && final <= 'y') return {std::string_view("*+,-./0123456789").substr(final - 'j', 1)};
  return CsiLetterKey(final);
}

Step LetterStep(std::size_t length, LetterKey key, const Fields& fields, std::size_t modifierField) {
  if (key.name.empty() || fields.count > modifierField + 1) return UnknownStep(length);
  const Fields::Field modifier = fields.count > modifierField ? fields.field[modifierField] : Fields::Field{};
  if (modifier.sub == kReleaseEvent) return NothingStep(length);
  return KeyStep(length, key.implied | ModifiersFromParameter(modifier.value), std::string(key.name));
}

/// A complete control sequence "ESC [ params intermediates final".
Step InterpretCsi(std::string_view sequence) {
  const std::size_t length = sequence.size();
  const char final = sequence.back();
  const std::string_view body = sequence.substr(2, length - 3);
  if (body.find_first_not_of("0123456789:;<=>?") != std::string_view::npos) {
    return UnknownStep(length);  // intermediate bytes name no key
  }
  const auto fields = ParseFields(body);
  if (!fields) return UnknownStep(length);  // private markers: mouse reports, terminal replies
  if (final == '~') {
    const std::uint32_t n = fields->field[0].value;
    if (n == 200 || n == 201) return NothingStep(length);  // bracketed paste markers
    if (n == 27 && fields->count == 3) return CodepointKey(length, fields->field[2].value, fields->field[1]);
    return LetterStep(length, {TildeKeyName(n)}, *fields, 1);
  }
  if (final == 'u') {
    if (fields->count == 0 || fields->count > 2) return UnknownStep(length);
    return CodepointKey(length, fields->field[0].value, fields->field[1]);
  }
  return LetterStep(length, CsiLetterKey(final), *fields, 1);
}

Step DecodeCsi(std::string_view in, bool atEnd) {
  if (in.size() == 2) return atEnd ? KeyStep(2, kAlt, "[") : Incomplete();
  if (in[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A ... ESC [ [ E
    if (in.size() == 3) return atEnd ? UnknownStep(3) : Incomplete();
    const char key = in[3];
    if (key >= 'A' && key <= 'E') return KeyStep(4, 0, {'f', static_cast<char>('1' + key - 'A')});
    return UnknownStep(IsFinalByte(At(in, 3)) ? 4 : 3);
  }
  if (in[2] == 'M') {  // an X10 mouse report carries three raw bytes after its final byte
    constexpr std::size_t kMouseReport = 6;
    if (in.size() < kMouseReport) return atEnd ? UnknownStep(in.size()) : Incomplete();
    return UnknownStep(kMouseReport);
  }
  for (std::size_t i = 2; i < in.size(); ++i) {
    const unsigned char b = At(in, i);
    if (IsFinalByte(b)) return InterpretCsi(in.substr(0, i + 1));
    if (!IsParameterByte(b) && !IsIntermediateByte(b)) {
      // Broken off by a byte that cannot be part of it: what came before was Alt+[ or an unknown rest.
      return i == 2 ? KeyStep(2, kAlt, "[") : UnknownStep(i);
    }
    if (i + 1 == kMaxSequence) return {kMaxSequence, Step::Kind::kOverlong, 0, {}};
  }
  return atEnd ? UnknownStep(in.size()) : Incomplete();
}

Step DecodeSs3(std::string_view in, bool atEnd) {
  std::size_t i = 2;
  while (i < in.size() && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';')) {
    if (++i == kMaxSequence) return {kMaxSequence, Step::Kind::kOverlong, 0, {}};
  }
  if (i == in.size() && !atEnd) return Incomplete();
  if (i == in.size() || !IsFinalByte(At(in, i))) return i == 2 ? KeyStep(2, kAlt, "O") : UnknownStep(i);
  const auto fields = ParseFields(in.substr(2, i - 2));
  const std::size_t length = i + 1;
  if (!fields) return UnknownStep(length);
  // SS3 puts a lone modifier parameter in the first field ("ESC O 5 A"), "1;5" in the second.
  return LetterStep(length, Ss3LetterKey(in[i]), *fields, fields->count == 2 ? 1 : 0);
}

Step DecodeEscape(std::string_view in, bool atEnd) {
  if (in.size() == 1) return atEnd ? KeyStep(1, 0, "esc") : Incomplete();
  const char next = in[1];
  if (next == '[') return DecodeCsi(in, atEnd);
  if (next == 'O') return DecodeSs3(in, atEnd);
  if (next == kEsc) {
    if (in.size() == 2) return atEnd ? KeyStep(2, kAlt, "esc") : Incomplete();
    if (in[2] != '[' && in[2] != 'O') return KeyStep(2, kAlt, "esc");
    // ESC before a whole sequence: Alt held with that key.
    Step inner = DecodeEscape(in.substr(1), atEnd);
    if (inner.length == 0) return Incomplete();
    if (inner.length == 2) return KeyStep(2, kAlt, "esc");  // ESC ESC [ x: Alt+Esc, then the rest
    if (inner.kind == Step::Kind::kNothing) return KeyStep(1, 0, "esc");
    inner.length += 1;
    inner.modifiers |= kAlt;
    return inner;
  }
  Step inner = DecodeText(in.substr(1), atEnd);
  if (inner.length == 0) return Incomplete();
  inner.length += 1;
  inner.modifiers |= kAlt;
  return inner;
}

Step DecodeOne(std::string_view in, bool atEnd) {
  return in[0] == kEsc ? DecodeEscape(in, atEnd) : DecodeText(in, atEnd);
}

std::string UnknownName(std::string_view sequence) {
  std::string name = "unknown:";
  for (const char c : sequence.substr(1)) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7f) {
      name += c;
    } else {
      name += Hex(b);
    }
  }
  return name;
}

}  // namespace

std::size_t KeyDecoder::Decode(std::string_view bytes, bool atEnd, std::vector<std::string>& out) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (skippingOverlong_) {
      const unsigned char b = At(bytes, pos);
      if (IsParameterByte(b) || IsIntermediateByte(b)) {
        ++pos;
        continue;
      }
      skippingOverlong_ = false;
      if (IsFinalByte(b)) ++pos;
      continue;
    }
    Step step = DecodeOne(bytes.substr(pos), atEnd);
    if (step.length == 0) break;
    switch (step.kind) {
      case Step::Kind::kKey:
        out.push_back(step.modifiers == 0 ? std::move(step.base) : KeyName(step.modifiers, step.base));
        break;
      case Step::Kind::kOverlong:
        skippingOverlong_ = true;
        [[fallthrough]];
      case Step::Kind::kUnknown:
        out.push_back(UnknownName(bytes.substr(pos, step.length)));
        break;
      case Step::Kind::kNothing:
        break;
    }
    pos += step.length;
  }
  return pos;
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<std::string>& out) {
  if (held_.empty()) {
    const std::size_t used = Decode(bytes, false, out);
    held_.assign(bytes.substr(used));
    return;
  }
  held_.append(bytes);
  const std::size_t used = Decode(held_, false, out);
  held_.erase(0, used);
}

void KeyDecoder::Flush(std::vector<std::string>& out) {
  Decode(held_, true, out);
  held_.clear();
  skippingOverlong_ = false;
}

bool KeyDecoder::Pending() const { return !held_.empty() || skippingOverlong_; }

std::vector<std::string> DecodeKeys(std::string_view bytes) {
  std::vector<std::string> keys;
  KeyDecoder decoder;
  decoder.Feed(bytes, keys);
  decoder.Flush(keys);
  return keys;
}

}  // namespace ui
