#pragma once
// A scheme request with a given URL and headers that records how it was answered.
#include <optional>
#include <unistd.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Scheme.h"

class FakeSchemeTask : public platform::SchemeTask {
public:
    explicit FakeSchemeTask(std::optional<std::string> url, std::vector<std::pair<std::string, std::string>> headers = {},
                            std::string method = "GET")
        : url_(std::move(url)), headers_(std::move(headers)), method_(std::move(method))
    {
    }

    std::string method() const override { return method_; }

    std::optional<std::string> url() const override { return url_; }

    std::optional<std::string> header(std::string_view name) const override
    {
        for (const auto& [key, value] : headers_)
            if (equalIgnoringCase(key, name)) return value;
        return std::nullopt;
    }

    void finish(platform::SchemeResponse answer) override
    {
        ++answers;
        // Copy the body now: the test should see what the engine would read.
        body = answer.file ? readSpan(*answer.file) : std::string(answer.body.view());
        response = std::move(answer);
    }

    void fail(int urlErrorCode) override
    {
        ++answers;
        failure = urlErrorCode;
    }

    int answers = 0; // finish and fail calls together; exactly one is expected
    std::optional<platform::SchemeResponse> response;
    std::string body;
    std::optional<int> failure;

    // What the engine would read from a file body now.
    static std::string readSpan(const platform::FileSpan& span)
    {
        std::string out(static_cast<std::size_t>(span.length()), '\0');
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(span.fd(), out.data() + done, out.size() - done,
                                      span.offset() + static_cast<std::int64_t>(done));
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        out.resize(done);
        return out;
    }

private:
    static bool equalIgnoringCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
            if (lower(a[i]) != lower(b[i])) return false;
        }
        return true;
    }

    std::optional<std::string> url_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string method_;
};
