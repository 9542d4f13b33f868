#pragma once

#include "peer.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace transfer::testing {

inline std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

// One connection of the scripted peer: the bytes it answers with and what it does then ("close", "silent",
// "endless", "trickle", "no-read").
struct Step {
    std::string reply;
    std::string then = "close";
    int pad = 0; // bytes "b" sent after the reply
};

// The scripted socket peer: records each request to request-N.bin in the scratch folder.
class ScriptedPeer {
  public:
    explicit ScriptedPeer(std::vector<Step> steps, std::string host = "127.0.0.1", int port = 0)
        : peer_("script_peer.py", {script(steps, host, port)}) {}

    const Peer& peer() const { return peer_; }
    std::string address() const { return peer_.address(); }
    std::string request(int index) const { return slurp(scratch_ / ("request-" + std::to_string(index) + ".bin")); }
    bool received(int index) const {
        return std::filesystem::exists(scratch_ / ("request-" + std::to_string(index) + ".bin"));
    }
    // Whether a "trickle" connection sent the whole of its reply before the client left.
    bool trickled_all(int index) const {
        return std::filesystem::exists(scratch_ / ("trickled-" + std::to_string(index)));
    }

  private:
    std::string script(const std::vector<Step>& steps, const std::string& host, int port) const {
        std::string text = "{\"host\":\"" + host + "\",\"port\":" + std::to_string(port) + ",\"record\":\"" +
                           scratch_.path().string() + "\",\"connections\":[";
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (i > 0)
                text += ",";
            text += "{\"reply\":\"" + hex(steps[i].reply) + "\",\"then\":\"" + steps[i].then +
                    "\",\"pad\":" + std::to_string(steps[i].pad) + "}";
        }
        return text + "]}";
    }

    Scratch scratch_;
    Peer peer_;
};

} // namespace transfer::testing
