/*
 * Decrypts AES-128 CBC segments with the platform's BCrypt calls, in pieces of any size. HlsAesKey
 * owns the provider handle and the key bytes; a decryptor only points to it, so the key must stay
 * in place from Start to Finish. Update decrypts whole blocks but holds the last one back, and
 * Finish decrypts that one and cuts off its padding. The chaining value in m_iv joins the pieces,
 * so they must come in stream order.
 */
#include "urlreader/HlsDecrypt.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

std::string Failed(const char* call, NTSTATUS status) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", call,
                  static_cast<unsigned long>(status));
    return text;
}

// BCryptDecrypt takes ULONG sizes: longer runs go in pieces of whole blocks.
constexpr std::size_t kMostPerCall = 1u << 20;

// A key object for one call, its memory the provider's (possible since Windows 7).
class KeyObject {
public:
    KeyObject() = default;
    ~KeyObject() {
        // Nothing can be done about a key object that will not go; it is forgotten.
        if (m_hKey)
            BCryptDestroyKey(m_hKey);
    }
    // A copy would destroy the same handle a second time.
    KeyObject(const KeyObject&) = delete;
    KeyObject& operator=(const KeyObject&) = delete;

    // For one call per object: a second would overwrite m_hKey and leave the first key object
    // undestroyed.
    bool Generate(BCRYPT_ALG_HANDLE hAlgorithm, const std::array<std::uint8_t, kHlsAesBlock>& key,
                  std::string* problem) {
        // The call takes a non-const pointer, so it gets a copy of the key, wiped afterwards
        // whether it succeeded or not.
        std::array<std::uint8_t, kHlsAesBlock> secret = key;
        const NTSTATUS status = BCryptGenerateSymmetricKey(
            hAlgorithm, &m_hKey, nullptr, 0, secret.data(), static_cast<ULONG>(secret.size()), 0);
        SecureZeroMemory(secret.data(), secret.size());
        if (!BCRYPT_SUCCESS(status)) {
            // Null again, so the destructor does not destroy a handle that was never made.
            m_hKey = nullptr;
            *problem = Failed("BCryptGenerateSymmetricKey", status);
            return false;
        }
        return true;
    }
    BCRYPT_KEY_HANDLE Get() const { return m_hKey; }

private:
    BCRYPT_KEY_HANDLE m_hKey = nullptr;
};

}  // namespace

HlsAesKey::~HlsAesKey() { Release(); }

// The handle changes owner, so the source's destructor finds null and closes nothing. The key
// bytes can only be copied, which is why the source's are wiped.
HlsAesKey::HlsAesKey(HlsAesKey&& other) noexcept
    : m_hAlgorithm(std::exchange(other.m_hAlgorithm, nullptr)), m_secret(other.m_secret) {
    SecureZeroMemory(other.m_secret.data(), other.m_secret.size());
}

HlsAesKey& HlsAesKey::operator=(HlsAesKey&& other) noexcept {
    // Without this test, a self-move would release the very key it is about to take.
    if (this != &other) {
        Release();
        m_hAlgorithm = std::exchange(other.m_hAlgorithm, nullptr);
        m_secret = other.m_secret;
        SecureZeroMemory(other.m_secret.data(), other.m_secret.size());
    }
    return *this;
}

void HlsAesKey::Release() {
    // Nothing can be done about a provider that will not close; it is forgotten either way.
    if (m_hAlgorithm)
        BCryptCloseAlgorithmProvider(m_hAlgorithm, 0);
    // Back to the empty state, so Release can run again: Import calls it before each new key, and
    // the destructor at the end.
    m_hAlgorithm = nullptr;
    SecureZeroMemory(m_secret.data(), m_secret.size());
}

bool HlsAesKey::Import(const std::uint8_t* key, std::size_t size, std::string* problem) {
    // The old key goes before the new one is checked, so a failed Import leaves no key rather than
    // the previous one.
    Release();
    if (size != kHlsAesBlock) {
        *problem = "an AES-128 key of " + std::to_string(size) + " bytes, not 16";
        return false;
    }
    BCRYPT_ALG_HANDLE hAlgorithm = nullptr;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&hAlgorithm, BCRYPT_AES_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) {
        *problem = Failed("BCryptOpenAlgorithmProvider(AES)", status);
        return false;
    }
    // The property takes the mode's name with its terminating NUL.
    status =
        BCryptSetProperty(hAlgorithm, BCRYPT_CHAINING_MODE,
                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                          sizeof(BCRYPT_CHAIN_MODE_CBC), 0);
    if (!BCRYPT_SUCCESS(status)) {
        *problem = Failed("BCryptSetProperty(ChainingModeCBC)", status);
        // The handle is still a local here, out of Release's reach.
        BCryptCloseAlgorithmProvider(hAlgorithm, 0);
        return false;
    }
    m_hAlgorithm = hAlgorithm;
    std::copy(key, key + kHlsAesBlock, m_secret.begin());
    // Tried once here, so that a key the platform refuses is refused at once.
    KeyObject probe;
    if (!probe.Generate(m_hAlgorithm, m_secret, problem)) {
        // The failed probe holds no key object, so nothing still depends on the provider being
        // closed.
        Release();
        return false;
    }
    return true;
}

