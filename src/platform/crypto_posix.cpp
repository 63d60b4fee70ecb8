#include "platform/crypto.h"

#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace corvane::platform {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

// Fetching the algorithm and allocating a context on every call cost more than
// hashing a short input (an EDID, a fingerprint), so both are kept: the method
// once per process, the context once per thread.
bool fast_sha256(const std::uint8_t* data, std::size_t size, unsigned char* digest) noexcept {
    static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    thread_local const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (method == nullptr || context == nullptr) return false;
    unsigned int length = 0;
    return EVP_DigestInit_ex2(context.get(), method, nullptr) == 1 &&
           EVP_DigestUpdate(context.get(), data, size) == 1 &&
           EVP_DigestFinal_ex(context.get(), digest, &length) == 1 && length == SHA256_DIGEST_LENGTH;
}

}  // namespace

void sha256(const std::uint8_t* data, std::size_t size, std::uint8_t (&digest)[SHA256_BYTES]) {
    static_assert(SHA256_BYTES == SHA256_DIGEST_LENGTH);
    if (!fast_sha256(data, size, digest) && SHA256(data, size, digest) == nullptr)
        throw std::runtime_error("SHA-256 is not available");
}

bool fill_random(std::uint8_t* out, std::size_t size) noexcept {
    return size == 0 || RAND_bytes(out, static_cast<int>(size)) == 1;
}

bool constant_time_equal(const void* a, const void* b, std::size_t size) noexcept {
    return size == 0 || CRYPTO_memcmp(a, b, size) == 0;
}

}  // namespace corvane::platform
