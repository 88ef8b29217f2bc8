// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/qt_build.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace ardune::decode {
namespace {

// Relative to this program's folder; set by the build from the install
// folders (../libexec/ardune by default).
constexpr const char* kLibexecFromBin = ARDUNE_LIBEXEC_FROM_BIN;
constexpr const char* kQtBuildName = "ardune-decode-qt";

} // namespace

int ContinueInQtBuild(char** argv)
{
    std::error_code error;
    // Reading /proc/self/exe gives the running program's real file even when it was started
    // through a link or a search of PATH, so both candidates are looked for next to that file;
    // where /proc is missing the read fails and the error is reported.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "ardune-decode: cannot find %s: %s\n", kQtBuildName, error.message().c_str());
        return 1;
    }
    const std::filesystem::path folder = self.parent_path();
    // The installed place is tried first, then the program's own folder; the first candidate that
    // is executable wins.
    const std::filesystem::path candidates[] = {folder / kLibexecFromBin / kQtBuildName, folder / kQtBuildName};
    for (const std::filesystem::path& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) != 0)
            continue;
        ::execv(candidate.c_str(), argv);
        // execv returns only when it failed, with errno set; the second candidate is not tried
        // after a failed start.
        std::fprintf(stderr, "ardune-decode: cannot start %s: %s\n", candidate.c_str(), std::strerror(errno));
        return 1;
    }
    // lexically_normal folds the ".." of the libexec path into a plain folder name for the
    // message.
    std::fprintf(stderr, "ardune-decode: cannot find %s in %s or %s\n", kQtBuildName,
                 candidates[0].parent_path().lexically_normal().c_str(), folder.c_str());
    return 1;
}

} // namespace ardune::decode
