#include "ui/text/keys.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace ui {
namespace {

constexpr char kEsc = '\x1b';
// A control sequence that runs this long without its final byte is reported as unknown instead of
// being held, so a stream of garbage cannot make the decoder buffer without bound.
constexpr std::size_t kMaxSequence = 64;

constexpr Modifiers kShift = Modifiers::kShift;
constexpr Modifiers kAlt = Modifiers::kAlt;
constexpr Modifiers kCtrl = Modifiers::kCtrl;
constexpr Modifiers kNoModifiers = Modifiers::kNone;
// The event type kitty's protocol adds to the modifier parameter ("1:3"): 1 press, 2 repeat, 3 release.
constexpr std::uint32_t kReleaseEvent = 3;

bool IsParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3f; }
bool IsIntermediateByte(unsigned char b) { return b >= 0x20 && b <= 0x2f; }
bool IsFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7e; }
unsigned char At(std::string_view in, std::size_t i) { return static_cast<unsigned char>(in[i]); }

/// The one place that decodes modifiers: a sequence's modifier parameter is 1 + the bits (1 or absent:
/// none). Bits terminals add for locks and rarer keys (caps lock, num lock, hyper) are ignored.
Modifiers ModifiersFromParameter(std::uint32_t m) {
  constexpr auto kKnown = static_cast<std::uint32_t>(kShift | kAlt | kCtrl | Modifiers::kMeta);
  return m <= 1 ? kNoModifiers : static_cast<Modifiers>((m - 1) & kKnown);
}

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
  Key key;  ///< the key found; for kUnknown and kOverlong its sequence is taken from the input
};

Step Incomplete() { return {}; }
Step KeyStep(std::size_t length, Modifiers modifiers, Key::Base base) {
  return {length, Step::Kind::kKey, Key{modifiers, std::move(base)}};
}
Step UnknownStep(std::size_t length) { return {length, Step::Kind::kUnknown, {}}; }
Step NothingStep(std::size_t length) { return {length, Step::Kind::kNothing, {}}; }

/// The key of a C0 control byte or DEL.
Step ControlStep(unsigned char b) { return {1, Step::Kind::kKey, ControlCharacterKey(b)}; }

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

/// The code point of a valid UTF-8 character of `length` bytes at the front of `in`.
char32_t CodePoint(std::string_view in, std::size_t length) {
  char32_t cp = At(in, 0) & (0x7fU >> length);
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (At(in, i) & 0x3fU);
  return cp;
}

/// A key that starts with a byte other than ESC: a control, a character, or a byte that is not UTF-8.
Step DecodeText(std::string_view in, bool atEnd) {
  const unsigned char b = At(in, 0);
  if (b < 0x20 || b == 0x7f) return ControlStep(b);
  if (b < 0x80) return KeyStep(1, kNoModifiers, char32_t{b});
  const std::size_t length = Utf8Length(in);
  if (length == kCutShort && !atEnd) return Incomplete();
  if (length == 0 || length == kCutShort) return KeyStep(1, kNoModifiers, InvalidByte{b});
  return KeyStep(length, kNoModifiers, CodePoint(in, length));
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
  const Modifiers modifiers = ModifiersFromParameter(modifier.value);
  if (cp < 0x20 || cp == 0x7f) {
    Step step = ControlStep(static_cast<unsigned char>(cp));
    step.length = length;
    step.key.modifiers |= modifiers;
    return step;
  }
  const bool character = cp < 0x7f || (cp >= 0xa0 && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff) &&
                                       (cp < 0xe000 || cp > 0xf8ff));  // kitty puts its keys in private use
  if (!character) return UnknownStep(length);
  return KeyStep(length, modifiers, static_cast<char32_t>(cp));
}

/// Named keys of "CSI n ~" sequences (VT220, xterm, tmux, rxvt, the Linux console).
std::optional<NamedKey> TildeKey(std::uint32_t n) {
  switch (n) {
    case 1: case 7: return NamedKey::kHome;
    case 2: return NamedKey::kInsert;
    case 3: return NamedKey::kDelete;
    case 4: case 8: return NamedKey::kEnd;
    case 5: return NamedKey::kPgUp;
    case 6: return NamedKey::kPgDown;
    case 11: return FunctionKey(1);
    case 12: return FunctionKey(2);
    case 13: return FunctionKey(3);
    case 14: return FunctionKey(4);
    case 15: return FunctionKey(5);
    case 17: return FunctionKey(6);
    case 18: return FunctionKey(7);
    case 19: return FunctionKey(8);
    case 20: return FunctionKey(9);
    case 21: return FunctionKey(10);
    case 23: return FunctionKey(11);
    case 24: return FunctionKey(12);
    case 25: return FunctionKey(13);
    case 26: return FunctionKey(14);
    case 28: return FunctionKey(15);
    case 29: return FunctionKey(16);
    case 31: return FunctionKey(17);
    case 32: return FunctionKey(18);
    case 33: return FunctionKey(19);
    case 34: return FunctionKey(20);
    default: return std::nullopt;
  }
}

