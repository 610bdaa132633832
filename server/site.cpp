/*
 * Turns a request's target into a file and its content type in two stages. The text is tested
 * first, so a target refused there never touches the disk. Then folder and file are resolved to
 * real paths and compared. Nothing is kept between calls.
 */
#include "server/site.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace server {

namespace {

constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".png", "image/png"},
    {".wav", "audio/wav"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".svg", "image/svg+xml"},
    {".ico", "image/vnd.microsoft.icon"},
    {".css", "text/css; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".json", "application/json"},
    {".rec", "text/plain; charset=utf-8"},  // recordings, which the page replays
};

bool plainPart(std::string_view part) {
    if (part.empty() || part.front() == '.') return false;
    for (char c : part)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return true;
}

}  // namespace

std::optional<SiteFile> findInSite(const std::string& root, std::string_view target) {
    std::string_view path = target.substr(0, target.find('?'));
    if (!path.starts_with('/') || path.size() > 256) return std::nullopt;
    std::string relative = path == "/" ? "index.html" : std::string(path.substr(1));
    // The bound is <= so that the empty part after a trailing slash is tested too: "a/" has size
    // 2, its second part starts at 2, is empty and is refused. An empty first part, as in "//x",
    // must fail as well, since base / "/x" would drop the base.
    for (std::size_t start = 0; start <= relative.size();) {
        const std::size_t slash = std::min(relative.find('/', start), relative.size());
        if (!plainPart(std::string_view(relative).substr(start, slash - start))) return std::nullopt;
        start = slash + 1;
    }
    // A dot in a folder's name alone gives no type: "a.b/c" yields ".b/c", which matches no entry.
    const std::size_t dot = relative.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string_view type;
    for (const auto& [extension, name] : kTypes)
        if (std::string_view(relative).substr(dot) == extension) type = name;
    if (type.empty()) return std::nullopt;

    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::canonical(root, error);
    if (error) return std::nullopt;
    const fs::path real = fs::canonical(base / relative, error);
    if (error || !fs::is_regular_file(real, error)) return std::nullopt;
    // Inside the folder: its real path begins with the folder's, part for part.
    const auto [baseEnd, realAt] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    // Comparing parts rather than characters keeps /srv/site2/x out of /srv/site.
    if (baseEnd != base.end()) return std::nullopt;
    return SiteFile{real.string(), type};
}

}  // namespace server
