#include "main/SwapScript.h"

#include <filesystem>

namespace SwapScript {

std::string quote(std::string_view path)
{
    std::string out = "'";
    for (const char c : path) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string text(const std::string& newApp, const std::string& currentApp, long processId)
{
    const std::string stage = quote(std::filesystem::path(newApp).parent_path().string());
    const std::string old = quote(currentApp + ".old");
    const std::string current = quote(currentApp);
    const std::string fresh = quote(newApp);
    const std::string executable = quote(currentApp + "/" + std::string(executableName));

    std::string script;
    script += "#!/bin/sh\n";
    script += "while kill -0 " + std::to_string(processId) + " 2>/dev/null; do sleep 0.3; done\n";
    script += "rm -rf " + old + "\n";
    script += "mv " + current + " " + old + " && mv " + fresh + " " + current + " && rm -rf " + old + " " + stage +
              " \\\n";
    script += "  || { [ -d " + old + " ] && [ ! -d " + current + " ] && mv " + old + " " + current + "; }\n";
    // Detached in a session of its own, so the relaunched application outlives this script.
    script += "setsid -f " + executable + "\n";
    script += "rm -f \"$0\"\n";
    return script;
}

} // namespace SwapScript
