#include "platform/files.h"

namespace corvane::platform {

std::optional<std::string> read_whole(const std::filesystem::path& path, std::size_t limit) {
    ReadFile file(path);
    std::string content;
    char buffer[8192];
    for (;;) {
        const auto n = file.read_some(buffer, sizeof buffer);
        if (!n || *n == 0) break;  // a FIFO without data counts as ended: nothing here waits
        content.append(buffer, *n);
        if (content.size() > limit) return std::nullopt;
    }
    return content;
}

}  // namespace corvane::platform
