/*
 * Implements the presets command over the named parameter sets. list prints each stored name, show
 * prints one set as Key=Value lines in kNamedSetKeyOrder, save builds parameters from --preset and
 * --set and stores them under a name, and delete removes one. RunPresets dispatches on the first
 * argument and the argument count; any other word or count gives the usage and 2. Failures of the
 * named-set functions print their reason and give 1.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/param_args.h"
#include "params/named_sets.h"

namespace tintora::cli {

namespace {

// The display width of UsageWord, not its byte count, so the later lines line up even when the
// translated word holds wide characters.
std::string UsageText()
{
    // The later lines start under the first one's command.
    const std::string indent(DisplayWidth(UsageWord()), ' ');
    return UsageWord() + "tintora-cli presets list\n" + indent + "tintora-cli presets show NAME\n" + indent +
           "tintora-cli presets save NAME [--preset N] [--set K=V]... [--yes]\n" + indent +
           "tintora-cli presets delete NAME\n";
}

int Usage()
{
    std::fputs(UsageText().c_str(), stderr);
    return 2;
}

int List()
{
    std::vector<std::string> names;
    std::string reason;
    if (!ListNamedSets(names, &reason)) {
        std::fprintf(stderr, "tintora-cli: %s\n", reason.c_str());
        return 1;
    }
    for (const std::string& n : names)
        std::printf("%s\n", n.c_str());
    return 0;
}

// One line per slot of kNamedSetKeyOrder, each value rendered by NamedSetValueText.
int Show(const std::string& name)
{
    NamedSetValues values;
    std::string reason;
    if (!ReadNamedSet(name, values, &reason)) {
        std::fprintf(stderr, "tintora-cli: %s\n", reason.c_str());
        return 1;
    }
    for (ParamIndex slot : kNamedSetKeyOrder)
        std::printf("%s=%s\n", ParamInfoOf(slot).name, NamedSetValueText(values, slot).c_str());
    return 0;
}

// ParseParamOptions takes out --preset and --set first; its rest keeps "--" and what follows, so
// "save -- -odd" gives rest {"--", "-odd"} and the name "-odd".
int Save(const std::vector<std::string>& args)
{
    CParaBlock params;
    std::vector<std::string> rest;
    if (!ParseParamOptions(args, params, rest))
        return 2;
    bool yes = false;
    std::vector<std::string> names;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "--") {
            names.insert(names.end(), rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.end());
            break;
        }
        if (rest[i] == "--yes") {
            yes = true;
        } else if (rest[i].size() > 1 && rest[i][0] == '-') {
            std::fprintf(stderr, "tintora-cli: presets save: %s\n",
                         Fill(T(QT_TRANSLATE_NOOP("cli", "未知选项“%1”")), {rest[i]}).c_str());
            return Usage();
        } else {
            names.push_back(rest[i]);
        }
    }
    // Exactly one name: none, or two such as "save a b", gives the usage.
    if (names.size() != 1)
        return Usage();
    const std::string& name = names[0];
    // The name is checked before the existence test, so a bad name is refused even with --yes.
    if (const std::string problem = NamedSetNameProblem(name); !problem.empty()) {
        std::fprintf(stderr, "%s\n", EngineText(problem).c_str());
        return 2;
    }
    // Without --yes an existing set is never overwritten: the question is only printed, nothing is
    // read from stdin, and the status is 2.
    if (!yes && NamedSetExists(name)) {
        std::fputs(T(QT_TRANSLATE_NOOP("cli",
                                       "在磁盘中有同名的设置存在，您想覆盖吗？\n"
                                       "（加 --yes 即覆盖）\n"))
                       .c_str(),
                   stderr);
        return 2;
    }
    std::string reason;
    // A failed save gives 1, with the name as TrimSetName gives it and the reason.
    if (!SaveNamedSet(name, params, &reason)) {
        std::fprintf(stderr, "tintora-cli: %s\n",
                     Fill(T(QT_TRANSLATE_NOOP("cli", "无法保存“%1”：%2")), {TrimSetName(name), reason}).c_str());
        return 1;
    }
    return 0;
}

int Delete(const std::string& name)
{
    std::string reason;
    if (!DeleteNamedSet(name, &reason)) {
        std::fprintf(stderr, "tintora-cli: %s\n", reason.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

std::string PresetsHelp()
{
    return UsageText() + "\n" +
           T(QT_TRANSLATE_NOOP("cli",
                               "命名的参数设置（与参数栏的“保存”和“调入”相同）：\n"
                               "  list         列出所有设置的名称\n"
                               "  show NAME    显示一个设置的 30 个键，每行 Key=Value\n"
                               "  save NAME    用 --preset 和 --set 组成的设置保存为 NAME；已有同名设置时需要 --yes\n"
                               "  delete NAME  删除一个设置\n"));
}

int RunPresets(int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    const std::string command = argv[0];
    // list takes no argument and show and delete exactly one; save hands everything after its word
    // to Save, which checks its own count.
    if (command == "list" && argc == 1)
        return List();
    if (command == "show" && argc == 2)
        return Show(argv[1]);
    if (command == "delete" && argc == 2)
        return Delete(argv[1]);
    if (command == "save")
        return Save(std::vector<std::string>(argv + 1, argv + argc));
    return Usage();
}

}  // namespace tintora::cli
