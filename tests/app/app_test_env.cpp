// Linked into every viewer test: settings, the settings folder and the
// thumbnail cache go to a fresh temporary folder before the application
// object exists, so tests never read or write the user's own.
#include <cstdlib>

#include "temp_tree.h"

namespace {
struct TestHome {
    tintora::test::TempTree dir{"tintora-app"};
    TestHome()
    {
        setenv("XDG_CONFIG_HOME", dir.Root().c_str(), 1);
        setenv("XDG_CACHE_HOME", dir.Root().c_str(), 1);
        setenv("TINTORA_HOME", dir.Root().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The tests read the Chinese texts, whatever the machine's locale.
        setenv("TINTORA_LANG", "zh", 1);
    }
};
TestHome home;
}  // namespace
