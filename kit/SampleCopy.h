// Sample plumbing shared by the transforms: which stream a sample belongs to, and copying a
// sample's properties and bytes into a buffer of another allocator. Every length read from
// a sample is checked against the buffers before any byte moves.
#pragma once

#include <windows.h>
#include <dshow.h>

// False for samples of another stream (an IMediaSample2 control stream): those pass a
// transform untouched. A sample without IMediaSample2 is a media sample.
bool IsMediaStreamSample(IMediaSample* pSample);

// Times, media times and the sync point, preroll and discontinuity flags.
HRESULT CopySampleProperties(IMediaSample* pSource, IMediaSample* pDest);

// The source's valid bytes into the destination, which takes their length.
// VFW_E_BUFFER_OVERFLOW when they do not fit; E_INVALIDARG for a source whose own length
// exceeds its buffer.
HRESULT CopySampleData(IMediaSample* pSource, IMediaSample* pDest);
