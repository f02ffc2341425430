/*
 * Paints a scene of mixed text and drawing commands onto a Page. Run splits the bytes into lines;
 * a command line goes through CommandLine and Command to the level-zero or level-one switch, which
 * reads base-36 arguments and draws through Graphics, while other lines go as raw text to a text
 * window written straight into the page's pixels. Colour, font, position, clipboard and button
 * style persist between commands, so order matters: a button needs a style before it and a paste
 * needs a filled clipboard. The scene stops early once the drawing work passes the budget.
 */
#include "pc/rip/scene.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "pc/raster/vga_font.h"
#include "pc/rip/text.h"

namespace pc::rip {
namespace {

constexpr char kSoh = 0x01;
constexpr char kStx = 0x02;
constexpr char kEsc = 0x1B;
constexpr char kEof = 0x1A;

// Button style flags.
constexpr int kClipboardButton = 1;
constexpr int kChisel = 8;
constexpr int kRecess = 16;
constexpr int kDropShadow = 32;
constexpr int kAutoStamp = 64;
constexpr int kIconButton = 128;
constexpr int kPlainButton = 256;
constexpr int kBevel = 512;
constexpr int kUnderlineHotKey = 2048;
constexpr int kRadioGroup = 16384;
// The flags are read from four base-36 digits, which reach 1679615, so this bit still fits; the
// second field has two digits and ends at 1295.
constexpr int kSunken = 32768;
// ... and of its second flags field.
constexpr int kCheckBoxGroup = 1;
constexpr int kHighlightHotKey = 2;
constexpr int kLeftJustify = 8;
constexpr int kRightJustify = 16;

struct CellSize {
  int width, height, columns, rows;
};
// The text window's five fonts: 8x8, 7x8, 8x14, 7x14 and 16x14 cells.
constexpr std::array<CellSize, 5> kCellSizes = {
    {{8, 8, 80, 43}, {7, 8, 91, 43}, {8, 14, 80, 25}, {7, 14, 91, 25}, {16, 14, 40, 25}}};

// The corners are inclusive and counted in cells of the current font, not pixels. The cursor is
// relative to the upper left corner, and column may rest one past the last cell until the next
// character wraps it.
struct TextWindow {
  int x0 = 0, y0 = 0, x1 = 79, y1 = 42;
  bool wrap = true;
  int size = 0;
  bool visible = true;
  int column = 0, row = 0;
  int foreground = 7, background = 0;
};

// Positive width and height override the corners a button command gives. Orient places the label:
// 0 above, 1 left, 3 right, 4 below, anything else inside.
struct ButtonStyle {
  int width = 0, height = 0, orient = 2, flags = 0, bevel = 0;
  int dfore = 15, dback = 0, bright = 15, dark = 8, surface = 7, group = 0, flags2 = 0;
  int underline = 15, corner = 7;
};

// The insets of the chisel's groove, by the button's height.
struct ChiselInset {
  int min_height, x, y;
};
// Searched from the front for the first min_height not above the button's height, so the rows must
// stay in descending order. The final 0 makes the search succeed for any height of at least 1.
constexpr std::array<ChiselInset, 9> kChiselInsets = {{{300, 13, 9},
                                                       {250, 11, 8},
                                                       {200, 10, 7},
                                                       {150, 8, 6},
                                                       {75, 7, 5},
                                                       {40, 6, 5},
                                                       {25, 4, 3},
                                                       {12, 3, 2},
                                                       {0, 1, 1}}};

// Drops the backslash before a backslash, bar or exclamation mark, so "a\|b" becomes "a|b". Before
// any other character, or at the very end, the backslash is kept as text.
std::string Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() &&
        (text[i + 1] == '\\' || text[i + 1] == '|' || text[i + 1] == '!')) {
      ++i;
    }
    out += text[i];
  }
  return out;
}

