// Posts a stream of numbered saves to a save writer on real threads, as fast
// as it takes them, until it is killed. Usage: save_stream FOLDER
// Each save is streamSave(n) (tests/tools/SaveStream.h); prints "started" once
// some have been written, and exits with 1 as soon as one fails.
#include <cstdio>

#include "main/save/SaveWriter.h"
#include "tests/double/ThreadedDispatch.h"
#include "tests/tools/SaveStream.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: save_stream FOLDER\n");
        return 2;
    }
    fake::ThreadedDispatch dispatch;
    int ended = 0;
    SaveWriter::Callbacks callbacks;
    callbacks.ended = [&ended](const SaveWriter::Outcome& outcome) {
        if (outcome.failure) {
            std::fprintf(stderr, "save_stream: %s\n", describe(*outcome.failure).c_str());
            std::_Exit(1);
        }
        if (++ended == 8) {
            std::puts("started");
            std::fflush(stdout);
        }
    };
    const auto writer = std::make_shared<SaveWriter>(SaveStore{argv[1]}, dispatch, std::move(callbacks));
    for (int n = 1;; ++n) {
        writer->post(streamSave(n), false);
        dispatch.runHandBacks();
    }
}
