#pragma once
// Where readings are published: mqtt://[USER@]HOST[:PORT]/PREFIX or mqtts://... (TLS).
//
// A password is never part of the address: an address is typed on command lines and kept in
// the panel state, where a secret must not be. The password comes from a file or from the
// environment (broker_password.h).

#include <optional>
#include <string>

namespace solvanti::broker {

struct BrokerUrl {
    bool tls = false;
    std::string user;    // "" for none
    std::string host;    // a name, an IPv4 address, or an IPv6 address without its brackets
    int port = 0;        // 1883 for mqtt://, 8883 for mqtts:// unless given
    std::string prefix;  // the topics' first levels, without a trailing "/": "lab/bench1"

    // The address without the user, for messages and the spool's name: "mqtt://host:1883/lab".
    std::string text() const;
};

// nullopt with `why` (one sentence, without the text's password if one was given) for
// anything else: another scheme, no host, a port outside 1..65535, a password in the address,
// or a prefix that holds the filter characters "+" or "#", an empty level or a control
// character. An empty prefix is "solvanti".
std::optional<BrokerUrl> parse_broker_url(const std::string& text, std::string& why);

// The address with a password of its user part taken out ("mqtt://tech:pw@h/x" ->
// "mqtt://tech@h/x"); any other text unchanged. For an input that is saved with the window's
// settings, where a password typed by mistake must not stay.
std::string without_password(const std::string& text);

}  // namespace solvanti::broker
