// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/same_file.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ardune::decode {
namespace {

// A file to compare: a path, or a descriptor of the standard streams.
struct Named {
    std::string name;
    std::string path; // empty: `fd`
    int fd = -1;
};

bool StatOf(const Named& f, struct stat& info)
{
    return f.path.empty() ? ::fstat(f.fd, &info) == 0 : ::stat(f.path.c_str(), &info) == 0;
}

// Whether writing `output` would replace the regular file `input`.
bool SameFile(const Named& output, const Named& input)
{
    struct stat in {};
    struct stat out {};
    const bool inputThere = StatOf(input, in);
    if (inputThere && !S_ISREG(in.st_mode))
        return false; // never read: a folder, a device, a pipe
    if (StatOf(output, out))
        return inputThere && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
    if (output.path.empty() || input.path.empty())
        return false;
    std::error_code a;
    std::error_code b;
    const auto outPath = std::filesystem::weakly_canonical(output.path, a);
    const auto inPath = std::filesystem::weakly_canonical(input.path, b);
    return !a && !b && outPath == inPath;
}

std::vector<Named> Outputs(const Options& o)
{
    std::vector<Named> outputs;
    bool toStandardOutput = o.frames;
    for (const auto& [used, path] :
         {std::pair{WritesRecords(o), o.csvPath}, std::pair{o.tlmRecord.has_value(), o.tlmPath}}) {
        if (used && !IsStandardOutput(path))
            outputs.push_back({*path, *path});
        toStandardOutput = toStandardOutput || (used && IsStandardOutput(path));
    }
    if (toStandardOutput)
        outputs.push_back({"standard output", {}, STDOUT_FILENO});
    return outputs;
}

} // namespace

std::string OutputOverInput(const Options& options)
{
    std::vector<Named> inputs;
    for (const std::string& file : options.files)
        inputs.push_back(file == "-" ? Named{"standard input", {}, STDIN_FILENO} : Named{file, file});
    for (const Named& output : Outputs(options))
        for (const Named& input : inputs)
            if (SameFile(output, input))
                return output.name + " is the input " + input.name + ": it would be written over";
    return {};
}

} // namespace ardune::decode