// Reads fixed-width MegaNums off the front of a command's arguments.
class Arguments {
 public:
  explicit Arguments(std::string_view text) : text_(text) {}
  // The next number of `digits` digits, or nothing once the arguments run out or go wrong.
  std::optional<int> Next(int digits) {
    // A failed read leaves pos_ where it was, so a later, narrower read can still take the digits
    // that are left.
    if (pos_ + static_cast<std::size_t>(digits) > text_.size()) return std::nullopt;
    const int value = MegaNum(text_.substr(pos_, static_cast<std::size_t>(digits)));
    if (value < 0) return std::nullopt;
    pos_ += static_cast<std::size_t>(digits);
    return value;
  }
  // Numbers that may be left off the end (reserved ones): 0 when missing.
  int Optional(int digits) { return Next(digits).value_or(0); }
  // Takes the unread tail as text without moving pos_; the min keeps substr within its allowed
  // start.
  std::string Rest() const { return Unescaped(text_.substr(std::min(pos_, text_.size()))); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Reads `count` numbers of two digits; false when any is missing.
template <std::size_t N>
bool Take(Arguments& args, std::array<int, N>& out) {
  // On failure the array may be partly filled, so callers return before using any of it.
  for (int& v : out) {
    const std::optional<int> n = args.Next(2);
    if (!n) return false;
    v = *n;
  }
  return true;
}

// Holds the whole state of one scene: the Graphics drawing state, the text window, and what one
// command leaves behind for later ones. One object runs one scene.
class Interpreter {
 public:
  // The reset blanks the page and restores its palette before any byte is read, so nothing the
  // caller had on the page shows through.
  Interpreter(Page& page, const FileLoader& load, std::uint64_t budget)
      : page_(page), graphics_(page), load_(load), budget_(budget) {
    Reset();
  }

  SceneResult Run(std::string_view bytes) {
    // The scene ends at the first 0x1A byte; without one, find gives npos and the min keeps the
    // whole length.
    bytes = bytes.substr(0, std::min(bytes.find(kEof), bytes.size()));
    std::string pending;  // a command line continued with a backslash
    std::size_t start = 0;
    while (start < bytes.size() && !result_.cut_short) {
      std::size_t end = bytes.find('\n', start);
      const bool ended = end != std::string_view::npos;
      if (!ended) end = bytes.size();
      std::string_view line = bytes.substr(start, end - start);
      start = ended ? end + 1 : end;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // A continuation is appended as it stands, without looking for a header, so even a line
      // starting with "!|" belongs to the command before it.
      if (!pending.empty()) {
        pending += line;
        if (Continues(pending)) continue;
        CommandLine(pending);
        pending.clear();
        continue;
      }
      const std::size_t header = RipStart(line);
      if (header == std::string_view::npos) {
        RawText(line);
        // Gives back the line break that the split removed. An unterminated last line gets none,
        // so the cursor stays behind its text; command lines send none either and so do not move
        // the cursor down.
        if (ended) RawText("\r\n");
        continue;
      }
      RawText(line.substr(0, header));
      // Skips the introducing byte, so the stored line starts at its first '|'.
      pending.assign(line.substr(header + 1));
      if (Continues(pending)) continue;
      CommandLine(pending);
      pending.clear();
    }
    // A scene that ends on a continuation backslash still runs the commands gathered so far.
    if (!pending.empty() && !result_.cut_short) CommandLine(pending);
    return result_;
  }

 private:
  // Where a line's commands begin (the '!' or SOH/STX before them), if it has any.
  std::size_t RipStart(std::string_view line) const {
    // With commands switched off by an escape sequence, each line is treated as plain text.
    if (!rip_on_) return std::string_view::npos;
    if (line.size() >= 2 && line[0] == '!' && line[1] == '|') return 0;
    // Unlike '!', which counts only in the first column, a SOH or STX may follow text on the same
    // line; that text is printed first.
    const std::size_t soh = line.find_first_of(std::string_view("\x01\x02", 2));
    if (soh != std::string_view::npos && soh + 1 < line.size() && line[soh + 1] == '|') return soh;
    return std::string_view::npos;
  }

  // An odd number of backslashes at the end goes on to the next line; the last is dropped.
  static bool Continues(std::string& line) {
    std::size_t n = 0;
    while (n < line.size() && line[line.size() - 1 - n] == '\\') ++n;
    // An even run is made of escaped backslashes and ends the line. With three at the end, one is
    // dropped, two stay as an escaped pair, and the line goes on.
    if (n % 2 == 0) return false;
    line.pop_back();
    return true;
  }

  void CommandLine(std::string_view line) {
    // Commands are split at each '|' that no backslash escapes.
    std::size_t i = line.find('|');
    while (i != std::string_view::npos && i < line.size() && !result_.cut_short) {
      std::size_t j = i + 1;
      // The character after a backslash is stepped over unseen, so "\|" stays inside its command.
      // The escapes themselves are removed later, when the text argument is read.
      while (j < line.size() && line[j] != '|') {
        if (line[j] == '\\' && j + 1 < line.size()) ++j;
        ++j;
      }
      Command(line.substr(i + 1, j - i - 1));
      i = j;
    }
  }

  void Command(std::string_view command) {
    if (command.empty()) return;
    int level = 0;
    std::size_t pos = 0;
    // A leading digit 1 to 9 is the level and any further digits are sub-levels. "1U" gives level
    // 1 with pos 1 and runs; "10U" gives pos 2 and is passed over.
    if (command[0] >= '1' && command[0] <= '9') {
      level = command[0] - '0';
      pos = 1;
      while (pos < command.size() && command[pos] >= '0' && command[pos] <= '9') ++pos;
    }
    if (pos >= command.size()) return;
    const char type = command[pos];
    Arguments args(command.substr(pos + 1));
    if (level == 0) {
      LevelZero(type, args);
    } else if (level == 1 && pos == 1) {
      LevelOne(type, args);
    }  // other levels and sub-levels (block-mode transfers among them) are not a viewer's
    // Unknown and ignored commands are counted too.
    ++result_.commands;
    // Tested after each command, so a command that crosses the budget is still finished and the
    // ones after it are skipped.
    if (graphics_.work() > budget_) result_.cut_short = true;
  }

  // While this is false, drawing commands still read their arguments but paint nothing; commands
  // that set colours, styles or fonts keep working.
  bool Draws() const { return viewport_defined_; }

  void LevelZero(char type, Arguments& args) {
    switch (type) {
      case 'w': return SetTextWindow(args);
      case 'v': {
        std::array<int, 4> v{};
        if (!Take(args, v)) return;
        // Four zeros or reversed corners switch drawing off. Graphics then keeps its former
        // viewport, which goes unused until a valid one arrives or the scene is reset.
        viewport_defined_ =
            !(v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0) && v[2] >= v[0] && v[3] >= v[1];
        if (viewport_defined_) graphics_.SetViewport({v[0], v[1], v[2], v[3]});
        return;
      }
      case '*': return Reset();
      case 'e': return EraseTextWindow();
      case 'E':
        if (Draws()) graphics_.ClearViewport();
        return;
      case 'g': {
        std::array<int, 2> v{};
        if (!Take(args, v)) return;
        // The cursor is relative to the window, so in columns 10 to 20 the highest column is 10.
        text_.column = std::clamp(v[0], 0, text_.x1 - text_.x0);
        text_.row = std::clamp(v[1], 0, text_.y1 - text_.y0);
        return;
      }
      case 'H': text_.column = text_.row = 0; return;
      case '>': return EraseToEndOfLine();
      case 'c':
        if (const auto c = args.Next(2)) graphics_.SetColour(*c);
        return;
      case 'Q': {
        std::array<int, 16> v{};
        if (!Take(args, v)) return;
        // All sixteen numbers were read before the first is stored, so a short command leaves the
        // palette whole. Pixels hold indexes, so a change also recolours what is already painted.
        for (std::size_t i = 0; i < 16; ++i)
          page_.palette[i] = static_cast<std::uint8_t>(v[i] & 63);
        return;
      }
      case 'a': {
        std::array<int, 2> v{};
        if (!Take(args, v)) return;
        page_.palette[static_cast<std::size_t>(v[0] & 15)] = static_cast<std::uint8_t>(v[1] & 63);
        return;
      }
      case 'W':
        if (const auto m = args.Next(2))
          graphics_.SetWriteMode(*m == 1 ? WriteMode::kXor : WriteMode::kCopy);
        return;
      case 'm': {
        std::array<int, 2> v{};
        if (Take(args, v)) position_ = {v[0], v[1]};
        return;
      }
      case 'T': return Text(position_, args.Rest());
      case '@': {
        std::array<int, 2> v{};
        if (Take(args, v)) Text({v[0], v[1]}, args.Rest());
        return;
      }
      case 'Y': {
        std::array<int, 3> v{};
        if (!Take(args, v)) return;
        // Out-of-range fonts and sizes are pulled to the nearest allowed value rather than
        // refused, so the text still appears.
        font_ = {std::clamp(v[0], 0, 10), v[1] == 1, std::clamp(v[2], 1, 10)};
        return;
      }
      case 'X': {
        std::array<int, 2> v{};
        if (Take(args, v) && Draws()) graphics_.PutPixel(v[0], v[1], graphics_.colour());
        return;
      }
      case 'L':
      case 'R':
      case 'B': {
        std::array<int, 4> v{};
        if (!Take(args, v) || !Draws()) return;
        if (type == 'L') graphics_.Line(v[0], v[1], v[2], v[3]);
        if (type == 'R') graphics_.Rectangle(v[0], v[1], v[2], v[3]);
        if (type == 'B') graphics_.Bar(v[0], v[1], v[2], v[3]);
        return;
      }
      case 'C': {
        std::array<int, 3> v{};
        // A circle is an arc that goes all the way round, which gives it the same aspect
        // correction as other arcs.
        if (Take(args, v) && Draws()) graphics_.Arc(v[0], v[1], 0, 360, v[2]);
        return;
      }
      case 'A':
      case 'I': {
        std::array<int, 5> v{};
        if (!Take(args, v) || !Draws()) return;
        if (type == 'A') graphics_.Arc(v[0], v[1], v[2], v[3], v[4]);
        if (type == 'I') graphics_.PieSlice(v[0], v[1], v[2], v[3], v[4]);
        return;
      }
      case 'O':
      case 'V':
      case 'i': {
        std::array<int, 6> v{};
        if (!Take(args, v) || !Draws()) return;
        if (type == 'i') {
          graphics_.EllipseSlice(v[0], v[1], v[2], v[3], v[4], v[5]);
        } else {
          graphics_.EllipseArc(v[0], v[1], v[2], v[3], v[4], v[5]);
        }
        return;
      }
      case 'o': {
        std::array<int, 4> v{};
        if (Take(args, v) && Draws()) graphics_.FillEllipse(v[0], v[1], v[2], v[3]);
        return;
      }
      case 'Z': {
        std::array<int, 9> v{};
        if (!Take(args, v) || !Draws()) return;
        // Four control points take the first eight numbers; the ninth is the number of segments.
        graphics_.Bezier({Point{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}}, v[8]);
        return;
      }
      case 'P':
      case 'p':
      case 'l': return Poly(type, args);
      case 'F': {
        std::array<int, 3> v{};
        if (Take(args, v) && Draws()) graphics_.FloodFill(v[0], v[1], v[2]);
        return;
      }
      case '=': {
        const auto style = args.Next(2);
        // The pattern takes four digits and must be present for each style, even one that does not
        // use it. The cast below keeps its low 16 bits.
        const auto pattern = args.Next(4);
        const auto thick = args.Next(2);
        if (style && pattern && thick) {
          graphics_.SetLineStyle(*style, static_cast<std::uint16_t>(*pattern), *thick);
        }
        return;
      }
      case 'S': {
        std::array<int, 2> v{};
        if (Take(args, v)) graphics_.SetFillStyle(v[0], v[1]);
        return;
      }
      case 's': {
        std::array<int, 9> v{};
        if (!Take(args, v)) return;
        std::array<std::uint8_t, 8> rows{};
        // Two digits can reach 1295, and the cast keeps the low eight bits as one pattern row;
        // "73" is 7 * 36 + 3 = 255, a full row.
        for (std::size_t i = 0; i < 8; ++i) rows[i] = static_cast<std::uint8_t>(v[i]);
        graphics_.SetFillPattern(rows, v[8]);
        return;
      }
      default: return;  // '#' and the unknown: nothing to draw
    }
  }

  void LevelOne(char type, Arguments& args) {
    switch (type) {
      case 'T': {
        std::array<int, 4> v{};
        if (!Take(args, v)) return;
        region_ = Box{v[0], v[1], v[2], v[3]};
        // Each line of region text starts here and moves it down, so setting a region again starts
        // over at its top.
        region_y_ = v[1];
        return;
      }
      case 't': {
        const auto justify = args.Next(1);
        // The digit before the text is 1 for a justified line; any other valid digit leaves it
        // flush left. Without an open region the text is dropped.
        if (justify && region_) RegionText(*justify == 1, args.Rest());
        return;
      }
      case 'E': region_.reset(); return;
      case 'C': {
        std::array<int, 4> v{};
        if (!Take(args, v) || !Draws() || v[2] < v[0] || v[3] < v[1]) return;
        // The clipboard keeps its own copy of the pixels, so later drawing does not change what is
        // pasted.
        clipboard_ = graphics_.GetImage({v[0], v[1], v[2], v[3]});
        return;
      }
      case 'P': {
        std::array<int, 3> v{};
        if (Take(args, v) && Draws() && clipboard_)
          graphics_.PutImage(v[0], v[1], *clipboard_, ModeOf(v[2]));
        return;
      }
      case 'I': return LoadIcon(args);
      case 'B': return SetButtonStyle(args);
      case 'U': return Button(args);
      case 'G': {
        std::array<int, 6> v{};
        // The first four numbers are the box and the sixth is the target line; the fifth has to be
        // present but is not passed on.
        if (Take(args, v)) graphics_.CopyLines({v[0], v[1], v[2], v[3]}, v[5]);
        return;
      }
      // Mouse fields (M, K), the icon writer (W), variables (D), queries (ESC, F) and other
      // scenes (R) ask a terminal for what a viewer does not do.
      default: return;
    }
  }

  // Unknown modes fall back to plain copying, so an image is still shown.
  static WriteMode ModeOf(int mode) {
    switch (mode) {
      case 1: return WriteMode::kXor;
      case 2: return WriteMode::kOr;
      case 3: return WriteMode::kAnd;
      case 4: return WriteMode::kNot;
      default: return WriteMode::kCopy;
    }
  }

  // Serves both the constructor and the reset command. The empty braces give Box its default
  // corners, the full page. It does not itself set the colour, font, position or button style.
  void Reset() {
    page_.palette = kDefaultPalette;
    std::fill(page_.pixels.begin(), page_.pixels.end(), 0);
    graphics_.SetViewport({});
    viewport_defined_ = true;
    text_ = TextWindow{};
    clipboard_.reset();
    region_.reset();
  }

  void Poly(char type, Arguments& args) {
    const auto n = args.Next(2);
    if (!n || *n < 2) return;
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(*n));
    // Fewer points than announced means nothing is drawn, not a shortened shape.
    for (int i = 0; i < *n; ++i) {
      const auto x = args.Next(2);
      const auto y = args.Next(2);
      if (!x || !y) return;
      points.push_back({*x, *y});
    }
    if (!Draws()) return;
    if (type == 'p') {
      graphics_.FillPolygon(points);
    } else {
      // 'P' joins the last point to the first; 'l' leaves the line open.
      graphics_.Polyline(points, type == 'P');
    }
  }

  void Text(Point at, const std::string& text) {
    if (!Draws()) return;
    const int advance = DrawText(graphics_, font_, at.x, at.y, graphics_.colour(), text);
    // The position moves past the text, so the next text command carries on where this one
    // stopped. Vertical text runs upward, hence the subtraction.
    position_ = font_.vertical ? Point{at.x, at.y - advance} : Point{at.x + advance, at.y};
  }

  void RegionText(bool justify, const std::string& text) {
    if (!Draws()) return;
    FontStyle style = font_;
    style.vertical = false;
    const int height = MetricsOf(style).height;
    // With a bottom line of 99 and a height of 8, a line starting at 92 ends on 99 and fits; at 93
    // it is dropped. region_y_ then stays put, so a lower font could still fit.
    if (region_y_ + height - 1 > region_->y1) return;  // off the bottom: dropped
    const int room = region_->x1 - region_->x0 + 1;
    int x = region_->x0;
    if (!justify) {
      DrawText(graphics_, style, x, region_y_, graphics_.colour(), text);
    } else {
      // The line's words spread so that it ends at the right margin.
      std::vector<std::string> words;
      std::size_t i = 0;
      // Runs of spaces count as one separator, and leading or trailing spaces produce no empty
      // words.
      while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t j = text.find(' ', i);
        if (i < text.size()) words.push_back(text.substr(i, j == std::string::npos ? j : j - i));
        i = j == std::string::npos ? text.size() : j;
      }
      int used = 0;
      for (const std::string& w : words) used += TextWidth(style, w);
      const int gaps = static_cast<int>(words.size()) - 1;
      // Words wider than the region leave no spare room instead of a negative amount, and are then
      // drawn without gaps.
      const int spare = std::max(room - used, 0);
      for (std::size_t k = 0; k < words.size(); ++k) {
        x += DrawText(graphics_, style, x, region_y_, graphics_.colour(), words[k]);
        // The first gaps take the remainder, one pixel each. With 17 spare pixels and 3 gaps the
        // gaps are 6, 6 and 5, which add up to 17. A single word has no gap and stays at the left.
        if (gaps > 0) x += spare / gaps + (static_cast<int>(k) < spare % gaps ? 1 : 0);
      }
    }
    region_y_ += height;
  }

