// The still picture's own allocator: one sample whose memory is the decoded picture itself,
// handed downstream read-only, so that sending the picture (again after every seek and run)
// copies nothing. Used when the connection's frame layout is the picture's own (24-bit
// bottom-up, the player's); for another layout the pin copies into the downstream's buffers.
//
// Any thread may call it: the streaming thread gets and sends the sample, downstream threads
// release it, application threads commit and decommit. State is under its own lock; a
// GetBuffer waiting for the sample to come back takes no lock while it waits.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>

// A new allocator over size bytes at pixels (kept alive by it). S_OK with *ppAllocator set.
HRESULT CreatePictureAllocator(std::shared_ptr<uint8_t[]> pixels, long size,
                               Microsoft::WRL::ComPtr<IMemAllocator>* ppAllocator);