/// Named keys by the final byte of "CSI [1;m] X" and "SS3 [m] X"; `implied` holds modifiers that the
/// final byte itself carries (shift for back-tab, rxvt's shifted and controlled arrows).
struct LetterKey {
  std::optional<Key::Base> base;  ///< nothing: the final byte names no key
  Modifiers implied = kNoModifiers;
};

LetterKey CsiLetterKey(char final) {
  switch (final) {
    case 'A': return {NamedKey::kUp};
    case 'B': return {NamedKey::kDown};
    case 'C': return {NamedKey::kRight};
    case 'D': return {NamedKey::kLeft};
    case 'E': return {NamedKey::kBegin};
    case 'F': return {NamedKey::kEnd};
    case 'H': return {NamedKey::kHome};
    case 'P': return {FunctionKey(1)};
    case 'Q': return {FunctionKey(2)};
    case 'R': return {FunctionKey(3)};
    case 'S': return {FunctionKey(4)};
    case 'Z': return {NamedKey::kTab, kShift};
    case 'a': return {NamedKey::kUp, kShift};
    case 'b': return {NamedKey::kDown, kShift};
    case 'c': return {NamedKey::kRight, kShift};
    case 'd': return {NamedKey::kLeft, kShift};
    default: return {};
  }
}

LetterKey Ss3LetterKey(char final) {
  switch (final) {
    case 'a': return {NamedKey::kUp, kCtrl};
    case 'b': return {NamedKey::kDown, kCtrl};
    case 'c': return {NamedKey::kRight, kCtrl};
    case 'd': return {NamedKey::kLeft, kCtrl};
    case 'M': return {NamedKey::kEnter};
    case 'X': return {U'='};
    case 'Z': return {};  // not an SS3 key, unlike CSI Z
    default: break;
  }
  // The keypad in application mode: "*+,-./" and the digits.
  if (final >= 'j' && final <= 'y') return {static_cast<char32_t>(U"*+,-./0123456789"[final - 'j'])};
  return CsiLetterKey(final);
}

Step LetterStep(std::size_t length, LetterKey key, const Fields& fields, std::size_t modifierField) {
  if (!key.base || fields.count > modifierField + 1) return UnknownStep(length);
  const Fields::Field modifier = fields.count > modifierField ? fields.field[modifierField] : Fields::Field{};
  if (modifier.sub == kReleaseEvent) return NothingStep(length);
  return KeyStep(length, key.implied | ModifiersFromParameter(modifier.value), std::move(*key.base));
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
    return LetterStep(length, {TildeKey(n)}, *fields, 1);
  }
  if (final == 'u') {
    if (fields->count == 0 || fields->count > 2) return UnknownStep(length);
    return CodepointKey(length, fields->field[0].value, fields->field[1]);
  }
  return LetterStep(length, CsiLetterKey(final), *fields, 1);
}

