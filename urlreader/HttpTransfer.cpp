/*
 * Drives one transfer from request to last byte, with RangeTransfer supplying the URL and range
 * and taking the results, and HttpExchange doing the network work. Request loops until a reply is
 * not a redirect; the body then goes through Opened, repeated Deliver calls and Complete, in that
 * order. A false from Opened or Deliver ends the run at once, with neither Fail nor Complete
 * called here.
 */
#include "urlreader/HttpTransfer.h"

#include <algorithm>

#include "urlreader/HttpUrl.h"
#include "urlreader/RangeStream.h"

namespace {

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Sends the request, following redirects: the body's reply, or Failure.
HttpReply Request(RangeTransfer& transfer, HttpExchange& exchange) {
    std::wstring url = transfer.Url();
    for (int hop = 0;; ++hop) {
        HttpReplyFields fields;
        std::string problem;
        if (!exchange.Send(url, transfer.Offset(), transfer.End(), transfer.Ranged(), &fields,
                           &problem)) {
            // A new HttpReply has kind Failure, so setting the problem is enough.
            HttpReply failed;
            failed.problem = problem;
            return failed;
        }
        HttpReply reply = CheckHttpReply(fields, transfer.Offset(), transfer.Ranged());
        if (reply.kind != HttpReply::Kind::Redirect)
            return reply;
        // hop counts the redirects already followed: with a limit of 10, an eleventh request may
        // be sent, and a redirect in its reply fails.
        if (hop == kMaxRedirects) {
            HttpReply failed;
            failed.problem = "more than " + std::to_string(kMaxRedirects) + " redirects";
            return failed;
        }
        url = ResolveRedirect(url, Widen(reply.location), &problem);
        if (url.empty()) {
            HttpReply failed;
            failed.problem = problem;
            return failed;
        }
        transfer.Redirected(url);
        if (transfer.Abandoned()) {
            HttpReply failed;
            failed.problem = "abandoned";
            return failed;
        }
    }
}

}  // namespace

void RunHttpTransfer(RangeTransfer& transfer, HttpExchange& exchange, std::uint8_t* buffer,
                     std::size_t bufferSize) {
    if (transfer.Abandoned())
        return;
    const HttpReply reply = Request(transfer, exchange);
    if (reply.kind != HttpReply::Kind::Body) {
        transfer.Fail(reply.problem);
        return;
    }
    if (!transfer.Opened(reply))
        return;
    // With a 10-byte body and a 4-byte buffer, full reads ask for 4, 4 and 2, so no byte beyond
    // bodyLength is delivered.
    std::uint64_t remaining = reply.bodyLength;
    while (remaining > 0) {
        std::string problem;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, remaining));
        const long long got = exchange.Receive(buffer, want, &problem);
        if (got < 0) {
            transfer.Fail(problem);
            return;
        }
        if (got == 0)
            break;  // short: Complete reports it
        const std::size_t n = static_cast<std::size_t>(std::min<long long>(got, want));
        remaining -= n;
        if (!transfer.Deliver(buffer, n))
            return;
    }
    if (remaining == 0 && exchange.Overran())
        transfer.Warn("the body is longer than its Content-Length; the extra bytes were dropped");
    transfer.Complete();
}
