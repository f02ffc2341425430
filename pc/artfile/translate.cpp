#include <cstring>

#include "pc/artfile/artfile.h"

namespace pc::artfile {
namespace {

// The console's colour numbers for the PC's: the two count red, green and blue the other way.
constexpr char kAnsiColour[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A translator that reads a byte at a time and holds a code until it is whole.
class HeldCodes : public Translator {
 public:
  void Feed(const std::uint8_t* bytes, std::size_t count, std::string& out) override {
    for (std::size_t i = 0; i < count; ++i) Byte(bytes[i], out);
  }
  void Finish(std::string& out) override {
    out += held_;
    held_.clear();
  }

 protected:
  virtual void Byte(std::uint8_t b, std::string& out) = 0;
  std::string held_;
};

// PCBoard's codes: @X and two hex digits (background, then foreground) for a colour, @CLS@ to
// clear the screen, @POS:n@ to go to column n. Any other @ is text.
class PcBoard : public HeldCodes {
 private:
  void Byte(std::uint8_t b, std::string& out) override {
    if (held_.empty()) {
      if (b == '@') {
        held_ += '@';
      } else {
        out += static_cast<char>(b);
      }
      return;
    }
    held_ += static_cast<char>(b);
    const std::size_t n = held_.size();
    if (held_[1] == 'X' || held_[1] == 'x') {
      if (n < 4) {
        if (n == 3 && HexDigit(b) < 0) Flush(out);
        return;
      }
      const int bg = HexDigit(static_cast<std::uint8_t>(held_[2]));
      const int fg = HexDigit(b);
      if (fg < 0) {
        Flush(out);
        return;
      }
      out += AttributeSgr(static_cast<std::uint8_t>(bg << 4 | fg));
      held_.clear();
      return;
    }
    static constexpr std::string_view kCls = "@CLS@", kPos = "@POS:";
    if (n <= kCls.size() && kCls.substr(0, n) == held_) {
      if (n == kCls.size()) {
        out += "\x1B[2J\x1B[H";
        held_.clear();
      }
      return;
    }
    if (n <= kPos.size() && kPos.substr(0, n) == held_) return;
    if (n > kPos.size() && held_.compare(0, kPos.size(), kPos) == 0) {
      if (b >= '0' && b <= '9' && n < kPos.size() + 4) return;
      if (b == '@' && n > kPos.size() + 1) {
        out += "\x1B[" + held_.substr(kPos.size(), n - kPos.size() - 1) + "G";
        held_.clear();
        return;
      }
    }
    Flush(out);
  }
  // Not a code after all: its bytes are text, the last perhaps the start of another.
  void Flush(std::string& out) {
    const char last = held_.back();
    held_.pop_back();
    out += held_;
    held_.clear();
    Byte(static_cast<std::uint8_t>(last), out);
  }
};

// Avatar/0: ^L clears the screen (cyan on black), ^Y c n repeats c n times, and after ^V: ^A a
// sets the attribute, ^B blink, ^C ^D ^E ^F move up, down, left and right, ^G clears to the end
// of the line, ^H r c moves to row r, column c.
class Avatar : public HeldCodes {
 private:
  void Byte(std::uint8_t b, std::string& out) override {
    if (held_.empty()) {
      if (b == 0x0C) {
        attribute_ = 3;
        out += "\x1B[2J\x1B[H" + AttributeSgr(attribute_);
      } else if (b == 0x19 || b == 0x16) {
        held_ += static_cast<char>(b);
      } else {
        out += static_cast<char>(b);
      }
      return;
    }
    held_ += static_cast<char>(b);
    const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(held_[i]); };
    const std::size_t n = held_.size();
    if (at(0) == 0x19) {
      if (n < 3) return;
      out.append(at(2), static_cast<char>(at(1)));
      held_.clear();
      return;
    }
    switch (at(1)) {
      case 0x01:
        if (n < 3) return;
        attribute_ = at(2);
        out += AttributeSgr(attribute_);
        break;
      case 0x02:
        attribute_ |= 0x80;
        out += AttributeSgr(attribute_);
        break;
      case 0x03: out += "\x1B[A"; break;
      case 0x04: out += "\x1B[B"; break;
      case 0x05: out += "\x1B[D"; break;
      case 0x06: out += "\x1B[C"; break;
      case 0x07: out += "\x1B[K"; break;
      case 0x08:
        if (n < 4) return;
        out += "\x1B[" + std::to_string(at(2)) + ";" + std::to_string(at(3)) + "H";
        break;
      default: break;  // a command this level does not have
    }
    held_.clear();
  }

  std::uint8_t attribute_ = 3;
};

}  // namespace

std::string AttributeSgr(std::uint8_t attribute) {
  std::string sgr = "\x1B[0;";
  if (attribute & 0x08) sgr += "1;";
  if (attribute & 0x80) sgr += "5;";
  sgr += '3';
  sgr += kAnsiColour[attribute & 7];
  sgr += ";4";
  sgr += kAnsiColour[(attribute >> 4) & 7];
  sgr += 'm';
  return sgr;
}

std::unique_ptr<Translator> TranslatorOf(Kind kind) {
  if (kind == Kind::kPcBoard) return std::make_unique<PcBoard>();
  if (kind == Kind::kAvatar) return std::make_unique<Avatar>();
  return nullptr;
}

}  // namespace pc::artfile