  std::optional<Image> ReadIcon(std::string name) {
    // A caller may give no loader; icons are then treated as missing.
    if (!load_) return std::nullopt;
    // No folders in an icon's name; its extension is .ICN unless it names one.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos) return std::nullopt;
    if (name.find('.') == std::string::npos) name += ".ICN";
    std::string bytes;
    Image image;
    // An icon that cannot be loaded and one that cannot be decoded look the same to the callers.
    if (!load_(name, bytes) || !DecodeIcon(bytes, image)) return std::nullopt;
    return image;
  }

  void LoadIcon(Arguments& args) {
    std::array<int, 3> v{};
    if (!Take(args, v)) return;
    const auto to_clipboard = args.Next(1);
    // Steps over two digits that are not used, so that the name starts at the right character.
    args.Optional(2);
    if (!to_clipboard || !Draws()) return;
    std::string name = args.Rest();
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
    const std::optional<Image> icon = ReadIcon(name);
    if (!icon) return;  // a missing icon is left out
    graphics_.PutImage(v[0], v[1], *icon, ModeOf(v[2]));
    // The icon replaces the clipboard only on request, after it has been painted.
    if (*to_clipboard == 1) clipboard_ = *icon;
  }

  void SetButtonStyle(Arguments& args) {
    // Declarators in one statement are initialised from left to right, so the numbers are read in
    // the order written. These four are required; without them the former style stays in force.
    const auto w = args.Next(2), h = args.Next(2), orient = args.Next(2), flags = args.Next(4);
    if (!w || !h || !orient || !flags) return;
    ButtonStyle s;
    s.width = *w;
    s.height = *h;
    s.orient = *orient;
    s.flags = *flags;
    // From here on missing numbers become 0, not the defaults the struct declares.
    s.bevel = args.Optional(2);
    s.dfore = args.Optional(2);
    s.dback = args.Optional(2);
    s.bright = args.Optional(2);
    s.dark = args.Optional(2);
    s.surface = args.Optional(2);
    s.group = args.Optional(2);
    s.flags2 = args.Optional(2);
    s.underline = args.Optional(2);
    s.corner = args.Optional(2);
    button_ = s;
  }

