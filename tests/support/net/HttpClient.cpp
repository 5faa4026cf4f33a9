/*
 * Sends one HTTP/1.0 request over a fresh loopback connection and returns whatever came back, even
 * when the answer is cut short. HttpRequest splits the URL with ParseHttpUrl, connects, sends,
 * then collects raw bytes until a size limit, the peer's close or the deadline ends the read.
 * ParseHeaderBlock fills in the status and headers once the blank line after them has arrived.
 * Connecting, sending and reading all wait in poll() against one shared deadline, so a stalled
 * server cannot hold the caller much past the timeout. No state is kept between calls.
 */
#include "HttpClient.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The size check must come first: this form of std::equal reads as many characters of b as a has.
// The casts are needed because tolower is undefined for negative values, which bytes above 127
// give where char is signed.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Packs three bytes into 24 bits and emits them as four 6-bit indexes: "a:b" is 0x613A62, indexes
// 24, 19, 41, 34, giving "YTpi".
std::string Base64(std::string_view in) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Adding to i rather than subtracting from size() keeps the unsigned arithmetic from wrapping
    // on inputs shorter than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                     (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two bytes are left over; the missing ones count as zero bits and '=' pads the group
    // to four characters. "a" becomes "YQ==", "a:" becomes "YTo=".
    if (i < in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) {
            v |= static_cast<unsigned char>(in[i + 1]) << 8;
        }
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < in.size() ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Milliseconds left for poll(). Clamped at 0 because poll() takes a negative timeout as "wait for
// ever".
int Remaining(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Takes the block without its closing blank line, and accepts lines ending in CRLF or a bare LF.
// The strings stored in r are copies, so the view need not outlive the call.
void ParseHeaderBlock(std::string_view block, HttpResponse& r) {
    auto lineEnd = block.find('\n');
    std::string_view first = block.substr(0, lineEnd);
    if (!first.empty() && first.back() == '\r') {
        first.remove_suffix(1);
    }
    r.statusLine = std::string(first);
    // The code is the three characters after the first space, whatever the protocol name: both
    // "HTTP/1.0 200 OK" and "ICY 200 OK" give 200. Without a space the status stays 0.
    auto space = first.find(' ');
    if (space != std::string_view::npos) {
        r.status = std::atoi(std::string(first.substr(space + 1, 3)).c_str());
    }
    while (lineEnd != std::string_view::npos) {
        block.remove_prefix(lineEnd + 1);
        lineEnd = block.find('\n');
        std::string_view line = block.substr(0, lineEnd);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        r.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
}

} // namespace

// With duplicate names the earliest in the list wins; the value is returned as a copy.
std::optional<std::string> FindHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (EqualNoCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<ParsedUrl> ParseHttpUrl(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() <= scheme.size() || !EqualNoCase(url.substr(0, scheme.size()), scheme)) {
        return std::nullopt;
    }
    std::string rest = url.substr(scheme.size());
    ParsedUrl out;
    auto slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) {
        out.target = rest.substr(slash);
        if (out.target.front() == '?') {
            out.target.insert(out.target.begin(), '/');
        }
    }
    // The last '@' ends the credentials and the first ':' in them ends the user name, so a
    // password may contain both characters. Nothing is percent-decoded.
    auto at = authority.rfind('@');
    if (at != std::string::npos) {
        std::string userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        auto colon = userinfo.find(':');
        out.user = userinfo.substr(0, colon);
        if (colon != std::string::npos) {
            out.password = userinfo.substr(colon + 1);
        }
    }
    auto colon = authority.rfind(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        int port = std::atoi(authority.substr(colon + 1).c_str());
        // atoi gives 0 for an empty or non-numeric port, so those are refused here together with
        // values out of range.
        if (port <= 0 || port > 65535) {
            return std::nullopt;
        }
        out.port = static_cast<std::uint16_t>(port);
    }
    if (out.host.empty()) {
        return std::nullopt;
    }
    return out;
}

std::string BasicAuthorization(const std::string& user, const std::string& password) {
    return "Basic " + Base64(user + ":" + password);
}

