#pragma once

// Guards for the program-wide state a test changes: the parameter set, the
// engine's hooks, environment variables, the working folder and the batch
// log. Each puts back what
// it found when it goes, so a test that stops at a failed ASSERT leaves the
// next one the same start as a test that passed. Plain C++ (no test
// framework), for the viewer tests as well.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "batch/batch_log.h"
#include "formats/jpeg2000.h"
#include "image/resample.h"
#include "params/param_block.h"

namespace tintora::test {

// CurrentParams starts from its defaults while the guard lives; the set and
// ParamsPerWindow are put back as they were when it goes.
class ScopedParams {
public:
    ScopedParams() : savedPerWindow_(ParamsPerWindow)
    {
        saved_.CopyFrom(CurrentParams);
        CurrentParams.Reset();
    }
    ~ScopedParams()
    {
        CurrentParams.CopyFrom(saved_);
        ParamsPerWindow = savedPerWindow_;
    }
    ScopedParams(const ScopedParams&) = delete;
    ScopedParams& operator=(const ScopedParams&) = delete;

private:
    CParaBlock saved_;
    int savedPerWindow_;
};

// One of the engine's function-pointer hooks: installs `hook` (or, built
// without one, only remembers the installed one) and puts the old one back.
template <typename Hook, Hook (*Get)(), void (*Set)(Hook)>
class ScopedHook {
public:
    ScopedHook() : saved_(Get()) {}
    explicit ScopedHook(Hook hook) : saved_(Get()) { Set(hook); }
    ~ScopedHook() { Set(saved_); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    Hook saved_;
};

using ScopedResizeMethodSource = ScopedHook<ResizeMethodSource, GetResizeMethodSource, SetResizeMethodSource>;
using ScopedJp2RateSource = ScopedHook<Jp2RateSource, GetJp2RateSource, SetJp2RateSource>;

// Sets the environment variable `name` to `value` (null: removes it) and
// puts back what it was.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value) : name_(std::move(name))
    {
        if (const char* old = ::getenv(name_.c_str()))
            saved_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(saved_ ? saved_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Another value while the guard lives (null: removed).
    void Set(const char* value) const
    {
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Makes `folder` the working folder; the one before comes back afterwards.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path saved_;
};

// The program's batch log writes to `path`, starting empty; afterwards it is
// emptied and goes back to its own path.
class ScopedBatchLog {
public:
    explicit ScopedBatchLog(const std::string& path) : saved_(TheBatchLog().Path())
    {
        TheBatchLog().SetPath(path);
        TheBatchLog().ClearLog();
    }
    ~ScopedBatchLog()
    {
        TheBatchLog().ClearLog();
        TheBatchLog().SetPath(saved_);
    }
    ScopedBatchLog(const ScopedBatchLog&) = delete;
    ScopedBatchLog& operator=(const ScopedBatchLog&) = delete;

private:
    std::string saved_;
};

}  // namespace tintora::test
