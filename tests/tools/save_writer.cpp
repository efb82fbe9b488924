// Writes the saves held in the given files, in turn, into a save folder until it
// is killed. Usage: save_writer FOLDER SAVE_FILE...
// Prints a line once each save has been written (the first writes of a process
// are slower), then keeps writing; exits with 1 as soon as a write fails.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "main/save/SaveStore.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: save_writer FOLDER SAVE_FILE...\n");
        return 2;
    }
    std::vector<std::string> saves;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary | std::ios::ate);
        if (!in) {
            std::fprintf(stderr, "save_writer: cannot read %s\n", argv[i]);
            return 2;
        }
        std::string save(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0).read(save.data(), static_cast<std::streamsize>(save.size()));
        saves.push_back(std::move(save));
    }
    const SaveStore store{argv[1]};
    bool announced = false;
    for (std::size_t i = 0;; i = (i + 1) % saves.size()) {
        if (auto failure = store.write(saves[i])) {
            std::fprintf(stderr, "save_writer: %s\n", describe(*failure).c_str());
            return 1;
        }
        if (!announced && i + 1 == saves.size()) {
            std::puts("started");
            std::fflush(stdout);
            announced = true;
        }
    }
}
