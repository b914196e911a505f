// The parts of AES-128 segment decryption (RFC 8216 5.2) that are rules rather than
// cipher: which IV a segment takes, which ciphertext sizes can be right, and the PKCS7
// padding at the end of a decrypted segment, checked before it is cut off, since it comes
// from the network too. The cipher itself is the platform's (HlsDecrypt.h).
// No platform types: tested on the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "urlreader/HlsPlaylist.h"

constexpr std::size_t kHlsAesBlock = 16;
using HlsIv = std::array<std::uint8_t, kHlsAesBlock>;

// The key's IV when it has one, else the segment's media sequence number as a 128-bit
// big-endian value.
HlsIv HlsSegmentIv(const HlsKey& key, std::uint64_t sequence);

// An AES-128 CBC segment is whole blocks, at least one (its padding takes one byte or more).
bool HlsCheckCipherSize(std::uint64_t size, std::string* problem);

// The decrypted segment's size without its padding: its last byte n (1 to 16) and n bytes of
// value n. False with *problem when the padding is not that.
bool HlsUnpaddedSize(const std::uint8_t* plain, std::size_t size, std::size_t* unpadded,
                     std::string* problem);