// Clears what an earlier segment left, so one decryptor can serve segment after segment. m_key is
// set last: after a failed Start it is null, and DecryptBlocks refuses to run.
bool HlsSegmentDecryptor::Start(const HlsAesKey& key, const HlsIv& iv, std::string* problem) {
    m_key = nullptr;
    m_pending.clear();
    m_total = 0;
    m_iv = iv;
    if (key.Empty()) {
        *problem = "no AES-128 key to decrypt with";
        return false;
    }
    m_key = &key;
    return true;
}

bool HlsSegmentDecryptor::DecryptBlocks(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                        std::string* problem) {
    if (!m_key || m_key->Empty()) {
        *problem = "no AES-128 key to decrypt with";
        return false;
    }
    if (size % kHlsAesBlock != 0) {
        *problem = "a run of AES blocks that is not whole blocks";
        return false;
    }
    for (std::size_t done = 0; done < size;) {
        // Both size and kMostPerCall (65536 blocks of 16 bytes) are whole blocks, so each piece is
        // too.
        const std::size_t n = std::min(size - done, kMostPerCall);
        KeyObject object;
        if (!object.Generate(m_key->m_hAlgorithm, m_key->m_secret, problem))
            return false;
        // The call updates the IV it is given; the chaining value is taken from the
        // ciphertext instead, which does not depend on how a platform does that.
        HlsIv chain = m_iv;
        ULONG written = 0;
        const NTSTATUS status =
            BCryptDecrypt(object.Get(), const_cast<PUCHAR>(in + done), static_cast<ULONG>(n),
                          nullptr, chain.data(), static_cast<ULONG>(chain.size()), out + done,
                          static_cast<ULONG>(n), &written, 0);
        // With flags 0 the padding stays in the output, so a good call writes exactly as many
        // bytes as it read.
        if (!BCRYPT_SUCCESS(status) || written != n) {
            *problem = BCRYPT_SUCCESS(status) ? "BCryptDecrypt wrote another count than asked"
                                              : Failed("BCryptDecrypt", status);
            return false;
        }
        // CBC chains each block to the ciphertext block before it, so the last one read here
        // starts the next piece or call. It is read after the plaintext is written, so in and out
        // must not overlap.
        std::copy(in + done + n - kHlsAesBlock, in + done + n, m_iv.begin());
        done += n;
    }
    return true;
}

bool HlsSegmentDecryptor::Update(const std::uint8_t* data, std::size_t size,
                                 std::vector<std::uint8_t>* out, std::string* problem) {
    m_pending.insert(m_pending.end(), data, data + size);
    m_total += size;
    // Whole blocks, but for the last whole one: it may be the padding.
    std::size_t ready = m_pending.size() / kHlsAesBlock * kHlsAesBlock;
    // With 40 bytes pending, 32 are decrypted and 8 wait; with exactly 32, only 16 are decrypted
    // and the other 16 wait for Finish or for more data.
    if (ready == m_pending.size() && ready > 0)
        ready -= kHlsAesBlock;
    if (ready == 0)
        return true;
    const std::size_t at = out->size();
    out->resize(at + ready);
    if (!DecryptBlocks(m_pending.data(), ready, out->data() + at, problem)) {
        // A failure adds nothing to *out. The segment has to begin again from Start, as m_iv may
        // already have moved past an earlier piece.
        out->resize(at);
        return false;
    }
    // Leaves 1 to 16 bytes for the next Update or for Finish.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(ready));
    return true;
}

bool HlsSegmentDecryptor::Finish(std::vector<std::uint8_t>* out, std::string* problem) {
    if (!HlsCheckCipherSize(m_total, problem))
        return false;
    std::uint8_t last[kHlsAesBlock];
    std::size_t unpadded = 0;
    // When the total is whole blocks and the Updates succeeded, exactly one block is waiting: the
    // one with the padding.
    if (m_pending.size() != kHlsAesBlock ||
        !DecryptBlocks(m_pending.data(), kHlsAesBlock, last, problem) ||
        !HlsUnpaddedSize(last, kHlsAesBlock, &unpadded, problem))
        return false;
    // A padding byte of 5 leaves 11 bytes to add; 16 means the block was all padding, and nothing
    // is added.
    out->insert(out->end(), last, last + unpadded);
    m_pending.clear();
    return true;
}

bool HlsDecryptSegment(const HlsAesKey& key, const HlsIv& iv, const std::uint8_t* data,
                       std::size_t size, std::vector<std::uint8_t>* plain, std::string* problem) {
    std::vector<std::uint8_t> out;
    // Enough for the whole result, as the padding makes the plaintext at least one byte shorter
    // than the ciphertext.
    out.reserve(size);
    HlsSegmentDecryptor decryptor;
    if (!decryptor.Start(key, iv, problem) || !decryptor.Update(data, size, &out, problem) ||
        !decryptor.Finish(&out, problem))
        return false;
    *plain = std::move(out);
    return true;
}
