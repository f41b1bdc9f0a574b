#pragma once

// Runs a built program (brantel-report unless told) as scripts do: chosen
// arguments, environment, standard input and output, limits; its exit,
// output and error output back.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace brantel::testing {

struct ProgramRun {
    int status = -1;  // exit status; -1 when the program was killed by a signal
    int signal = 0;
    std::string out, err;
};

// What the program starts with besides its arguments and environment.
struct RunSetup {
    std::string standardInput = "/dev/null";
    std::optional<std::string> pipedInput;  // instead: these bytes through a pipe, fed as it reads
    std::optional<std::string> standardOutput;  // a file or device instead of the captured output
    rlim_t fileSizeLimit = RLIM_INFINITY;
    unsigned timeoutSeconds = 60;  // then SIGALRM ends a program that hangs
};

// Starts the program `exe` with exactly `env` as its environment, `in` as its
// standard input, and output and error output to the named files.
inline pid_t StartProgram(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, int in, const std::string& outPath,
                          const std::string& errPath, const RunSetup& setup) {
    std::vector<std::string> argStrings{exe.substr(exe.rfind('/') + 1)};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = env;
    std::vector<char*> argv, envp;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + exe);
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            (setup.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)) {
            ::_exit(127);
        }
        ::alarm(setup.timeoutSeconds);  // kept across exec
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

inline pid_t StartReport(const std::vector<std::string>& args, const std::vector<std::string>& env, int in,
                         const std::string& outPath, const std::string& errPath, const RunSetup& setup) {
    return StartProgram(BRANTEL_REPORT_EXE, args, env, in, outPath, errPath, setup);
}

// Runs the program `exe` to its end; standard output and error are captured
// in files in `scratch`.
inline ProgramRun RunProgram(const std::string& exe, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, const TempFolder& scratch,
                             const RunSetup& setup = {}) {
    const std::string outPath = setup.standardOutput.value_or(scratch.file("stdout"));
    const std::string errPath = scratch.file("stderr");
    int pipeEnds[2] = {-1, -1};
    pid_t feeder = -1;
    if (setup.pipedInput) {
        if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
        // Fed by a child of its own, so that input of any size fits.
        feeder = ::fork();
        if (feeder == 0) {
            ::close(pipeEnds[0]);
            std::string_view left = *setup.pipedInput;
            while (!left.empty()) {
                const ssize_t n = ::write(pipeEnds[1], left.data(), left.size());
                if (n <= 0) ::_exit(1);
                left.remove_prefix(static_cast<std::size_t>(n));
            }
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
    }
    const int in = setup.pipedInput ? pipeEnds[0] : ::open(setup.standardInput.c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t pid = StartProgram(exe, args, env, in, outPath, errPath, setup);
    ::close(in);
    const ChildEnd end = WaitForChild(pid);
    if (feeder > 0) {
        ::kill(feeder, SIGKILL);  // a program that stopped reading early
        WaitForChild(feeder);
    }
    ProgramRun result;
    result.status = end.exitStatus;
    result.signal = end.signal;
    if (!setup.standardOutput) result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

inline ProgramRun RunReport(const std::vector<std::string>& args, const std::vector<std::string>& env,
                            const TempFolder& scratch, const RunSetup& setup = {}) {
    return RunProgram(BRANTEL_REPORT_EXE, args, env, scratch, setup);
}

}  // namespace brantel::testing
