// AES-128 CBC decryption of HLS segments (RFC 8216 4.3.2.4) through the platform's CNG
// (bcrypt.dll): the key an EXT-X-KEY URI served, and each segment decrypted as its bytes
// arrive, all but its last block at once; the last block waits for the segment's end, where
// its PKCS7 padding is checked (HlsAes128.h) and cut off. Wrong lengths and bad padding are
// problems to report, never a fault.
//
// Each run of blocks gets a key object of its own. Wine's CNG keeps the cipher's chaining
// state in the key object and starts again from the IV it is given only when that differs
// from the IV of the call before, so on a reused key object what comes out would depend on
// the calls before: a second segment with the same IV (packagers often give one IV to every
// segment) would be decrypted from where the first one ended.
//
// Threads: a key and the decryptors on it are used by one thread at a time (a transfer's).
#pragma once

#include <windows.h>

#include <bcrypt.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "urlreader/HlsAes128.h"

// The 16 key bytes and the AES provider in CBC mode.
class HlsAesKey {
public:
    HlsAesKey() = default;
    ~HlsAesKey();
    HlsAesKey(HlsAesKey&& other) noexcept;
    HlsAesKey& operator=(HlsAesKey&& other) noexcept;
    HlsAesKey(const HlsAesKey&) = delete;
    HlsAesKey& operator=(const HlsAesKey&) = delete;

    // False with *problem when the bytes are not 16 or the platform refuses them; the key is
    // then empty.
    bool Import(const std::uint8_t* key, std::size_t size, std::string* problem);
    bool Empty() const { return m_hAlgorithm == nullptr; }

private:
    friend class HlsSegmentDecryptor;
    void Release();

    BCRYPT_ALG_HANDLE m_hAlgorithm = nullptr;
    std::array<std::uint8_t, kHlsAesBlock> m_secret{};
};

// One segment's ciphertext, fed in any pieces from its IV on.
class HlsSegmentDecryptor {
public:
    // key is not owned and must outlive this object; iv from HlsSegmentIv. False with
    // *problem when the key is empty.
    bool Start(const HlsAesKey& key, const HlsIv& iv, std::string* problem);

    // Whole blocks, chained from the call before: size a multiple of 16, out as large.
    bool DecryptBlocks(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                       std::string* problem);

    // Appends to *out the plaintext that is final so far: everything but the last whole
    // block seen, which may be the padding.
    bool Update(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out,
                std::string* problem);
    // The segment's end: appends the last block's data, without its padding. False with
    // *problem when the segment was not whole blocks or its padding is not PKCS7.
    bool Finish(std::vector<std::uint8_t>* out, std::string* problem);

private:
    const HlsAesKey* m_key = nullptr;  // not owned
    HlsIv m_iv{};
    std::vector<std::uint8_t> m_pending;  // ciphertext not yet decrypted
    std::uint64_t m_total = 0;            // ciphertext bytes fed
};

// A whole segment at once.
bool HlsDecryptSegment(const HlsAesKey& key, const HlsIv& iv, const std::uint8_t* data,
                       std::size_t size, std::vector<std::uint8_t>* plain, std::string* problem);
