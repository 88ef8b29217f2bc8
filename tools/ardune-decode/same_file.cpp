// SPDX-License-Identifier: MIT
#include "tools/ardune-decode/same_file.h"

#include "output/file_places.h"

#include <optional>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace ardune::decode {
namespace {

// A file of the run, how the user named it, and what the run does with it.
struct Named {
    std::string name;
    // For a named file the FileRef holds the path; for the standard streams it holds an empty path
    // and the stream's descriptor.
    FileRef file;
    std::string role;
    // With role "the TLM file" and name "out.tlm" this gives "the TLM file out.tlm"; with no role,
    // just the name.
    std::string Described() const { return role.empty() ? name : role + " " + name; }
};

Named PathNamed(const std::string& path, const std::string& role = {})
{
    return {path, {path}, role};
}

std::vector<Named> Inputs(const Options& o)
{
    std::vector<Named> inputs;
    for (const std::string& file : o.files)
        inputs.push_back(file == "-" ? Named{"standard input", {{}, STDIN_FILENO}, {}} : PathNamed(file));
    for (const std::optional<std::string>& read : {o.limitsPath, o.derivedPath})
        if (read)
            inputs.push_back(PathNamed(*read));
    // An imported-into archive is written, not read, so it is listed among the outputs instead.
    if (o.archivePath && ArchiveModeOf(o) != ArchiveMode::Import)
        inputs.push_back(PathNamed(*o.archivePath));
    return inputs;
}

std::vector<Named> Outputs(const Options& o)
{
    std::vector<Named> outputs;
    const bool archiveImport = o.archivePath && ArchiveModeOf(o) == ArchiveMode::Import;
    // Frame listings and limit checks print to standard output.
    bool toStandardOutput = o.frames || o.checkLimits;
    for (const auto& [used, path, role] :
         {std::tuple{WritesRecords(o) && !archiveImport, o.csvPath, "the records' file"},
          std::tuple{o.tlmRecord.has_value(), o.tlmPath, "the TLM file"}}) {
        // Outputs sent to standard output are not listed one by one; they all fold into the single
        // "standard output" entry added below, so they are never reported as clashing with each
        // other.
        if (used && !IsStandardOutput(path))
            outputs.push_back(PathNamed(*path, role));
        toStandardOutput = toStandardOutput || (used && IsStandardOutput(path));
    }
    if (o.connect && o.recordPath)
        outputs.push_back(PathNamed(*o.recordPath, "the recording"));
    if (archiveImport)
        outputs.push_back(PathNamed(*o.archivePath, "the archive"));
    if (toStandardOutput)
        outputs.push_back({"standard output", {{}, STDOUT_FILENO}, {}});
    return outputs;
}

} // namespace

std::string OutputOverOther(const Options& options)
{
    const std::vector<Named> inputs = Inputs(options);
    const std::vector<Named> outputs = Outputs(options);
    // Each output is checked against every input, then against the outputs before it only, so each
    // pair of outputs is compared once; the first clash found is the answer.
    for (auto output = outputs.begin(); output != outputs.end(); ++output) {
        for (const Named& input : inputs)
            if (SameFile(output->file, input.file))
                return output->name + " is the input " + input.name + ": it would be written over";
        for (auto other = outputs.begin(); other != output; ++other)
            if (SameFile(output->file, other->file) || SameFile(other->file, output->file))
                return output->Described() + " is also " + other->Described() + ": one would be written over";
    }
    return {};
}

} // namespace ardune::decode
