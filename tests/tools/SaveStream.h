#pragma once
// The saves of the save_stream tool: numbered, every third one some 256 KiB.
#include <string>

inline std::string streamSave(int n)
{
    return R"({"n":)" + std::to_string(n) + R"(,"pad":")" + std::string(n % 3 == 0 ? 256 * 1024 : 16, 'p') + R"("})";
}
