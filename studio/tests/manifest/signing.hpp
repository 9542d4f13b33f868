/*
 * Makes a fresh Ed25519 key pair for each TestKey, so two of them act as two different signers,
 * and signs messages with the secret half; the hex helpers build a public key from fixed text
 * instead.
 */
#pragma once

// A test key pair for manifests, and signatures made with it.

#include <studio/manifest/hosted.hpp>

#include <sodium.h>

#include <string>
#include <string_view>

namespace studio::manifest::testing {

struct TestKey {
    hosted::PublicKey public_key{};
    unsigned char secret[crypto_sign_SECRETKEYBYTES]{};

    TestKey() {
        // sodium_init returns 1 when the library is already set up, so only a negative result
        // stops the program and later keys pass.
        if (sodium_init() < 0)
            std::abort();
        crypto_sign_keypair(public_key.data(), secret);
    }

    std::string sign(std::string_view message) const {
        std::string sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret);
        return sig;
    }
};

inline std::string from_hex(std::string_view hex) {
    std::string out;
    // Takes two digits at a time; a last odd digit is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

inline hosted::PublicKey key_from_hex(std::string_view hex) {
    hosted::PublicKey key{};
    std::string bytes = from_hex(hex);
    // The text must decode to no more bytes than the key holds; a shorter one leaves the rest
    // zero.
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

} // namespace studio::manifest::testing
