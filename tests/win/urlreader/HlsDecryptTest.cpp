// AES-128 segments through the platform's CNG: the known answers of NIST SP 800-38A for
// CBC-AES128, and segments that `openssl enc -aes-128-cbc` encrypted at build time
// (make-aes-segments, into aes/ beside this program's working folder), whole and in pieces.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "urlreader/HlsDecrypt.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const char* text) {
    Bytes bytes;
    for (; text[0] && text[1]; text += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text, 2), nullptr, 16)));
    return bytes;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HlsAesKey Key(const Bytes& bytes) {
    HlsAesKey key;
    std::string problem;
    EXPECT_TRUE(key.Import(bytes.data(), bytes.size(), &problem)) << problem;
    return key;
}

HlsIv Iv(const Bytes& bytes) {
    HlsIv iv{};
    std::copy(bytes.begin(), bytes.end(), iv.begin());
    return iv;
}

// NIST SP 800-38A F.2.2, CBC-AES128.Decrypt.
const char kNistKey[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kNistIv[] = "000102030405060708090a0b0c0d0e0f";
const char kNistCipher[] =
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
const char kNistPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST(HlsDecrypt, TheNistCbcVectorsDecryptToTheirPlaintextInOneRunOrBlockByBlock) {
    const HlsAesKey key = Key(Hex(kNistKey));
    const Bytes cipher = Hex(kNistCipher);
    const Bytes plain = Hex(kNistPlain);
    // Each run from the same IV on the same key: a segment does not start from where the
    // one before it ended.
    for (const std::size_t run : {std::size_t{64}, std::size_t{16}, std::size_t{32}}) {
        SCOPED_TRACE(run);
        HlsSegmentDecryptor decryptor;
        std::string problem;
        ASSERT_TRUE(decryptor.Start(key, Iv(Hex(kNistIv)), &problem)) << problem;
        Bytes out(cipher.size(), 0xEE);
        for (std::size_t at = 0; at < cipher.size(); at += run)
            ASSERT_TRUE(decryptor.DecryptBlocks(cipher.data() + at, run, out.data() + at, &problem))
                << problem;
        EXPECT_EQ(out, plain);
    }
    // Through Update, in pieces that cut blocks: the first three blocks come out before the
    // end; the last one's final byte is 0x10 but the block is not sixteen of them, so the end
    // is a padding problem, not a crash or a short plaintext.
    HlsSegmentDecryptor decryptor;
    Bytes out;
    std::string problem;
    ASSERT_TRUE(decryptor.Start(key, Iv(Hex(kNistIv)), &problem)) << problem;
    for (std::size_t at = 0; at < cipher.size(); at += 7)
        ASSERT_TRUE(decryptor.Update(cipher.data() + at,
                                     std::min<std::size_t>(7, cipher.size() - at), &out, &problem))
            << problem;
    EXPECT_EQ(out, Bytes(plain.begin(), plain.begin() + 48));
    EXPECT_FALSE(decryptor.Finish(&out, &problem));
    EXPECT_NE(problem.find("padding is not PKCS7"), std::string::npos) << problem;
    EXPECT_EQ(out.size(), 48u);
}

// The key and the IV the build encrypted the segments with; the IV is the one a segment of
// media sequence number 300 takes when its EXT-X-KEY has none.
const char kSegmentKey[] = "000102030405060708090a0b0c0d0e0f";
constexpr std::uint64_t kSegmentSequence = 300;

TEST(HlsDecrypt, OpensslSegmentsDecryptToTheirPlaintextWholeOrInPieces) {
    const HlsAesKey key = Key(Hex(kSegmentKey));
    const HlsIv iv = HlsSegmentIv(HlsKey(), kSegmentSequence);
    for (const int n : {0, 1, 15, 16, 17, 31, 1316}) {
        SCOPED_TRACE(n);
        const std::string name = "aes/plain-" + std::to_string(n);
        const Bytes plain = ReadFile(name);
        const Bytes cipher = ReadFile(name + ".enc");
        ASSERT_EQ(plain.size(), static_cast<std::size_t>(n)) << name << " was not written";
        ASSERT_EQ(cipher.size(), (plain.size() / 16 + 1) * 16);
        Bytes out;
        std::string problem;
        ASSERT_TRUE(HlsDecryptSegment(key, iv, cipher.data(), cipher.size(), &out, &problem))
            << problem;
        EXPECT_EQ(out, plain);
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{13}, std::size_t{16}, std::size_t{4096}}) {
            HlsSegmentDecryptor decryptor;
            ASSERT_TRUE(decryptor.Start(key, iv, &problem)) << problem;
            Bytes pieces;
            for (std::size_t at = 0; at < cipher.size(); at += piece) {
                const Bytes part(cipher.begin() + static_cast<std::ptrdiff_t>(at),
                                 cipher.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min(at + piece, cipher.size())));
                ASSERT_TRUE(decryptor.Update(part.data(), part.size(), &pieces, &problem))
                    << problem;
                // Every whole block so far but one that ends the bytes fed: it may be the last.
                const std::size_t fed = at + part.size();
                EXPECT_EQ(pieces.size(), fed / 16 * 16 - (fed % 16 == 0 ? 16 : 0)) << fed;
            }
            ASSERT_TRUE(decryptor.Finish(&pieces, &problem)) << problem;
            EXPECT_EQ(pieces, plain) << "in pieces of " << piece;
        }
    }
}

