// Unicode-aware regular expressions (PCRE2 with UTF and UCP; caseless on
// request). Compiled once, matched from any thread.
#pragma once

#include <memory>
#include <string_view>

namespace corvane {

class Regex {
public:
    // Throws std::invalid_argument when the pattern does not compile.
    explicit Regex(std::string_view pattern, bool caseless = false);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // True when the pattern matches anywhere in `subject`. Invalid UTF-8 never matches.
    bool search(std::string_view subject) const;
    // True when the pattern matches the whole of `subject`.
    bool full_match(std::string_view subject) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
