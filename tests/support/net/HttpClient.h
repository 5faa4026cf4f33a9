// A minimal blocking HTTP/1.0 client for checking servers in tests (status, headers, the
// first bytes of a body). Loopback only: any host other than 127.0.0.1/localhost is refused.
// No redirects are followed and no chunked decoding is done: tests see what was sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The first header of that name (case-insensitive).
std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name);

struct HttpRequestOptions {
    std::string method = "GET";
    HttpHeaders headers; // sent as given, after Host (and Authorization from user:pw@ in the URL)
    std::string body;    // sent after the headers (with Content-Length when not empty)
    // Stop reading once this many body bytes arrived (0: return right after the headers).
    std::size_t maxBodyBytes = 1 << 20;
    // Bound of the whole exchange: connecting, sending and reading.
    std::chrono::milliseconds timeout = 10s;
    // Called on the calling thread after each read once the headers are in, with the body
    // bytes received so far (e.g. to tell another thread that audio is flowing).
    std::function<void(std::size_t)> onBody{};
};

struct HttpResponse {
    bool connected = false;   // the TCP connection was made
    bool headersDone = false; // a full header block arrived
    bool timedOut = false;    // the timeout ended the exchange
    std::string statusLine;   // e.g. "HTTP/1.0 200 OK" or "ICY 200 OK"
    int status = 0;           // 0 when no status line arrived
    HttpHeaders headers;      // in arrival order, names as sent
    std::string body;         // raw bytes, at most maxBodyBytes

    // First header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const {
        return FindHeader(headers, name);
    }
};

struct ParsedUrl {
    std::string host;
    std::uint16_t port = 80;
    std::string target = "/"; // path and query
    std::string user;
    std::string password;
};

// Parses http://[user[:password]@]host[:port][/path[?query]]; nullopt for anything else.
std::optional<ParsedUrl> ParseHttpUrl(const std::string& url);

// "Basic " + base64(user:password), for an Authorization header.
std::string BasicAuthorization(const std::string& user, const std::string& password);

// Percent-encodes every byte outside [A-Za-z0-9-._~] (for query values, raw bytes included).
std::string UrlEncode(std::string_view bytes);

// Throws std::invalid_argument for a non-http or non-loopback URL; network failures are
// reported in the result (connected == false, status == 0, timedOut).
HttpResponse HttpRequest(const std::string& url, const HttpRequestOptions& options = {});

// Shorthand: GET with the given timeout, reading at most maxBodyBytes.
HttpResponse HttpGet(const std::string& url, std::size_t maxBodyBytes = 1 << 20,
                     std::chrono::milliseconds timeout = 10s);

} // namespace testsupport