std::string UrlEncode(std::string_view bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte, so multi-byte text needs no knowledge of its encoding: byte 0xCF becomes
    // "%CF" and a space "%20".
    for (char c : bytes) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

HttpResponse HttpRequest(const std::string& url, const HttpRequestOptions& options) {
    auto parsed = ParseHttpUrl(url);
    if (!parsed) {
        throw std::invalid_argument("HttpRequest: not an http URL: " + url);
    }
    if (parsed->host != "127.0.0.1" && !EqualNoCase(parsed->host, "localhost")) {
        throw std::invalid_argument("HttpRequest: only loopback hosts are allowed: " + url);
    }
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    HttpResponse r;

    // Non-blocking, so that waiting happens in poll(), where the deadline applies.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return r;
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};

    // The address is always IPv4 loopback; "localhost" is not looked up.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(parsed->port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) {
            return r;
        }
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, Remaining(deadline)) <= 0) {
            r.timedOut = true;
            return r;
        }
        // Writability just means the connection attempt has ended. SO_ERROR tells success from
        // failure, such as a refused connection.
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            return r;
        }
    }
    r.connected = true;

    std::string request = options.method + " " + parsed->target + " HTTP/1.0\r\n";
    request += "Host: " + parsed->host + ":" + std::to_string(parsed->port) + "\r\n";
    if (!parsed->user.empty()) {
        request += "Authorization: " + BasicAuthorization(parsed->user, parsed->password) + "\r\n";
    }
    for (const auto& [key, value] : options.headers) {
        request += key + ": " + value + "\r\n";
    }
    if (!options.body.empty()) {
        request += "Content-Length: " + std::to_string(options.body.size()) + "\r\n";
    }
    request += "\r\n";
    request += options.body;

    std::string_view pending = request;
    while (!pending.empty()) {
        ssize_t n = send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n > 0) {
            pending.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break; // the server may still have answered (e.g. 401 before the body)
        }
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, Remaining(deadline)) <= 0) {
            r.timedOut = true;
            return r;
        }
    }

    std::string raw;
    std::optional<std::size_t> contentLength;
    std::size_t bodyStart = 0;
    char buf[16384];
    for (;;) {
        // Checked before waiting, so a complete body returns at once even if the server keeps the
        // connection open. With maxBodyBytes 0 this ends the loop right after the headers.
        if (r.headersDone) {
            std::size_t have = raw.size() - bodyStart;
            if (have >= options.maxBodyBytes || (contentLength && have >= *contentLength)) {
                break;
            }
        }
        pollfd p{fd, POLLIN, 0};
        int left = Remaining(deadline);
        // The test for 0 is needed for endless streams: poll() with timeout 0 still reports
        // waiting data, so the loop would otherwise run past the deadline.
        if (left == 0 || poll(&p, 1, left) <= 0) {
            r.timedOut = true;
            break;
        }
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        // The peer closed or reset the connection. What arrived so far is kept and timedOut stays
        // false.
        if (n <= 0) {
            break;
        }
        raw.append(buf, static_cast<std::size_t>(n));
        if (!r.headersDone) {
            // Searches everything received so far, since the blank line may be split between two
            // reads.
            auto end = raw.find("\r\n\r\n");
            std::size_t sep = 4;
            if (end == std::string::npos) {
                end = raw.find("\n\n");
                sep = 2;
            }
            if (end != std::string::npos) {
                r.headersDone = true;
                bodyStart = end + sep;
                ParseHeaderBlock(std::string_view(raw).substr(0, end), r);
                if (auto cl = r.header("Content-Length")) {
                    contentLength =
                        static_cast<std::size_t>(std::strtoull(cl->c_str(), nullptr, 10));
                }
            }
        }
        if (r.headersDone && options.onBody) {
            options.onBody(raw.size() - bodyStart);
        }
    }
    if (r.headersDone) {
        // The last read can overshoot the limit, so the body is cut here. The count given to
        // onBody is not cut and may exceed maxBodyBytes.
        r.body = raw.substr(bodyStart, std::min(raw.size() - bodyStart, options.maxBodyBytes));
    } else if (!raw.empty()) {
        ParseHeaderBlock(raw, r); // a partial header block: keep the status line at least
    }
    return r;
}

HttpResponse HttpGet(const std::string& url, std::size_t maxBodyBytes,
                     std::chrono::milliseconds timeout) {
    HttpRequestOptions options;
    options.maxBodyBytes = maxBodyBytes;
    options.timeout = timeout;
    return HttpRequest(url, options);
}

} // namespace testsupport
