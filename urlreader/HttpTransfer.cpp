/*
 * Drives a RangeTransfer over an HttpExchange: Request gets a reply with a body, the transfer
 * accepts it in Opened, and Receive moves the bytes across. The transfer steers by what its calls
 * return: Opened and Deliver say whether to go on, Lost and Complete whether to connect again.
 * Each new connection asks the transfer anew for its URL and range, so no position is kept here.
 * The caller's buffer is reused for every connection.
 */
#include "urlreader/HttpTransfer.h"

#include <algorithm>

#include "urlreader/HttpUrl.h"
#include "urlreader/RangeStream.h"

namespace {

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Sends the request, following redirects: the body's reply, or Failure (*network when the
// request could not be sent or its reply not read).
HttpReply Request(RangeTransfer& transfer, HttpExchange& exchange, bool* network) {
    *network = false;
    std::wstring url = transfer.Url();
    for (int hop = 0;; ++hop) {
        HttpReplyFields fields;
        std::string problem;
        if (!exchange.Send(url, transfer.Offset(), transfer.End(), transfer.Ranged(), &fields,
                           &problem)) {
            // A new HttpReply is a Failure by default, so only the problem needs filling in.
            HttpReply failed;
            failed.problem = problem;
            *network = true;
            return failed;
        }
        HttpReply reply = CheckHttpReply(fields, transfer.Offset(), transfer.Ranged());
        if (reply.kind != HttpReply::Kind::Redirect)
            return reply;
        // hop counts from 0, so with a limit of 10 ten redirects are followed and the eleventh
        // reply that redirects ends it.
        if (hop == kMaxRedirects) {
            HttpReply failed;
            failed.problem = "more than " + std::to_string(kMaxRedirects) + " redirects";
            return failed;
        }
        // A relative Location is resolved against the URL that sent it, which after the first hop
        // is no longer the transfer's starting one.
        url = ResolveRedirect(url, Widen(reply.location), &problem);
        if (url.empty()) {
            HttpReply failed;
            failed.problem = problem;
            return failed;
        }
        transfer.Redirected(url);
        // Checked between hops too, so that a long chain of redirects does not hold up a transfer
        // nobody wants any more.
        if (transfer.Abandoned()) {
            HttpReply failed;
            failed.problem = "abandoned";
            return failed;
        }
    }
}

// One connection's body into the transfer: true when the connection broke and the transfer
// wants it opened again.
bool Receive(RangeTransfer& transfer, HttpExchange& exchange, const HttpReply& reply,
             std::uint8_t* buffer, std::size_t bufferSize) {
    // A body without a length goes on until its connection ends it.
    std::uint64_t remaining = reply.lengthKnown ? reply.bodyLength : kMaxStreamLength;
    while (remaining > 0) {
        std::string problem;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, remaining));
        const long long got = exchange.Receive(buffer, want, &problem);
        if (got < 0)
            return transfer.Lost(problem);
        if (got == 0)
            break;  // short: Complete says what follows
        // Capped at what was asked for, so that remaining cannot wrap below zero.
        const std::size_t n = static_cast<std::size_t>(std::min<long long>(got, want));
        // Without a known length remaining stays put, and only the body's end, an error or the
        // transfer ends the loop.
        if (reply.lengthKnown)
            remaining -= n;
        if (!transfer.Deliver(buffer, n))
            return false;
    }
    if (reply.lengthKnown && remaining == 0 && exchange.Overran())
        transfer.Warn("the body is longer than its Content-Length; the extra bytes were dropped");
    return transfer.Complete();
}

}  // namespace

void RunHttpTransfer(RangeTransfer& transfer, HttpExchange& exchange, std::uint8_t* buffer,
                     std::size_t bufferSize) {
    for (;;) {
        if (transfer.Abandoned())
            return;
        bool network = false;
        const HttpReply reply = Request(transfer, exchange, &network);
        if (reply.kind != HttpReply::Kind::Body) {
            // A network failure may be retried if the transfer says so. A reply that was read and
            // refused is final and goes to Fail.
            if (network && transfer.Lost(reply.problem))
                continue;
            if (!network)
                transfer.Fail(reply.problem);
            return;
        }
        if (!transfer.Opened(reply))
            return;
        if (!reply.warning.empty())
            transfer.Warn(reply.warning);
        if (!Receive(transfer, exchange, reply, buffer, bufferSize))
            return;
    }
}
