/*
 * Formats the engine's graphics report as one log line, its parts joined by a middle dot. Empty or
 * absent values are spelled out as "unknown", "none" or "refresh rate unknown", so each part
 * appears in every line.
 */
#include "main/app/GraphicsLine.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "main/common/Text.h"

namespace GraphicsLine {
namespace {

// GL implementations that rasterise on the CPU.
bool isSoftware(const std::string& glRenderer)
{
    // Must stay in lower case, since they are sought in the lowered renderer name; a substring
    // match lets version details surround them.
    constexpr std::array<const char*, 4> names{"llvmpipe", "softpipe", "swrast", "swiftshader"};
    const std::string lower = Text::lowerASCII(glRenderer);
    for (const char* name : names)
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

std::string hertz(double rate)
{
    char text[32];
    // 0.005 is half the last digit "%.2f" shows, so a rate that would end in ".00" prints whole:
    // 59.998 gives "60 Hz", while 59.94 is 0.06 away from 60 and gives "59.94 Hz".
    if (std::fabs(rate - std::round(rate)) < 0.005) std::snprintf(text, sizeof text, "%.0f Hz", rate);
    else std::snprintf(text, sizeof text, "%.2f Hz", rate);
    return text;
}

} // namespace

std::string text(const platform::GraphicsReport& report)
{
    const std::string dot = " \u00B7 ";
    std::string line = "graphics: hardware acceleration " +
                       (report.accelerationPolicy.empty() ? std::string("unknown") : report.accelerationPolicy);
    if (report.accelerationPolicy == "never") line += " (the page is drawn on the CPU)";
    line += dot + "renderer " + (report.renderer.empty() ? std::string("none") : report.renderer);
    line += dot + "GL renderer " + (report.glRenderer.empty() ? std::string("none") : report.glRenderer);
    if (isSoftware(report.glRenderer)) line += " (on the CPU)";
    // Both flags are tested first, so the two "only" branches are reached with just one set.
    line += dot + (report.webgl1 && report.webgl2 ? "WebGL 1 and 2"
                   : report.webgl1                ? "WebGL 1 only"
                   : report.webgl2                ? "WebGL 2 only"
                                                  : "no WebGL");
    line += dot + "display " + (report.refreshRate ? hertz(*report.refreshRate) : std::string("refresh rate unknown"));
    return line;
}

} // namespace GraphicsLine
