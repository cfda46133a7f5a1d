// Parses arbitrary bytes as an INI file, then edits it and checks that the
// edits read back and that untouched bytes survive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "params/ini_file.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tintora::IniFile ini;
    if (!ini.Parse(bytes))
        return 0;
    std::string_view body = bytes;
    while (body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    Check(ini.Serialize() == body);

    const auto names = ini.SectionNames();
    for (const std::string& name : names) {
        Check(ini.HasSection(name));
        for (const auto& [key, value] : ini.Keys(name)) {
            Check(ini.Get(name, key).has_value());
            (void)ini.GetInt(name, key, -1);
        }
    }

    // A key into the first section (or a new one), then a new section.
    const std::string target = names.empty() ? std::string("New") : names.front();
    if (!tintora::IniFile::SectionNameProblem(target)) {
        Check(ini.Set(target, "FuzzKey", "fuzz value"));
        Check(ini.Set("Zz Fuzz", "k", "=v="));
        tintora::IniFile again;
        Check(again.Parse(ini.Serialize()));
        Check(again.Get(target, "fuzzkey") == "fuzz value");
        Check(again.Get("zz fuzz", "K") == "=v=");
        Check(again.SectionNames().size() == ini.SectionNames().size());

        Check(again.DeleteSection(target));
        Check(!again.HasSection(target));
        tintora::IniFile third;
        Check(third.Parse(again.Serialize()));
        Check(!third.HasSection(target));
        Check(third.Get("Zz Fuzz", "k") == "=v=" || tintora::EqualsIgnoringAsciiCase(target, "Zz Fuzz"));
    }
    return 0;
}
