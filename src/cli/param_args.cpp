/*
 * Parses the --preset and --set options shared by the enhancing commands into a CParaBlock.
 * ParseParamOptions walks the arguments once, collecting the preset name and a list of slot and
 * value pairs and passing everything else to rest. Only after the walk does it apply the preset to
 * the reset block and then the pairs in order, so a --set always wins over the preset, whatever
 * their positions. ParseSetAssignment and ParseInt check each Name=Value.
 */
#include "cli/param_args.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "cli/cli_text.h"
#include "params/named_sets.h"

namespace tintora::cli {

namespace {

// Splits "--name=arg" or takes the next argument; nullopt when neither holds
// an argument.
std::optional<std::string> OptionArgument(const std::vector<std::string>& args, size_t& i, const std::string& option)
{
    const std::string& a = args[i];
    // The "=" form needs '=' right after the option name; "--preset=" gives an empty argument, not
    // nullopt.
    if (a.size() > option.size() && a.compare(0, option.size(), option) == 0 && a[option.size()] == '=')
        return a.substr(option.size() + 1);
    if (i + 1 >= args.size())
        return std::nullopt;
    // Otherwise the next argument is taken whatever it is, even one starting with --, and i moves
    // past it.
    return args[++i];
}

bool ParseInt(const std::string& text, int& value)
{
    if (text.empty())
        return false;
    // Only an optional sign then ASCII digits get through, so " 12", "1e3" or a lone "-" fail
    // before strtoll sees them.
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // ERANGE catches values past long long; the bounds catch those that fit long long but not int,
    // e.g. 3000000000.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

std::string ParamOptionsHelp()
{
    return T(QT_TRANSLATE_NOOP("cli",
                               "  --preset NAME        从该名称的设置开始（见 presets list）\n"
                               "  --set Name=Value     设置一个参数，名称见参数表，如 Brightness=120；可多次给出\n"));
}

bool ParseSetAssignment(const std::string& text, ParamIndex& slot, int& value, std::string& error)
{
    // The first '=' splits: "Name=1=2" gives the value "1=2", which ParseInt then refuses.
    const size_t eq = text.find('=');
    if (eq == std::string::npos) {
        error = Fill(T(QT_TRANSLATE_NOOP("cli", "--set 需要 Name=Value，而不是“%1”")), {text});
        return false;
    }
    const std::string name = text.substr(0, eq);
    const std::string number = text.substr(eq + 1);
    const std::optional<ParamIndex> found = ParamSlotByName(name);
    if (!found) {
        error = Fill(T(QT_TRANSLATE_NOOP("cli", "没有“%1”这个参数")), {name});
        return false;
    }
    slot = *found;
    if (!ParseInt(number, value)) {
        error = Fill(T(QT_TRANSLATE_NOOP("cli", "%1 的值不是整数：“%2”")), {name, number});
        return false;
    }
    return true;
}

bool ParseParamOptions(const std::vector<std::string>& args, CParaBlock& params, std::vector<std::string>& rest)
{
    // The block and rest are reset on entry, so values from an earlier call never carry over.
    params.Reset();
    rest.clear();
    std::optional<std::string> preset;
    std::vector<std::pair<ParamIndex, int>> sets;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            // The "--" itself stays in rest with everything after it, so the caller can still see
            // where its own options end.
            rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        const bool isPreset = a == "--preset" || a.rfind("--preset=", 0) == 0;
        const bool isSet = a == "--set" || a.rfind("--set=", 0) == 0;
        if (!isPreset && !isSet) {
            rest.push_back(a);
            continue;
        }
        const std::string option = isPreset ? "--preset" : "--set";
        const std::optional<std::string> arg = OptionArgument(args, i, option);
        if (!arg) {
            std::fprintf(stderr, "tintora-cli: %s\n",
                         Fill(T(QT_TRANSLATE_NOOP("cli", "%1 需要一个值")), {option}).c_str());
            return false;
        }
        if (isPreset) {
            // A second --preset is refused even when it repeats the same name.
            if (preset) {
                std::fprintf(stderr, "tintora-cli: %s\n", T(QT_TRANSLATE_NOOP("cli", "--preset 只能给一次")).c_str());
                return false;
            }
            preset = *arg;
            continue;
        }
        ParamIndex slot{};
        int value = 0;
        std::string error;
        if (!ParseSetAssignment(*arg, slot, value, error)) {
            std::fprintf(stderr, "tintora-cli: --set: %s\n", error.c_str());
            return false;
        }
        sets.emplace_back(slot, value);
    }
    // Applied after the whole walk, so "--set X=1 --preset P" still ends with X=1.
    if (preset) {
        NamedSetValues values;
        std::string reason;
        if (!ReadNamedSet(*preset, values, &reason)) {
            std::fprintf(stderr, "tintora-cli: --preset: %s\n", reason.c_str());
            return false;
        }
        ApplyNamedSet(*preset, values, params);
    }
    // A later --set of the same slot overwrites an earlier one: "--set A=1 --set A=2" leaves 2.
    for (const auto& [slot, value] : sets)
        params.SetValue(slot, value);
    return true;
}

}  // namespace tintora::cli
