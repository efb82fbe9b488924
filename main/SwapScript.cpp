#include "main/SwapScript.h"

#include <filesystem>

#include "main/UpdateRollback.h"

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

std::string text(const Swap& swap)
{
    const std::string stage = quote(std::filesystem::path(swap.newApp).parent_path().string());
    const std::string old = quote(swap.currentApp + ".old");
    const std::string current = quote(swap.currentApp);
    const std::string fresh = quote(swap.newApp);
    const std::string executable = quote(swap.currentApp + "/" + std::string(executableName));
    const std::string marker = quote(swap.marker);
    const std::string note = quote(UpdateRollback::notePath(swap.currentApp));
    const std::string variable = UpdateRollback::confirmVariable;
    const std::string seconds = std::to_string(swap.confirmSeconds);
    // Polls of 0.3 s within the time the new version has to confirm.
    const std::string polls = std::to_string((swap.confirmSeconds * 10 + 2) / 3);

    std::string s;
    s += "#!/bin/sh\n";
    // A release may hold folders without write permission: removing them needs it back.
    s += "rmtree() { chmod -R u+w \"$@\" 2>/dev/null; rm -rf \"$@\"; }\n";
    s += "while kill -0 " + std::to_string(swap.processId) + " 2>/dev/null; do sleep 0.3; done\n";
    s += "rmtree " + old + "\n";
    // -T: a folder left at the target makes the move fail, never lands inside it.
    s += "mv -T " + current + " " + old + " && mv -T " + fresh + " " + current + " && rmtree " + stage + " \\\n";
    s += "  || { [ -d " + old + " ] && [ ! -d " + current + " ] && mv -T " + old + " " + current + "; }\n";
    s += "unset " + variable + "; rm -f " + marker + "\n";
    // No old copy: nothing was swapped, the old version simply starts again.
    s += "[ -d " + old + " ] || { rmtree " + stage + "; " + executable + " & rm -f \"$0\"; exit 0; }\n";
    // Started as this script's child, so its exit is seen at once.
    s += variable + "=" + marker + " " + executable + " & pid=$!\n";
    // Only the new version itself, by its process id, in a file of this user, confirms.
    s += "ready() { [ -f " + marker + " ] && [ -O " + marker + " ] && [ \"$(cat " + marker + ")\" = \"$pid\" ]; }\n";
    s += "n=0; while [ $n -lt " + polls +
         " ] && kill -0 $pid 2>/dev/null && ! ready; do sleep 0.3; n=$((n + 1)); done\n";
    s += "if ready; then rmtree " + old + "; rm -f " + marker + " \"$0\"; exit 0; fi\n";
    s += "why=; if kill -0 $pid 2>/dev/null; then why='it was not ready within " + seconds + " s'; kill $pid\n";
    s += "  n=0; while [ $n -lt 33 ] && kill -0 $pid 2>/dev/null; do sleep 0.3; n=$((n + 1)); done; "
         "kill -9 $pid 2>/dev/null\n";
    s += "fi; wait $pid; status=$?\n";
    s += "[ -n \"$why\" ] || if [ $status -gt 128 ]; then "
         "why=\"it crashed before it was ready (signal $((status - 128)))\"\n";
    s += "  else why=\"it exited before it was ready (status $status)\"; fi\n";
    s += "rmtree " + stage + "; mv -T " + current + " " + stage + " && mv -T " + old + " " + current + " && rm -f " +
         note + " && (set -C; printf '%s\\n%s\\n' \"$why\" " + quote(swap.version) + " >" + note + ") \\\n";
    s += "  || { [ -d " + stage + " ] && [ ! -d " + current + " ] && mv -T " + stage + " " + current + "; }\n";
    s += "rmtree " + stage + "; rm -f " + marker + "\n";
    s += executable + " &\n";
    s += "rm -f \"$0\"\n";
    return s;
}

} // namespace SwapScript
