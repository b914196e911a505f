/*
 * Supplies the IV for a segment and checks sizes and padding around its decryption; a failed check
 * returns false, puts the reason in *problem and leaves *unpadded as it was.
 */
#include "urlreader/HlsAes128.h"

HlsIv HlsSegmentIv(const HlsKey& key, std::uint64_t sequence) {
    if (key.hasIv)
        return key.iv;
    HlsIv iv{};
    // The lowest byte goes last: sequence 258 (0x0102) gives iv[14] = 1 and iv[15] = 2, with zeros
    // before them.
    for (std::size_t i = 0; i < 8; ++i)
        iv[kHlsAesBlock - 1 - i] = static_cast<std::uint8_t>(sequence >> (8 * i));
    return iv;
}

bool HlsCheckCipherSize(std::uint64_t size, std::string* problem) {
    if (size == 0 || size % kHlsAesBlock != 0) {
        *problem = "an AES-128 segment of " + std::to_string(size) +
                   " bytes, not a whole number of 16-byte blocks";
        return false;
    }
    return true;
}

bool HlsUnpaddedSize(const std::uint8_t* plain, std::size_t size, std::size_t* unpadded,
                     std::string* problem) {
    if (size == 0 || size % kHlsAesBlock != 0) {
        *problem = "a decrypted segment that is not whole blocks";
        return false;
    }
    const std::uint8_t n = plain[size - 1];
    // The loop runs only for n from 1 to 16, so it cannot read before the start of the last block.
    bool good = n >= 1 && n <= kHlsAesBlock;
    for (std::size_t i = 0; good && i < n; ++i)
        good = plain[size - 1 - i] == n;
    if (!good) {
        *problem = "a decrypted segment whose padding is not PKCS7 (a wrong key or IV?)";
        return false;
    }
    *unpadded = size - n;
    return true;
}
