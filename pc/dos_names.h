// DOS names over host names: the 8.3 form of a host name, the short alias of one that has
// none, DOS's wildcard match, the device names, and a folder's names given all at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pc {

std::string UpperCase(std::string_view s);

// The 8.3 form of a host name when it has one, else empty. A name such as con.ans has none:
// under DOS it would be the device.
std::string NativeDosName(const std::string& host);

// A name or a pattern as DOS compares them: base and extension padded to 8 and 3 characters, a
// "*" filled with "?".
using PaddedName = std::array<char, 11>;
PaddedName Padded(std::string_view name);

// DOS's wildcard match of an 8.3 name against an 8.3 pattern.
bool WildcardMatch(const PaddedName& pattern, const PaddedName& name);

// A device's name ("CON", "LPT1", ...), without extension or colon.
bool IsDeviceName(std::string_view base);

// "C:", ".\" and "\" prefixes name the current folder; the host uses "/". The folder and the
// name in it.
std::pair<std::string, std::string> SplitDosPath(std::string_view path);

// A folder's files under their DOS names, in the order given: native 8.3 names where the host
// name has one, aliases for the others (and for a second host name with the same 8.3 form).
struct FolderNames {
  struct Entry {
    std::string dos_name, host_name;
    PaddedName padded;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> by_dos_name;

  // The entry of a DOS name (any case), or null.
  const Entry* Find(std::string_view dos_name) const;
};

// `alias_tries` counts the aliases tried, for the tests of the near-linear naming.
FolderNames NameAll(std::vector<std::string> hosts, std::uint64_t& alias_tries);

}  // namespace pc
