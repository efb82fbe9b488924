/*
 * Creates a uniquely named folder in the constructor, lets tests fill it through write and
 * makeFolder, and deletes the whole tree in the destructor.
 */
#pragma once
// A fresh temporary folder for file-system tests, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

// Not copyable, because two objects with the same path would both delete it.
class GameFolderFixture {
public:
    GameFolderFixture()
    {
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // string holds the final name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-game-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    GameFolderFixture(const GameFolderFixture&) = delete;
    GameFolderFixture& operator=(const GameFolderFixture&) = delete;
    ~GameFolderFixture()
    {
        // With an error code, file-system errors are reported here and not thrown; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    const std::string& path() const { return path_; }

    // Writes `content` to `relative`, creating the folders above it.
    std::string write(std::string_view relative, std::string_view content) const
    {
        const auto file = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(file.parent_path());
        // The unnamed stream is closed at the end of the statement, so the content is in the file
        // before the path is returned.
        std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return file.string();
    }

    std::string makeFolder(std::string_view relative) const
    {
        const auto folder = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(folder);
        return folder.string();
    }

private:
    std::string path_;
};