  // Plain writing is used whatever write mode the scene has set, and pixels outside the viewport
  // are dropped.
  void HorizontalLine(int x0, int x1, int y, int colour) {
    for (int x = x0; x <= x1; ++x) graphics_.PutPixel(x, y, colour);
  }
  void VerticalLine(int x, int y0, int y1, int colour) {
    for (int y = y0; y <= y1; ++y) graphics_.PutPixel(x, y, colour);
  }
  // A frame `size` pixels wide around box: top and left in `light`, bottom and right in
  // `shade`, the two corners where they meet in `corner`.
  void Frame(const Box& b, int size, int light, int shade, int corner) {
    // The rings grow outward and leave the box itself untouched: for a left edge at 10 and size 2
    // they lie at 9 and 8. The corners come last because both colours have already been drawn over
    // them. Size 0 draws nothing.
    for (int i = 1; i <= size; ++i) {
      HorizontalLine(b.x0 - i, b.x1 + i, b.y0 - i, light);
      VerticalLine(b.x0 - i, b.y0 - i, b.y1 + i, light);
      HorizontalLine(b.x0 - i, b.x1 + i, b.y1 + i, shade);
      VerticalLine(b.x1 + i, b.y0 - i, b.y1 + i, shade);
      graphics_.PutPixel(b.x1 + i, b.y0 - i, corner);
      graphics_.PutPixel(b.x0 - i, b.y1 + i, corner);
    }
  }

