#pragma once

// A port of the loopback where a connection is refused, made by the test rather than assumed: a TCP socket
// bound to a port the system picks and never listening, held while the object lives. No other program can take
// the port meanwhile, so a connection there is refused on any machine, beside any server.
//
//   const test_support::RefusedPort refused;
//   connect_to(refused.address()); // "127.0.0.1:40123"
//
// A test of a client's default port holds that port instead, and skips when another program has it:
//
//   const test_support::RefusedPort apollo(30302);
//   if (!apollo.held())
//       GTEST_SKIP() << apollo.why_not_held();

#include <cstdint>
#include <string>

namespace test_support {

class RefusedPort {
  public:
    // A port the system picks: always held (a loopback that cannot bind one ends the test program).
    RefusedPort();
    // This port, when no other socket has it.
    explicit RefusedPort(std::uint16_t port);
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    bool held() const { return fd_ >= 0; }
    std::string why_not_held() const;
    std::uint16_t port() const { return port_; }
    // "127.0.0.1:{port}".
    std::string address() const;

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace test_support
