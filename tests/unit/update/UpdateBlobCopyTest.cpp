#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "main/common/FileDescriptor.h"
#include "main/update/UpdateBlob.h"
#include "main/update/Versions.h"
#include "tests/double/TempFolder.h"

namespace {
namespace fs = std::filesystem;

std::string digestOf(const std::string& file) { return std::get<std::string>(Versions::sha256Of(file)); }

// The running file is read once and hashed on its way into the copy, so a
// byte changed meanwhile must leave a refused copy, never a kept one that
// differs from the manifest.
TEST(UpdateBlobCopy, ASourceChangingWhileItIsCopiedIsNeverKeptUnlessTheCopyIsRight)
{
    TempFolder folder;
    std::string content(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(7);
    for (auto& c : content) c = static_cast<char>(random());
    const std::string source = folder.write("source", content);
    const UpdateManifest::Entry entry{'f', 0640, static_cast<std::int64_t>(content.size()), digestOf(source)};

    std::atomic<bool> done{false};
    std::thread writer([&] {
        const FileDescriptor file(::open(source.c_str(), O_WRONLY | O_CLOEXEC));
        for (std::size_t i = 0; !done; ++i) {
            // Spread over every chunk of the copy, each byte put back after.
            const std::size_t at = (i * 1048573) % content.size();
            const char flipped = static_cast<char>(content[at] ^ 1);
            if (::pwrite(file.get(), &flipped, 1, static_cast<off_t>(at)) != 1 ||
                ::pwrite(file.get(), &content[at], 1, static_cast<off_t>(at)) != 1)
                return;
        }
    });
    int refused = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const std::string target = folder / ("copy-" + std::to_string(round));
        UpdateManifest::Written written;
        const auto result = UpdateBlob::copyChecked(source, target, entry, nullptr, &written);
        if (result == UpdateBlob::Copy::done) {
            EXPECT_EQ(digestOf(target), entry.value);
            EXPECT_EQ(written.digest, entry.value);
            EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
        } else {
            ++refused;
            EXPECT_EQ(result, UpdateBlob::Copy::badSource);
            EXPECT_FALSE(fs::exists(target));
        }
    }
    done = true;
    writer.join();
    RecordProperty("refused", refused);

    const std::string settled = folder / "settled";
    EXPECT_EQ(UpdateBlob::copyChecked(source, settled, entry), UpdateBlob::Copy::done);
    EXPECT_EQ(digestOf(settled), entry.value);

    // Changed for good, same size: refused, and nothing is left behind.
    content[content.size() / 2] ^= 1;
    TempFolder::put(source, content);
    UpdateManifest::Written written;
    EXPECT_EQ(UpdateBlob::copyChecked(source, folder / "damaged", entry, nullptr, &written),
              UpdateBlob::Copy::badSource);
    EXPECT_FALSE(fs::exists(folder / "damaged"));
    EXPECT_TRUE(written.digest.empty());
}

} // namespace
