// The swap's own process, as the shell starts it, with a quick trial clock.
// Usage: finish_update --finish-update JOURNAL
#include <cstdio>
#include <string>

#include "main/update/UpdateTrial.h"

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != UpdateTrial::finishSwitch) {
        std::fprintf(stderr, "usage: finish_update --finish-update JOURNAL\n");
        return 2;
    }
    return UpdateTrial::run(argv[2], {1, 0.5, 0.05});
}
