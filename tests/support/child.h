// A test step run in a child process, for what only a whole process can change: its user, its
// mounts, its limits. The child reports back in words; an empty report means all went well.
#pragma once

#include <functional>
#include <string>

namespace test {

std::string InChild(const std::function<std::string()>& body);

// The effective user and group become nobody's (without the root's capabilities); the saved
// ones stay root's, so that BecomeRoot can take them back for the checks.
std::string BecomeNobody();
std::string BecomeRoot();

// A private mount namespace with a tmpfs of `bytes` over `dir`, which becomes the current
// folder. Returns why it could not be done, or an empty text.
std::string MountSmallTmpfs(const std::string& dir, std::size_t bytes);

}  // namespace test