  // Paints in layers: face, chisel, sunken edge, bevel, selection, recess and then the label.
  // Later steps build on the box the earlier ones leave, so their order matters.
  void Button(Arguments& args) {
    std::array<int, 5> v{};
    if (!Take(args, v)) return;
    const int selected = args.Optional(1);
    args.Optional(1);
    if (!Draws() || !button_) return;
    // A reference, not a copy: the flags changed by auto-stamping have to last for the buttons
    // that follow.
    ButtonStyle& s = *button_;
    // The text: icon, label and host command, split at "<>".
    const std::string text = args.Rest();
    std::array<std::string, 3> blocks;
    std::size_t from = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // "A<>OK<>X" gives icon "A", label "OK" and host command "X". Blocks left off the end stay
      // empty, and text after a third separator is dropped.
      const std::size_t at = text.find("<>", from);
      blocks[k] = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
      if (at == std::string::npos) break;
      from = at + 2;
    }
    Box base{v[0], v[1], v[2], v[3]};
    // With a width of 50 and a left edge at 10 the right edge becomes 59, since corners are
    // inclusive.
    if (s.width > 0 && s.height > 0) base = {v[0], v[1], v[0] + s.width - 1, v[1] + s.height - 1};
    if (s.flags & kClipboardButton) {
      if (!clipboard_) return;
      graphics_.PutImage(base.x0, base.y0, *clipboard_, WriteMode::kCopy);
      // The box takes the picture's size, so the frame and label fit what was painted rather than
      // the corners in the command.
      base.x1 = base.x0 + clipboard_->width - 1;
      base.y1 = base.y0 + clipboard_->height - 1;
    } else if (s.flags & kIconButton) {
      const std::optional<Image> icon = ReadIcon(blocks[0]);
      if (icon) {
        graphics_.PutImage(base.x0, base.y0, *icon, WriteMode::kCopy);
        base.x1 = base.x0 + icon->width - 1;
        base.y1 = base.y0 + icon->height - 1;
      } else {
        // Without its icon the button keeps at least one pixel each way, so its frame and label
        // are still drawn.
        base.x1 = std::max(base.x1, base.x0);
        base.y1 = std::max(base.y1, base.y0);
      }
    } else if (s.flags & kPlainButton) {
      if (base.x1 < base.x0 || base.y1 < base.y0) return;
      // The scene's own fill has to survive, because the next bar or polygon relies on it.
      const Graphics::FillState saved = graphics_.fill_state();
      graphics_.SetFillStyle(1, s.surface);
      graphics_.Bar(base.x0, base.y0, base.x1, base.y1);
      graphics_.SetFillState(saved);
    }
    if (base.x1 < base.x0 || base.y1 < base.y0) return;
    const int height = base.y1 - base.y0 + 1;
    if (s.flags & kChisel) {
      const auto inset =
          std::find_if(kChiselInsets.begin(), kChiselInsets.end(),
                       [height](const ChiselInset& c) { return height >= c.min_height; });
      // A button 30 lines high takes the row {25, 4, 3}; its groove then starts 4 pixels in from
      // the sides and 3 from the top and bottom.
      const Box groove{base.x0 + inset->x, base.y0 + inset->y, base.x1 - inset->x,
                       base.y1 - inset->y};
      const int saved = graphics_.colour();
      const std::uint16_t pattern = graphics_.line_pattern();
      const int thickness = graphics_.thickness();
      graphics_.SetLinePattern(0xFFFF, 1);
      graphics_.SetColour(s.dark);
      // Two outlines one pixel apart, dark to the upper left and bright to the lower right, look
      // like a cut groove. The bright one comes second and wins where they cross.
      graphics_.Rectangle(groove.x0, groove.y0, groove.x1 - 1, groove.y1 - 1);
      graphics_.SetColour(s.bright);
      graphics_.Rectangle(groove.x0 + 1, groove.y0 + 1, groove.x1, groove.y1);
      graphics_.SetColour(saved);
      graphics_.SetLinePattern(pattern, thickness);
    }
    if (s.flags & kSunken) {
      // Shrinking the box by 2 puts the one-pixel frame 1 pixel inside the button's edge. Dark and
      // bright trade places compared with the bevel, so the face looks pressed in.
      Frame({base.x0 + 2, base.y0 + 2, base.x1 - 2, base.y1 - 2}, 1, s.dark, s.bright, s.corner);
    }
    // base stays the face, while outer grows with the frames; labels inside align to the first and
    // labels outside keep clear of the second.
    Box outer = base;
    if (s.flags & kBevel) {
      Frame(base, s.bevel, s.bright, s.dark, s.corner);
      outer = {base.x0 - s.bevel, base.y0 - s.bevel, base.x1 + s.bevel, base.y1 + s.bevel};
    }
    const bool grouped = (s.flags & kRadioGroup) || (s.flags2 & kCheckBoxGroup);
    if ((selected & 1) && grouped) {
      // A pre-selected radio or check box button shows as clicked: inverted.
      for (int y = outer.y0; y <= outer.y1; ++y) {
        for (int x = outer.x0; x <= outer.x1; ++x) {
          // Pixels outside the viewport read as -1 and are skipped. The rest change to 15 minus
          // their index, so 7 becomes 8.
          const int p = graphics_.GetPixel(x, y);
          if (p >= 0) graphics_.PutPixel(x, y, p ^ 15);
        }
      }
    }
    if (s.flags & kAutoStamp) {
      // Saved before the recess and the label are drawn. Later buttons paste this picture and add
      // their own label, and the cleared flags keep them from framing it twice or stamping again.
      clipboard_ = graphics_.GetImage(outer);
      s.flags &= ~(kIconButton | kPlainButton | kChisel | kBevel | kAutoStamp | kSunken);
      s.flags |= kClipboardButton;
    }
    if (s.flags & kRecess) {
      const Box ring{outer.x0 - 1, outer.y0 - 1, outer.x1 + 1, outer.y1 + 1};
      // With outer starting at 10 the black ring lies at 9, the shaded ring at 8, and outer then
      // starts at 8.
      Frame(outer, 1, 0, 0, 0);
      Frame(ring, 1, s.dark, s.bright, s.corner);
      outer = {ring.x0 - 1, ring.y0 - 1, ring.x1 + 1, ring.y1 + 1};
    }
    // The third block, the host command, goes unused because nothing is sent from here.
    Label(s, base, outer, blocks[1], v[4]);
  }

  // Places and draws the label horizontally in the current font, then marks the hot key. It leaves
  // the text position of the scene alone.
  void Label(const ButtonStyle& s, const Box& base, const Box& outer, const std::string& label,
             int hotkey) {
    if (label.empty()) return;
    FontStyle style = font_;
    style.vertical = false;
    const int w = TextWidth(style, label);
    const int h = MetricsOf(style).height;
    const int indent = (s.flags & kChisel) ? 20 : 10;
    const auto across = [&](const Box& b) {
      if (s.flags2 & kLeftJustify) return b.x0 + indent;
      // The + 1 makes the last pixel land exactly indent pixels from the edge: with the edge at
      // 100, an indent of 10 and a width of 30, the text covers 61 to 90. Left justification wins
      // when both flags are set.
      if (s.flags2 & kRightJustify) return b.x1 - indent - w + 1;
      return b.x0 + (b.x1 - b.x0 + 1 - w) / 2;
    };
    Point at{};
    switch (s.orient) {
      // Above and below leave one blank line between text and frame; the left and right cases
      // leave two blank columns.
      case 0: at = {across(base), outer.y0 - h - 1}; break;
      case 1: at = {outer.x0 - w - 2, base.y0 + (base.y1 - base.y0 + 1 - h) / 2}; break;
      case 3: at = {outer.x1 + 3, base.y0 + (base.y1 - base.y0 + 1 - h) / 2}; break;
      case 4: at = {across(base), outer.y1 + 2}; break;
      default: at = {across(base), base.y0 + (base.y1 - base.y0 + 1 - h) / 2}; break;
    }
    // The shadow goes first so that the label covers it where they overlap.
    if (s.flags & kDropShadow) DrawText(graphics_, style, at.x + 1, at.y + 1, s.dback, label);
    DrawText(graphics_, style, at.x, at.y, s.dfore, label);
    // The hot key's first appearance in the label, underlined or drawn in its own colour.
    if (!(s.flags & kUnderlineHotKey) && !(s.flags2 & kHighlightHotKey)) return;
    // Folds ASCII letters so that the hot key matches either case in the label.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    std::size_t k = 0;
    while (k < label.size() && upper(label[k]) != upper(static_cast<char>(hotkey))) ++k;
    if (k == label.size()) return;
    // The key's place is found by measuring the text before it, since characters may differ in
    // width.
    const int x = at.x + TextWidth(style, std::string_view(label).substr(0, k));
    const std::string_view ch = std::string_view(label).substr(k, 1);
    if (s.flags2 & kHighlightHotKey) DrawText(graphics_, style, x, at.y, s.underline, ch);
    if (s.flags & kUnderlineHotKey) {
      HorizontalLine(x, x + TextWidth(style, ch) - 1, at.y + MetricsOf(style).base + 1,
                     s.underline);
    }
  }

  // The text window.
  const CellSize& Cell() const { return kCellSizes[static_cast<std::size_t>(text_.size)]; }

  void SetTextWindow(Arguments& args) {
    std::array<int, 4> v{};
    if (!Take(args, v)) return;
    const int wrap = args.Optional(1);
    // The clamp keeps the stored size a valid index into the cell table, which Cell relies on.
    const int size = std::clamp(args.Optional(1), 0, 4);
    const CellSize& cell = kCellSizes[static_cast<std::size_t>(size)];
    TextWindow next = text_;
    next.visible = !(v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0);
    // The upper left corner has to be limited first, because it is the lower bound for the other
    // one. A reversed window therefore shrinks to one row or column instead of becoming empty.
    next.x0 = std::min(v[0], cell.columns - 1);
    next.y0 = std::min(v[1], cell.rows - 1);
    next.x1 = std::clamp(v[2], next.x0, cell.columns - 1);
    next.y1 = std::clamp(v[3], next.y0, cell.rows - 1);
    next.wrap = wrap == 1;
    next.size = size;
    const bool same = next.x0 == text_.x0 && next.y0 == text_.y0 && next.x1 == text_.x1 &&
                      next.y1 == text_.y1 && next.size == text_.size;
    // Sending the same window again keeps the cursor, so text can go on where it was.
    if (!same) next.column = next.row = 0;
    text_ = next;
  }

  // Turns window cells into inclusive page pixels. In the 8x8 font, column 2 of a window starting
  // at cell 10 begins at (10 + 2) * 8 = 96.
  Box CellBox(int column, int row, int columns) const {
    const CellSize& c = Cell();
    const int x = (text_.x0 + column) * c.width;
    const int y = (text_.y0 + row) * c.height;
    return {x, y, std::min(x + columns * c.width - 1, kWidth - 1),
            std::min(y + c.height - 1, kHeight - 1)};
  }

  // Writes the page directly, so neither the viewport nor the write mode affects the text window.
  void FillScreenBox(const Box& b, int colour) {
    for (int y = std::max(b.y0, 0); y <= std::min(b.y1, kHeight - 1); ++y) {
      for (int x = std::max(b.x0, 0); x <= std::min(b.x1, kWidth - 1); ++x) {
        page_.pixels[static_cast<std::size_t>(y) * kWidth + x] = static_cast<std::uint8_t>(colour);
      }
    }
  }

  void EraseTextWindow() {
    const int rows = text_.y1 - text_.y0 + 1;
    // Erasing the window uses colour 0, while erasing to the end of a line uses the text
    // background.
    for (int r = 0; r < rows; ++r) FillScreenBox(CellBox(0, r, text_.x1 - text_.x0 + 1), 0);
    text_.column = text_.row = 0;
  }

  void EraseToEndOfLine() {
    // After a full line the cursor stands one past the end; the count is then 0 and nothing is
    // erased.
    const int columns = text_.x1 - text_.x0 + 1 - text_.column;
    if (columns > 0) FillScreenBox(CellBox(text_.column, text_.row, columns), text_.background);
  }

  void Scroll() {
    const CellSize& c = Cell();
    const Box top = CellBox(0, 0, text_.x1 - text_.x0 + 1);
    const int rows = text_.y1 - text_.y0 + 1;
    const int y_end = top.y0 + rows * c.height;
    // Goes from top to bottom so that each line is read before it is overwritten. A window of one
    // row copies nothing and is just cleared below.
    for (int y = top.y0; y + c.height < y_end && y + c.height < kHeight; ++y) {
      std::copy_n(&page_.pixels[static_cast<std::size_t>(y + c.height) * kWidth + top.x0],
                  top.x1 - top.x0 + 1,
                  &page_.pixels[static_cast<std::size_t>(y) * kWidth + top.x0]);
    }
    FillScreenBox(CellBox(0, rows - 1, text_.x1 - text_.x0 + 1), text_.background);
  }

  void NewLine() {
    if (text_.row < text_.y1 - text_.y0) {
      ++text_.row;
    } else if (text_.wrap) {
      Scroll();
    }
  }

  void PutChar(unsigned char ch) {
    const int columns = text_.x1 - text_.x0 + 1;
    // Wrapping waits for the next character, so a line that exactly fills the window and then ends
    // with CR LF takes one row, not two.
    if (text_.column >= columns) {
      if (!text_.wrap) return;
      text_.column = 0;
      NewLine();
    }
    const CellSize& c = Cell();
    const Box b = CellBox(text_.column, text_.row, 1);
    // The 14-line fonts take the 16-line font's glyph less its top and bottom lines.
    const raster::FontView font = c.height == 8 ? raster::VgaFont8x8() : raster::VgaFont8x16();
    const int skip = c.height == 8 ? 0 : 1;
    const std::uint8_t* glyph = font.Glyph(ch);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // The 16-wide cells show each glyph bit twice; the 7-wide cells stop before the eighth
        // bit.
        const int gx = c.width == 16 ? x / 2 : x;
        const bool on = (glyph[y + skip] & (0x80 >> gx)) != 0;
        const int sx = b.x0 + x, sy = b.y0 + y;
        if (sx < kWidth && sy < kHeight) {
          page_.pixels[static_cast<std::size_t>(sy) * kWidth + sx] =
              static_cast<std::uint8_t>(on ? text_.foreground : text_.background);
        }
      }
    }
    ++text_.column;
  }

  // Text outside commands, with the ANSI colour and erase sequences a scene may hold.
  void RawText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto ch = static_cast<unsigned char>(text[i]);
      if (ch == static_cast<unsigned char>(kEsc) && i + 1 < text.size() && text[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
        // A sequence cut off by the end of the text is dropped; it is not continued on the next
        // line.
        if (j >= text.size()) return;
        Sequence(text.substr(i + 2, j - i - 2), text[j]);
        i = j;
        continue;
      }
      // Sequences are handled before this test, so even a hidden window still obeys them,
      // including the one that switches commands back on.
      if (!text_.visible) continue;
      switch (ch) {
        case '\r': text_.column = 0; break;
        case '\n': NewLine(); break;
        case '\b': text_.column = std::max(text_.column - 1, 0); break;
        case '\t':
          // Moves to the next multiple of 8: column 5 goes to 8 and 8 goes to 16. The cap is one
          // past the last cell, so the next character wraps.
          text_.column = std::min((text_.column / 8 + 1) * 8, text_.x1 - text_.x0 + 1);
          break;
        case '\f': EraseTextWindow(); break;
        case 0x07:
        case 0x00:
        case kSoh:
        case kStx: break;
        default: PutChar(ch); break;
      }
    }
  }

  void Sequence(std::string_view parameters, char final) {
    std::vector<int> values;
    // -1 means no digit has been seen since the last semicolon, which tells "no parameters" apart
    // from a zero.
    int value = -1;
    for (const char c : parameters) {
      if (c == ';') {
        values.push_back(std::max(value, 0));
        value = -1;
      } else {
        value = std::max(value, 0) * 10 + (c - '0');
        // The cap keeps a long run of digits from overflowing: at most 9999 * 10 + 9 is ever
        // computed.
        value = std::min(value, 9999);
      }
    }
    // A parameter left empty counts as 0, so "5;;7" gives 5, 0, 7 and "1;" gives 1, 0; an empty
    // string gives no values at all.
    if (value >= 0 || !values.empty()) values.push_back(std::max(value, 0));
    const int first = values.empty() ? 0 : values[0];
    switch (final) {
      case '!':
        // Takes effect from the next line, because the current line was already sorted into text
        // or commands.
        if (first == 1) rip_on_ = false;
        if (first == 2) rip_on_ = true;
        return;
      case 'm': {
        // ANSI numbers red 1 and blue 4, the EGA the other way round, so those bits trade places:
        // 1 becomes 4 and 3 becomes 6.
        static constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
        if (values.empty()) values.push_back(0);
        for (const int v : values) {
          if (v == 0) {
            text_.foreground = 7;
            text_.background = 0;
          } else if (v == 1) {
            text_.foreground |= 8;
          } else if (v >= 30 && v <= 37) {
            // Keeps the bright bit: "1;31" first gives 7 | 8 = 15, then 8 | 4 = 12. Brightness
            // ends with parameter 0.
            text_.foreground = (text_.foreground & 8) | kAnsi[static_cast<std::size_t>(v - 30)];
          } else if (v >= 40 && v <= 47) {
            text_.background = kAnsi[static_cast<std::size_t>(v - 40)];
          }
        }
        return;
      }
      case 'J':
        if (first == 2) EraseTextWindow();
        return;
      case 'K': return EraseToEndOfLine();
      case 'H':
      case 'f': {
        // The sequence counts from 1 and the window from 0; a missing or zero parameter means the
        // first row or column.
        const int row = values.size() > 0 && values[0] > 0 ? values[0] - 1 : 0;
        const int column = values.size() > 1 && values[1] > 0 ? values[1] - 1 : 0;
        text_.row = std::min(row, text_.y1 - text_.y0);
        text_.column = std::min(column, text_.x1 - text_.x0);
        return;
      }
      default: return;
    }
  }

  Page& page_;
  Graphics graphics_;
  // Held by reference, so the caller's loader has to outlive the interpreter.
  const FileLoader& load_;
  std::uint64_t budget_;
  SceneResult result_;
  bool rip_on_ = true;
  bool viewport_defined_ = true;
  TextWindow text_;
  FontStyle font_;
  Point position_;
  std::optional<Image> clipboard_;
  // Empty until a region is opened; region text is ignored without one.
  std::optional<Box> region_;
  int region_y_ = 0;
  std::optional<ButtonStyle> button_;
};

}  // namespace

