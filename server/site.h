#pragma once
// The static folder served at / (the page): which file a request's path names, never one outside
// the folder.
#include <optional>
#include <string>
#include <string_view>

namespace server {

struct SiteFile {
    std::string path;       // on disk
    std::string_view type;  // its Content-Type
};

// The file that `target` (the request's path and query) names in the folder `root`, or nothing:
// only plain names are served (letters, digits and - _ . in each part, no part beginning with a
// dot, so no "..", no hidden file and no percent-escape), of the known types, and only a regular
// file whose real path, symbolic links followed, lies inside the folder. "/" names index.html.
std::optional<SiteFile> findInSite(const std::string& root, std::string_view target);

}  // namespace server
