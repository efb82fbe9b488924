#pragma once
// What the shell gives the toolkit's standard About panel.
#include <optional>
#include <string>

namespace platform {

struct AboutPanelOptions {
    std::string applicationName;
    // One line crediting the maker; the panel shows it small, dimmed and centred.
    std::string credits;
    // The bundle's own version; none when the bundle has none.
    std::optional<std::string> version;
};

} // namespace platform