TEST(HlsDecrypt, WrongLengthsBadPaddingAndBadKeysAreProblemsToReport) {
    const HlsAesKey key = Key(Hex(kSegmentKey));
    const HlsIv iv = HlsSegmentIv(HlsKey(), kSegmentSequence);
    const Bytes cipher = ReadFile("aes/plain-1316.enc");  // 12 bytes of padding
    ASSERT_EQ(cipher.size(), 1328u);
    const struct {
        Bytes input;
        const char* problem;
    } cases[] = {
        {Bytes(cipher.begin(), cipher.end() - 1), "not a whole number of 16-byte blocks"},
        {Bytes(cipher.begin(), cipher.end() - 16), "padding is not PKCS7"},
        {Bytes(), "AES-128 segment of 0 bytes"},
        // The last padding byte turned from 12 to 0 by the block before it, as CBC does.
        {[&] {
             Bytes b = cipher;
             b[b.size() - 17] ^= 0x0C;
             return b;
         }(),
         "padding is not PKCS7"},
    };
    for (const auto& c : cases) {
        Bytes out = {1, 2, 3};
        std::string problem;
        EXPECT_FALSE(HlsDecryptSegment(key, iv, c.input.data(), c.input.size(), &out, &problem));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_EQ(out, (Bytes{1, 2, 3})) << "the plaintext is left as it was";
    }
    HlsAesKey shortKey;
    std::string problem;
    const Bytes fifteen(15, 7);
    EXPECT_FALSE(shortKey.Import(fifteen.data(), fifteen.size(), &problem));
    EXPECT_NE(problem.find("key of 15 bytes, not 16"), std::string::npos) << problem;
    EXPECT_TRUE(shortKey.Empty());
    HlsSegmentDecryptor decryptor;
    EXPECT_FALSE(decryptor.Start(shortKey, iv, &problem));
    EXPECT_NE(problem.find("no AES-128 key"), std::string::npos) << problem;
    Bytes out(16);
    EXPECT_FALSE(decryptor.DecryptBlocks(cipher.data(), 16, out.data(), &problem));
    // A key moved from is empty, and the one it went to works.
    HlsAesKey moved = Key(Hex(kSegmentKey));
    HlsAesKey target = std::move(moved);
    EXPECT_TRUE(moved.Empty());
    EXPECT_TRUE(HlsDecryptSegment(target, iv, cipher.data(), cipher.size(), &out, &problem))
        << problem;
}

}  // namespace
