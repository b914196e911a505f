// Media types: CMediaType owns an AM_MEDIA_TYPE's format block and pUnk, and the free helpers
// manage the plain structures that cross COM interfaces (always CoTaskMem allocated).
#pragma once

#include <windows.h>
#include <dshow.h>

// Frees the format block and releases pUnk; the fields are left empty.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// FreeMediaType, then the structure itself (as returned by enumerators). Null is ignored.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into an uninitialised *pDest; on failure *pDest is untouched.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pDest, const AM_MEDIA_TYPE* pSource);
// A heap copy for handing out through COM, or null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSource);

// Equal in major type, subtype, format type and format block (length and bytes).
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
// A partial type leaves some of major type, subtype and format type as GUID_NULL.
bool IsPartialMediaType(const AM_MEDIA_TYPE& mt);
// Whether a full type fits every field that a partial one sets.
bool MatchesPartialMediaType(const AM_MEDIA_TYPE& full, const AM_MEDIA_TYPE& partial);

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();  // empty: every GUID is GUID_NULL and there is no format block
    ~CMediaType();
    CMediaType(CMediaType&& other) noexcept;
    CMediaType& operator=(CMediaType&& other) noexcept;
    // Copies can fail for lack of memory, so they are made with Set, never implicitly.
    CMediaType(const CMediaType&) = delete;
    CMediaType& operator=(const CMediaType&) = delete;

    // Replaces this type with a deep copy of source; on failure this type is unchanged.
    HRESULT Set(const AM_MEDIA_TYPE& source);
    // Replaces the format block with a copy of cb bytes at pFormat.
    HRESULT SetFormat(const void* pFormat, ULONG cb);
    void Reset();

    bool IsValid() const { return majortype != GUID_NULL; }
    bool operator==(const AM_MEDIA_TYPE& other) const { return MediaTypesEqual(*this, other); }
    bool operator!=(const AM_MEDIA_TYPE& other) const { return !MediaTypesEqual(*this, other); }
};
