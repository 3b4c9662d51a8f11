// The window tests' start, as the program's: the HTML engine is prepared
// before the toolkit starts, the library's classes are registered, and the
// toolkit exists before any test makes a window. Each run gets a fresh home
// folder, so that what the program writes can be seen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/window/WindowTestSupport.h"
#include "vcl/Forms.h"
#include "vcl/Registration.h"
#include "vcl/WebBrowser.h"

namespace {
std::filesystem::path scratch;
std::optional<std::string> sandboxSetting;
}  // namespace

const std::filesystem::path& ScratchHome() { return scratch; }
const std::optional<std::string>& SandboxSettingBeforeStart() { return sandboxSetting; }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    char pattern[] = "/tmp/workbench-window-XXXXXX";
    const std::filesystem::path root = mkdtemp(pattern);
    scratch = root / "home";
    std::filesystem::create_directories(scratch);
    std::filesystem::create_directories(root / "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", scratch.c_str(), 1);
    setenv("TMPDIR", scratch.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) unsetenv(name);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    if (const char* v = getenv("QTWEBENGINE_DISABLE_SANDBOX")) sandboxSetting = v;
    PrepareHtmlEngine();
    RegisterStandardClasses();
    Application->Initialize(argc, argv, TDiagnostics::All);
    const int result = RUN_ALL_TESTS();
    Application->Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return result;
}
