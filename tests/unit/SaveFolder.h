/*
 * Ties things a test changes outside itself to the life of an object: the constructor makes the
 * change and the destructor takes it back. A SaveFolder must therefore outlive all use of its
 * path, and SaveEnvironment objects for the same variable must end in reverse order. The static
 * file helpers take full paths, which operator/ builds, and need no SaveFolder object.
 */
#pragma once
// A fresh temporary folder for save tests, removed with everything in it, and
// small helpers to look at the files the save store leaves.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class SaveFolder {
public:
    SaveFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-save-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // buffer.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // A copy would remove the folder while the other object still uses it.
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;
    ~SaveFolder()
    {
        // With an error code a failed removal is ignored; an exception leaving a destructor would
        // end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    static void put(const std::string& file, std::string_view content)
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    static std::optional<std::string> contents(const std::string& file)
    {
        // Opened at its end, so the position is the size. A missing file gives nullopt, an empty
        // one an empty string.
        std::ifstream in(file, std::ios::binary | std::ios::ate);
        const auto size = in.tellg();
        if (!in || size < 0) return std::nullopt;
        std::string out(static_cast<std::size_t>(size), '\0');
        in.seekg(0).read(out.data(), static_cast<std::streamsize>(out.size()));
        return out;
    }

    // Names in `folder`, sorted; empty when it does not exist.
    static std::vector<std::string> names(const std::string& folder)
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

// Sets (or, with nullptr, unsets) an environment variable for one scope.
class SaveEnvironment {
public:
    SaveEnvironment(const char* name, const char* value) : name_(name)
    {
        // Copied at once, because setenv may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) old_ = std::string(old);
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    SaveEnvironment(const SaveEnvironment&) = delete;
    SaveEnvironment& operator=(const SaveEnvironment&) = delete;
    ~SaveEnvironment()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as a literal does.
    const char* name_;
    std::optional<std::string> old_;
};
