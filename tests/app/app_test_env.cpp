// Linked into every viewer test: settings and the settings folder go to a
// fresh temporary folder before the application object exists, so tests
// never read or write the user's own settings.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
struct TestHome {
    std::string dir;
    TestHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tintora-app-XXXXXX").string();
        if (mkdtemp(pattern.data())) dir = pattern;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        setenv("TINTORA_HOME", dir.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
    ~TestHome() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};
TestHome home;
}  // namespace
