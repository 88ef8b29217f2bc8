// SPDX-License-Identifier: MIT
// ardune-decode without the report pages: a --report run is handed to the
// helper that has them.
#include "tools/ardune-decode/report.h"
#include "tools/ardune-decode/report_run.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace ardune::decode {
namespace {

constexpr const char* kHelperName = "ardune-decode-report";

// The folder of this program (from /proc/self/exe), with a trailing '/'.
std::string OwnFolder()
{
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return {};
    path.resize(static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace

std::optional<int> PrepareReports(int /*argc*/, char** argv)
{
    const std::string folder = OwnFolder();
    // Beside the program in the build, in the libexec folder when installed.
    const std::string places[] = {folder + kHelperName, folder + ARDUNE_LIBEXEC_FROM_BIN "/" + kHelperName};
    int error = ENOENT;
    for (const std::string& helper : places) {
        if (folder.empty())
            break;
        ::execv(helper.c_str(), argv);
        if (errno != ENOENT)
            error = errno;
    }
    Say(std::string("cannot write reports: ") + kHelperName + " cannot be run: " + std::strerror(error));
    return kOutputFailed;
}

int WriteRunReports(const Options&, const std::vector<TelemetryRecord>&, const limits::LimitTable*)
{
    Say("cannot write reports here");
    return kOutputFailed;
}

void EndReports() {}

} // namespace ardune::decode
