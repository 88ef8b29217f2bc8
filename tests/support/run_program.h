// SPDX-License-Identifier: MIT
#pragma once

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ardune::testing {

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Starts a program with arguments (no shell), its output going to files in
// `scratch` so that large outputs cannot block; standard input is the file
// `input` when one is named. Returns its process id.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                          const std::string& input = {})
{
    const std::string outPath = scratch + "/stdout.txt";
    const std::string errPath = scratch + "/stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (!input.empty())
            ::dup2(::open(input.c_str(), O_RDONLY), STDIN_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for a program StartProgram started and collects its output.
inline ProgramResult FinishProgram(pid_t pid, const std::string& scratch)
{
    ProgramResult result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    result.out = slurp(scratch + "/stdout.txt");
    result.err = slurp(scratch + "/stderr.txt");
    return result;
}

// Runs a program with arguments (no shell) and collects its output, which
// goes through files in `scratch` so that large outputs cannot block.
// Standard input is the file `input` when one is named.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& scratch, const std::string& input = {})
{
    return FinishProgram(StartProgram(program, args, scratch, input), scratch);
}

} // namespace ardune::testing
