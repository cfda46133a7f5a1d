#pragma once

// Runs the tintora-cli built beside the test binary, without a shell, and
// captures what it prints.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.h"

extern char** environ;

namespace tintora::test {

struct CliResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline std::filesystem::path CliPath()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path() / "tintora-cli";
}

// The argument and environment vectors for one run of tintora-cli (or of
// `program`, a copy of it): `args` follow the program name; `home`, when
// given, replaces TINTORA_HOME. The
// program speaks Chinese unless TINTORA_LANG says otherwise, whatever the
// machine's locale. The vectors point into the object, so it is neither
// copied nor moved.
class CliCommand {
public:
    CliCommand(const std::vector<std::string>& args, const std::string& home,
               const std::filesystem::path& program = CliPath())
        : all_{program.string()}, homeEntry_("TINTORA_HOME=" + home)
    {
        all_.insert(all_.end(), args.begin(), args.end());
        for (std::string& a : all_)
            argv_.push_back(a.data());
        argv_.push_back(nullptr);
        for (char** e = environ; *e; ++e)
            if (home.empty() || std::string(*e).rfind("TINTORA_HOME=", 0) != 0)
                env_.push_back(*e);
        if (!home.empty())
            env_.push_back(homeEntry_.data());
        if (!::getenv("TINTORA_LANG"))
            env_.push_back(langEntry_.data());
        env_.push_back(nullptr);
    }
    CliCommand(const CliCommand&) = delete;
    CliCommand& operator=(const CliCommand&) = delete;

    // posix_spawn with these vectors; -1 when the program could not start.
    pid_t Spawn(const posix_spawn_file_actions_t* actions) const
    {
        pid_t pid = -1;
        if (posix_spawn(&pid, argv_[0], actions, nullptr, argv_.data(), env_.data()) != 0)
            return -1;
        return pid;
    }

private:
    std::vector<std::string> all_;
    std::string homeEntry_;
    std::string langEntry_ = "TINTORA_LANG=zh";
    std::vector<char*> argv_;
    std::vector<char*> env_;
};

// `args` follow the program name. Output goes through two files in `scratch`
// (removed afterwards). `cwd`, when given, is the working folder; `home`, when
// given, replaces TINTORA_HOME; `program`, when given, runs instead of the
// tintora-cli beside the tests.
inline CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                        const std::filesystem::path& cwd = {}, const std::string& home = {},
                        const std::filesystem::path& program = CliPath())
{
    const CliCommand command(args, home, program);
    const std::string outPath = (scratch / ".cli_stdout").string();
    const std::string errPath = (scratch / ".cli_stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    CliResult r;
    if (const pid_t pid = command.Spawn(&actions); pid > 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = ReadText(outPath);
    r.err = ReadText(errPath);
    std::error_code ec;
    std::filesystem::remove(outPath, ec);
    std::filesystem::remove(errPath, ec);
    return r;
}

}  // namespace tintora::test
