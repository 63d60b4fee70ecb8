#include "platform/web_files.h"

#include <system_error>

#include "platform/system.h"

namespace corvane::platform {

std::filesystem::path web_dir_for(const std::filesystem::path& exe_dir) {
    std::error_code error;
    const std::filesystem::path beside = exe_dir / "web";
    if (std::filesystem::is_directory(beside, error)) return beside;
    const std::filesystem::path installed = exe_dir.parent_path() / "share" / "corvane" / "web";
    if (std::filesystem::is_directory(installed, error)) return installed;
    return beside;
}

std::filesystem::path default_web_dir() {
    const std::filesystem::path exe_dir = executable_dir();
    // Without a known executable folder there is no safe place to look; a
    // path that cannot exist keeps every page at "not found".
    if (exe_dir.empty()) return std::filesystem::path("/nonexistent-corvane-web");
    return web_dir_for(exe_dir);
}

}  // namespace corvane::platform
