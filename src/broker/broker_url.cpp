/*
 * Splits a broker address into its parts, writes it back as text, and takes a password out of an
 * address that will be stored. Parsing goes from the outside in: scheme, the part up to the first
 * slash, then user, host and port, and last the topic prefix. The first problem found ends it with
 * a reason in why.
 */
#include "broker/broker_url.h"

#include <cstdlib>

namespace solvanti::broker {

namespace {

constexpr const char* kDefaultPrefix = "solvanti";

// Stricter than strtol, which takes leading spaces, a sign and trailing text: "+80" and "80x" fail
// here, and so does an empty text.
bool digits_only(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::string BrokerUrl::text() const {
    const std::string shown_host = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(tls ? "mqtts://" : "mqtt://") + shown_host + ":" + std::to_string(port) +
           "/" + prefix;
}

std::optional<BrokerUrl> parse_broker_url(const std::string& text, std::string& why) {
    BrokerUrl url;
    std::string rest;
    if (text.rfind("mqtt://", 0) == 0) {
        rest = text.substr(7);
    } else if (text.rfind("mqtts://", 0) == 0) {
        url.tls = true;
        rest = text.substr(8);
    } else {
        why = "the broker address must begin with mqtt:// or mqtts://";
        return std::nullopt;
    }
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    url.prefix = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    // The last "@" counts, so a user name may hold one: "a@b@h" is user "a@b" on host "h".
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        url.user = authority.substr(0, at);
        authority = authority.substr(at + 1);
        if (url.user.find(':') != std::string::npos) {
            why =
                "the broker address holds a password: give it in a file (--mqtt-password-file) "
                "or in SOLVANTI_MQTT_PASSWORD instead";
            return std::nullopt;
        }
    }
    std::string port_text;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) {
            why = "the broker address has an unclosed \"[\"";
            return std::nullopt;
        }
        url.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                why = "the broker address has text after its \"]\"";
                return std::nullopt;
            }
            port_text = after.substr(1);
            // Marks a port that was announced by a colon but left out; it fails the digit check
            // below, where an empty port_text would take the default port.
            if (port_text.empty()) port_text = "-";
        }
    } else {
        const std::size_t colon = authority.find(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            port_text = authority.substr(colon + 1);
            if (port_text.empty()) port_text = "-";
        }
    }
    if (url.host.empty()) {
        why = "the broker address names no host";
        return std::nullopt;
    }
    url.port = url.tls ? 8883 : 1883;
    if (!port_text.empty()) {
        // Five digits at most keep strtol from overflowing, and 0 stands for every failed check,
        // so the range test alone refuses "123456" and "70000" alike.
        const long port = digits_only(port_text) && port_text.size() <= 5
                              ? std::strtol(port_text.c_str(), nullptr, 10)
                              : 0;
        if (port < 1 || port > 65535) {
            why = "the broker's port \"" + port_text + "\" is not a number from 1 to 65535";
            return std::nullopt;
        }
        url.port = static_cast<int>(port);
    }
    while (!url.prefix.empty() && url.prefix.back() == '/') url.prefix.pop_back();
    if (url.prefix.empty()) url.prefix = kDefaultPrefix;
    // Trailing slashes are gone by now, so "lab//" has become "lab", while "lab//x" and "/lab" are
    // refused for their empty level.
    for (std::size_t i = 0; i < url.prefix.size(); ++i) {
        const auto c = static_cast<unsigned char>(url.prefix[i]);
        const bool empty_level = url.prefix[i] == '/' && (i == 0 || url.prefix[i - 1] == '/');
        if (c == '+' || c == '#' || c < 0x20 || c == 0x7F || empty_level) {
            why = "the topic prefix \"" + url.prefix +
                  "\" must not hold \"+\", \"#\", an empty level or a control character";
            return std::nullopt;
        }
    }
    return url;
}

std::string without_password(const std::string& text) {
    const std::size_t scheme = text.find("://");
    if (scheme == std::string::npos) return text;
    const std::size_t from = scheme + 3;
    const std::size_t end = text.find('/', from);
    const std::string authority = text.substr(from, end == std::string::npos ? end : end - from);
    const std::size_t at = authority.rfind('@');
    if (at == std::string::npos) return text;
    // A colon after the "@" belongs to the port. In "tech:pw@h" the colon is at 4 and the "@" at
    // 7, so "tech" and "@h" are kept.
    const std::size_t colon = authority.find(':');
    if (colon == std::string::npos || colon > at) return text;
    return text.substr(0, from) + authority.substr(0, colon) + authority.substr(at) +
           (end == std::string::npos ? std::string() : text.substr(end));
}

}  // namespace solvanti::broker
