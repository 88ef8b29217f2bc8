// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ardune::decode {

// The batch's reading order (full paths ascending, letter case ignored, as
// the viewer sorts), worked out without Qt where that is certain to give the
// viewer's order: plain ASCII names whose full path is the current folder
// joined with the name, without "." or ".." parts or doubled slashes.
// Nothing otherwise. "-" (standard input) sorts as "-". `currentFolder` is
// an absolute path.
std::optional<std::vector<std::string>> PlainReadingOrder(const std::vector<std::string>& files,
                                                          const std::string& currentFolder);

} // namespace ardune::decode
