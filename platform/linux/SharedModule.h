#pragma once
// A library of the bundle's own, loaded when first needed rather than at start:
// what it links (the audio service's client, the archive reader) then costs the
// start nothing.
#include <string>
#include <variant>

namespace platform::posix {

class SharedModule {
public:
    // Loads lib/modules/`name` beside the running executable; the reason when
    // it is missing or cannot be loaded.
    static std::variant<SharedModule, std::string> open(const std::string& name);

    SharedModule(SharedModule&& other) noexcept;
    SharedModule& operator=(SharedModule&& other) noexcept;
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;
    ~SharedModule();

    // The module's entry point of that name, as the type the caller expects.
    template <typename Function>
    Function* entry(const char* name) const
    {
        return reinterpret_cast<Function*>(address(name));
    }

private:
    explicit SharedModule(void* handle) : handle_(handle) {}
    void* address(const char* name) const;

    void* handle_ = nullptr;
};

} // namespace platform::posix