Step DecodeCsi(std::string_view in, bool atEnd) {
  if (in.size() == 2) return atEnd ? KeyStep(2, kAlt, U'[') : Incomplete();
  if (in[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A ... ESC [ [ E
    if (in.size() == 3) return atEnd ? UnknownStep(3) : Incomplete();
    const char key = in[3];
    if (key >= 'A' && key <= 'E') return KeyStep(4, kNoModifiers, FunctionKey(1 + key - 'A'));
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
      return i == 2 ? KeyStep(2, kAlt, U'[') : UnknownStep(i);
    }
    if (i + 1 == kMaxSequence) return {kMaxSequence, Step::Kind::kOverlong, {}};
  }
  return atEnd ? UnknownStep(in.size()) : Incomplete();
}

Step DecodeSs3(std::string_view in, bool atEnd) {
  std::size_t i = 2;
  while (i < in.size() && ((in[i] >= '0' && in[i] <= '9') || in[i] == ';')) {
    if (++i == kMaxSequence) return {kMaxSequence, Step::Kind::kOverlong, {}};
  }
  if (i == in.size() && !atEnd) return Incomplete();
  if (i == in.size() || !IsFinalByte(At(in, i))) return i == 2 ? KeyStep(2, kAlt, U'O') : UnknownStep(i);
  const auto fields = ParseFields(in.substr(2, i - 2));
  const std::size_t length = i + 1;
  if (!fields) return UnknownStep(length);
  // SS3 puts a lone modifier parameter in the first field ("ESC O 5 A"), "1;5" in the second.
  return LetterStep(length, Ss3LetterKey(in[i]), *fields, fields->count == 2 ? 1 : 0);
}

Step DecodeEscape(std::string_view in, bool atEnd) {
  if (in.size() == 1) return atEnd ? KeyStep(1, kNoModifiers, NamedKey::kEsc) : Incomplete();
  const char next = in[1];
  if (next == '[') return DecodeCsi(in, atEnd);
  if (next == 'O') return DecodeSs3(in, atEnd);
  if (next == kEsc) {
    if (in.size() == 2) return atEnd ? KeyStep(2, kAlt, NamedKey::kEsc) : Incomplete();
    if (in[2] != '[' && in[2] != 'O') return KeyStep(2, kAlt, NamedKey::kEsc);
    // ESC before a whole sequence: Alt held with that key.
    Step inner = DecodeEscape(in.substr(1), atEnd);
    if (inner.length == 0) return Incomplete();
    if (inner.length == 2) return KeyStep(2, kAlt, NamedKey::kEsc);  // ESC ESC [ x: Alt+Esc, then the rest
    if (inner.kind == Step::Kind::kNothing) return KeyStep(1, kNoModifiers, NamedKey::kEsc);
    inner.length += 1;
    inner.key.modifiers |= kAlt;
    return inner;
  }
  Step inner = DecodeText(in.substr(1), atEnd);
  if (inner.length == 0) return Incomplete();
  inner.length += 1;
  inner.key.modifiers |= kAlt;
  return inner;
}

Step DecodeOne(std::string_view in, bool atEnd) {
  return in[0] == kEsc ? DecodeEscape(in, atEnd) : DecodeText(in, atEnd);
}

}  // namespace

Key ControlCharacterKey(char32_t c) {
  switch (c) {
    case 0x00: return {kCtrl, U'@'};
    case 0x09: return {kNoModifiers, NamedKey::kTab};
    case 0x0a:
    case 0x0d: return {kNoModifiers, NamedKey::kEnter};
    case 0x1b: return {kNoModifiers, NamedKey::kEsc};
    case 0x7f: return {kNoModifiers, NamedKey::kBackspace};
    default: break;
  }
  if (c <= 0x1a) return {kCtrl, static_cast<char32_t>(U'a' + c - 1)};
  return {kCtrl, U"\\]^_"[c - 0x1c]};
}

std::size_t KeyDecoder::Decode(std::string_view bytes, bool atEnd, std::vector<Key>& out) {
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
        out.push_back(std::move(step.key));
        break;
      case Step::Kind::kOverlong:
        skippingOverlong_ = true;
        [[fallthrough]];
      case Step::Kind::kUnknown:
        // The whole sequence, also where an ESC before it would have meant Alt.
        out.push_back(Key{kNoModifiers, UnknownSequence{std::string(bytes.substr(pos, step.length))}});
        break;
      case Step::Kind::kNothing:
        break;
    }
    pos += step.length;
  }
  return pos;
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<Key>& out) {
  if (held_.empty()) {
    const std::size_t used = Decode(bytes, false, out);
    held_.assign(bytes.substr(used));
    return;
  }
  held_.append(bytes);
  const std::size_t used = Decode(held_, false, out);
  held_.erase(0, used);
}

void KeyDecoder::Flush(std::vector<Key>& out) {
  Decode(held_, true, out);
  held_.clear();
  skippingOverlong_ = false;
}

bool KeyDecoder::Pending() const { return !held_.empty() || skippingOverlong_; }

std::vector<Key> DecodeKeys(std::string_view bytes) {
  std::vector<Key> keys;
  KeyDecoder decoder;
  decoder.Feed(bytes, keys);
  decoder.Flush(keys);
  return keys;
}

void KeyReader::Feed(std::string_view bytes, Clock::time_point now, std::vector<Key>& out) {
  if (bytes.empty()) return;
  decoder_.Feed(bytes, out);
  deadline_.reset();
  if (decoder_.Pending()) deadline_ = now + kEscapeWait;
}

void KeyReader::Advance(Clock::time_point now, std::vector<Key>& out) {
  if (deadline_ && now >= *deadline_) Finish(out);
}

void KeyReader::Finish(std::vector<Key>& out) {
  decoder_.Flush(out);
  deadline_.reset();
}

}  // namespace ui
