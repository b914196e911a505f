// What the URL reader's pin serves: a byte stream read at any offset, with the controls the
// graph's state changes need. Two kinds stand behind it: one remote body (RangeStream), and
// an HLS presentation's segments one after the other (HlsStream). Threads and waits as in
// RangeStream.h: reads may wait on the network, the control calls end those waits at once.
// No platform types.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "urlreader/RangeStream.h"

class ByteSource {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~ByteSource() = default;

    virtual ReadStatus Read(std::uint64_t offset, std::size_t size, std::uint8_t* out,
                            std::size_t* copied, std::optional<Clock::time_point> deadline) = 0;
    // The exact length, once known.
    virtual std::optional<std::uint64_t> Length() const = 0;
    // Without an exact length: the length to give a splitter, which reads no further (none:
    // as far as any stream goes).
    virtual std::optional<std::uint64_t> LengthEstimate() const { return std::nullopt; }
    virtual std::uint64_t Available() const = 0;

    virtual void CancelReads() = 0;
    virtual void SetPatience(std::optional<std::chrono::milliseconds> patience) = 0;
    virtual void BeginFlush() = 0;
    virtual void EndFlush() = 0;
    virtual void Detach() = 0;
    virtual void Attach() = 0;
    virtual RangeStream::Stats GetStats() const = 0;
};

// One remote body as it is.
class RangeByteSource final : public ByteSource {
public:
    explicit RangeByteSource(std::unique_ptr<RangeStream> stream) : m_stream(std::move(stream)) {}

    ReadStatus Read(std::uint64_t offset, std::size_t size, std::uint8_t* out, std::size_t* copied,
                    std::optional<Clock::time_point> deadline) override {
        return m_stream->Read(offset, size, out, copied, deadline);
    }
    std::optional<std::uint64_t> Length() const override { return m_stream->Length(); }
    std::uint64_t Available() const override { return m_stream->Available(); }
    void CancelReads() override { m_stream->CancelReads(); }
    void SetPatience(std::optional<std::chrono::milliseconds> patience) override {
        m_stream->SetPatience(patience);
    }
    void BeginFlush() override { m_stream->BeginFlush(); }
    void EndFlush() override { m_stream->EndFlush(); }
    void Detach() override { m_stream->Detach(); }
    void Attach() override { m_stream->Attach(); }
    RangeStream::Stats GetStats() const override { return m_stream->GetStats(); }

private:
    const std::unique_ptr<RangeStream> m_stream;
};
