#include "pc/dos_names.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace pc {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool ValidDosChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

bool ValidDosPart(std::string_view part, std::size_t max) {
  if (part.size() > max) return false;
  return std::all_of(part.begin(), part.end(), ValidDosChar);
}

std::string Squeeze(std::string_view s, std::size_t max) {
  std::string out;
  for (char c : s)
    if (ValidDosChar(c) && out.size() < max) out.push_back(Upper(c));
  return out;
}

// A short form for a host name that fits no 8.3 name: up to six characters, "~", a number, and
// the last extension (cut to two characters and "~" when longer than three). The shape is the
// part that does not depend on the number.
struct AliasShape {
  std::string base;  // at most six characters
  std::string ext;   // empty, or "." and up to three characters
};

AliasShape ShapeOf(const std::string& host) {
  const std::size_t dot = host.rfind('.');
  const bool has_ext = dot != std::string::npos && dot > 0 && dot + 1 < host.size();
  AliasShape shape;
  shape.base = Squeeze(std::string_view(host).substr(0, has_ext ? dot : host.size()), 6);
  if (shape.base.empty()) shape.base = "FILE";
  if (!has_ext) return shape;
  const std::string_view ext_host = std::string_view(host).substr(dot + 1);
  std::string ext = Squeeze(ext_host, 3);
  if (ext_host.size() > 3) ext = Squeeze(ext_host, 2) + "~";
  if (!ext.empty()) shape.ext = "." + ext;
  return shape;
}

// How much of the base is kept beside a number of `digits` digits.
std::size_t KeptBase(std::size_t digits) { return 8 - std::min<std::size_t>(digits + 1, 7); }

std::string MakeAlias(const AliasShape& shape, std::uint32_t number) {
  const std::string digits = std::to_string(number);
  return shape.base.substr(0, KeptBase(digits.size())) + "~" + digits + shape.ext;
}

// Gives each host name its DOS name in turn. The smallest free number is found without trying
// the numbers again that an earlier name already used up: every alias with the same kept base,
// number width and extension is the same text, so one counter per such space of names remembers
// how far that space is taken. Names only ever become taken, so the result is the same as
// trying 1, 2, ... for each name, in time near the folder's size.
class AliasTable {
 public:
  // `natives`: each host name's native 8.3 form or empty; `taken`: the names given so far.
  AliasTable(const std::vector<std::string>& natives,
             const std::unordered_map<std::string, std::size_t>& taken, std::uint64_t& tries)
      : natives_(natives), taken_(taken), tries_(tries) {}

  std::string NewAlias(const std::string& host) {
    if (!native_made_) {  // most folders need no alias: the set is made for the first one
      native_made_ = true;
      for (const auto& n : natives_)
        if (!n.empty()) native_.insert(n);
    }
    const AliasShape shape = ShapeOf(host);
    std::uint32_t low = 1;
    for (std::size_t digits = 1; digits <= 9; ++digits, low *= 10) {
      const std::uint32_t high = low * 10 - 1;
      std::string space = shape.base.substr(0, KeptBase(digits));
      space += '/';
      space += static_cast<char>('0' + digits);
      space += shape.ext;
      std::uint32_t& next = next_[space];
      if (next < low) next = low;
      while (next <= high) {
        std::string candidate = MakeAlias(shape, next++);
        ++tries_;
        if (!native_.count(candidate) && !taken_.count(candidate)) return candidate;
      }
    }
    return shape.base + "~" + shape.ext;  // a thousand million names of one shape: unreachable
  }

 private:
  const std::vector<std::string>& natives_;
  const std::unordered_map<std::string, std::size_t>& taken_;
  std::uint64_t& tries_;
  bool native_made_ = false;
  std::unordered_set<std::string> native_;
  std::unordered_map<std::string, std::uint32_t> next_;
};

}  // namespace

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string NativeDosName(const std::string& host) {
  const std::size_t dot = host.find('.');
  const std::string_view base = std::string_view(host).substr(0, dot);
  const std::string_view ext =
      dot == std::string::npos ? std::string_view{} : std::string_view(host).substr(dot + 1);
  if (base.empty() || !ValidDosPart(base, 8) || !ValidDosPart(ext, 3)) return {};
  if (IsDeviceName(UpperCase(base))) return {};
  if (dot != std::string::npos && ext.empty()) return {};
  return UpperCase(host);
}

PaddedName Padded(std::string_view s) {
  PaddedName out;
  out.fill(' ');
  const std::size_t dot = s.find('.');
  auto put = [&out](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(at + i),
                  out.begin() + static_cast<std::ptrdiff_t>(at + width), '?');
        return;
      }
      out[at + i] = Upper(part[i]);
    }
  };
  put(s.substr(0, dot), 0, 8);
  if (dot != std::string_view::npos) put(s.substr(dot + 1), 8, 3);
  return out;
}

bool WildcardMatch(const PaddedName& pattern, const PaddedName& name) {
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

bool IsDeviceName(std::string_view base) {
  static constexpr std::string_view kNames[] = {"CON",  "PRN",  "AUX",  "NUL",  "LPT1", "LPT2",
                                                "LPT3", "COM1", "COM2", "COM3", "COM4", "CLOCK$"};
  for (std::string_view n : kNames)
    if (base == n) return true;
  return false;
}

std::pair<std::string, std::string> SplitDosPath(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  while (p.rfind("./", 0) == 0) p.erase(0, 2);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {".", p};
  return {slash == 0 ? "/" : p.substr(0, slash), p.substr(slash + 1)};
}

const FolderNames::Entry* FolderNames::Find(std::string_view dos_name) const {
  auto it = by_dos_name.find(UpperCase(dos_name));
  return it == by_dos_name.end() ? nullptr : &entries[it->second];
}

FolderNames NameAll(std::vector<std::string> hosts, std::uint64_t& alias_tries) {
  FolderNames names;
  names.entries.reserve(hosts.size());
  names.by_dos_name.reserve(hosts.size());
  std::vector<std::string> natives(hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) natives[i] = NativeDosName(hosts[i]);
  AliasTable aliases(natives, names.by_dos_name, alias_tries);
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    std::string& h = hosts[i];
    std::string n = natives[i];
    const std::size_t index = names.entries.size();
    if (n.empty() || !names.by_dos_name.try_emplace(n, index).second) {
      n = aliases.NewAlias(h);
      names.by_dos_name.emplace(n, index);
    }
    const PaddedName padded = Padded(n);
    names.entries.push_back({std::move(n), std::move(h), padded});
  }
  return names;
}

}  // namespace pc
