#include "util/digest.h"

#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace corvane {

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

std::string sha256_hex(const std::uint8_t* data, std::size_t size) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    if (!fast_sha256(data, size, digest)) SHA256(data, size, digest);
    return hex_encode(digest, sizeof digest);
}

Bytes secure_random_bytes(std::size_t count) {
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("The secure random source failed");
    return out;
}

std::string uuid4() {
    Bytes b = secure_random_bytes(16);
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    const std::string hex = hex_encode(b);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace corvane