// Reads base 36 with either case of letter, so "1Z" is 1 * 36 + 35 = 71. Valid values are never
// negative at the lengths read here, at most four digits, which leaves -1 free to mean an empty or
// malformed number.
int MegaNum(std::string_view digits) {
  if (digits.empty()) return -1;
  int value = 0;
  for (const char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    if (d < 0) return -1;
    value = value * 36 + d;
  }
  return value;
}

// The data starts with width - 1 and height - 1 as little-endian 16-bit words, followed by the
// rows, each made of four bit planes. A false result leaves the image untouched.
bool DecodeIcon(std::string_view bytes, Image& image) {
  if (bytes.size() < 4) return false;
  const auto word = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                            static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  const int width = word(0) + 1;
  const int height = word(2) + 1;
  if (width > kWidth || height > kHeight) return false;
  // Each plane's row is padded to whole bytes: 10 pixels take 2 bytes, so a row of four planes
  // takes 8.
  const std::size_t plane = static_cast<std::size_t>((width + 7) / 8);
  const std::size_t row = 4 * plane;
  // Checked once for all rows, so the loops below stay within the data. Extra bytes at the end are
  // accepted.
  if (bytes.size() < 4 + row * static_cast<std::size_t>(height)) return false;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const std::size_t base = 4 + row * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) {
      int colour = 0;
      for (int p = 0; p < 4; ++p) {
        const auto b = static_cast<unsigned char>(
            bytes[base + static_cast<std::size_t>(p) * plane + static_cast<std::size_t>(x / 8)]);
        // The first plane holds the highest bit: a pixel set in planes 0 and 3 gets 8 | 1 = 9. The
        // leftmost pixel is the top bit of its byte.
        if (b & (0x80 >> (x % 8))) colour |= 8 >> p;
      }
      image.pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(colour);
    }
  }
  return true;
}

// Runs a scene on a fresh interpreter, so nothing carries over between calls except through the
// page, which is blanked first.
SceneResult DrawScene(std::string_view bytes, Page& page, const FileLoader& load,
                      std::uint64_t budget) {
  Interpreter interpreter(page, load, budget);
  return interpreter.Run(bytes);
}

}  // namespace pc::rip
