/*
 * Compiles a pattern twice through PCRE2, once as given for search and once tied to the subject's
 * end for full_match. The constructor builds both or throws, and matching then just reads them.
 * Match data is created and freed within each call, so concurrent matches share no writable state
 * here.
 */
#include "util/regex.h"

#include <stdexcept>
#include <string>

// pcre2.h needs the code unit width defined before it is included; 8 makes lengths count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace corvane {

struct Regex::Impl {
    pcre2_code* anywhere = nullptr;
    pcre2_code* whole = nullptr;

    // PCRE2 ignores a null code, so this also cleans up when the second compile throws after the
    // first succeeded.
    ~Impl() {
        pcre2_code_free(anywhere);
        pcre2_code_free(whole);
    }
};

namespace {

pcre2_code* compile(std::string_view pattern, bool caseless) {
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (caseless) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     options, &error, &offset, nullptr);
    if (code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::invalid_argument("Invalid regular expression: " +
                                    std::string(reinterpret_cast<const char*>(message)));
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // best effort; interpreted otherwise
    return code;
}

bool run(const pcre2_code* code, std::string_view subject) {
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    if (data == nullptr) throw std::bad_alloc();
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                               0, data, nullptr);
    pcre2_match_data_free(data);
    // No match and errors, such as invalid UTF-8, are both negative, so both give false.
    return rc >= 0;
}

}  // namespace

Regex::Regex(std::string_view pattern, bool caseless) : impl_(std::make_unique<Impl>()) {
    impl_->anywhere = compile(pattern, caseless);
    // The group keeps alternatives together: a|b becomes (?:a|b)\z, whereas a|b\z would tie just b
    // to the end.
    impl_->whole = compile("(?:" + std::string(pattern) + ")\\z", caseless);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view subject) const { return run(impl_->anywhere, subject); }

bool Regex::full_match(std::string_view subject) const {
    // Anchored at the start by the match option, at the end by \z in the pattern.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(impl_->whole, nullptr);
    if (data == nullptr) throw std::bad_alloc();
    const int rc = pcre2_match(impl_->whole, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                               subject.size(), 0, PCRE2_ANCHORED, data, nullptr);
    pcre2_match_data_free(data);
    return rc >= 0;
}

}  // namespace corvane
