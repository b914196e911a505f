// Certificates: what `certutil -addstore Root` does, for a test CA that a private prefix of the
// tests is to trust.
#include "winprobe/Commands.h"
#include "winprobe/Json.h"

#include <wincrypt.h>

#include <vector>

namespace {

// Closes the store on every way out, the exceptions of CheckWin32 included. Not copyable, since
// two owners would close the same store twice.
class StoreHandle {
public:
    explicit StoreHandle(HCERTSTORE store) : m_store(store) {}
    ~StoreHandle() {
        if (m_store)
            CertCloseStore(m_store, 0);
    }
    StoreHandle(const StoreHandle&) = delete;
    StoreHandle& operator=(const StoreHandle&) = delete;
    HCERTSTORE Get() const { return m_store; }

private:
    HCERTSTORE m_store;
};

// The whole of a small file.
std::vector<BYTE> ReadSmallFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    CheckWin32(file != INVALID_HANDLE_VALUE, "CreateFile");
    // One read into a fixed buffer. A file that fills it may have been cut off, so 65535 bytes is
    // the largest size accepted and 65536 is refused.
    std::vector<BYTE> bytes(65536);
    DWORD got = 0;
    const BOOL read = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    // CloseHandle can change the last error, so the one from ReadFile is put back before
    // CheckWin32 reports it.
    const DWORD error = GetLastError();
    CheckWin32(CloseHandle(file) != FALSE, "CloseHandle");
    SetLastError(error);
    CheckWin32(read != FALSE, "ReadFile");
    if (got == 0 || got == bytes.size())
        throw ProbeError("not a certificate file: empty or too large");
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::string TrustRootCommand(const Args& args) {
    const std::vector<BYTE> der = ReadSmallFile(args.Text(0));
    const StoreHandle store(
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
    CheckWin32(store.Get() != nullptr, "CertOpenStore(Root)");
    PCCERT_CONTEXT added = nullptr;
    // Takes binary DER only; PEM text fails here. A certificate already in the store is replaced,
    // so the command can be run again with the same file.
    CheckWin32(CertAddEncodedCertificateToStore(store.Get(), X509_ASN_ENCODING, der.data(),
                                                static_cast<DWORD>(der.size()),
                                                CERT_STORE_ADD_REPLACE_EXISTING, &added),
               "CertAddEncodedCertificateToStore");
    wchar_t subject[256] = L"";
    CertGetNameStringW(added, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, subject, 256);
    // The add returned a context of its own, which has to be freed apart from the store, and only
    // after the subject has been read from it.
    CertFreeCertificateContext(added);
    return JsonObject().Text("trusted", subject).Str();
}
