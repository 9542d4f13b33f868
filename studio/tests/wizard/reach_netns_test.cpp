// The wizard's connection checks in a network namespace of their own, where nothing but what the test
// starts is listening: with no route at all (the loopback down), with the loopback up and every port closed,
// and with stand-ins for the Ultimate and the Apollo listening. The Apollo check is the real ping.
//
// A network namespace belongs to a thread, so each check runs on a thread that leaves the test's namespace
// first; what that thread starts (ping, the stand-ins) is born inside it.

#include <studio/app/wizard/checks.hpp>

#include <core/process.hpp>

#include <gtest/gtest.h>

#include "project/temp_folder.hpp"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

namespace studio::wizard::testing {
namespace {

using project::testing::TempFolder;

// Sets the namespace's loopback up, as `ip link set lo up` does.
std::optional<std::string> loopback_up() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::string("socket: ") + std::strerror(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::optional<std::string> failure;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        failure = std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (!failure && ::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        failure = std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
    ::close(fd);
    return failure;
}

enum class Loopback { Down, Up };

// Runs `work` on a thread in a new network namespace; the failure to make the namespace fails the test.
void in_empty_network(Loopback loopback, const std::function<void()>& work) {
    std::optional<std::string> failure;
    std::thread thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            failure = std::string("cannot make a network namespace: ") + std::strerror(errno);
            return;
        }
        if (loopback == Loopback::Up)
            if ((failure = loopback_up()))
                return;
        work();
    });
    thread.join();
    ASSERT_FALSE(failure) << *failure;
}

// A Python stand-in started in the namespace of the calling thread; it says "LISTEN host port" when ready.
class Listening {
  public:
    explicit Listening(std::vector<std::string> args) {
        core::process::Command command{.program = "/usr/bin/python3", .args = std::move(args)};
        command.env["LC_ALL"] = "C";
        command.own_process_group = true;
        auto child = core::process::Child::start(
            command, {core::process::Stdio::Null, core::process::Stdio::Pipe, core::process::Stdio::Inherit});
        EXPECT_TRUE(child) << child.error().message;
        if (!child)
            return;
        child_.emplace(std::move(*child));
        std::string line;
        pollfd watched{child_->stdout_pipe().get(), POLLIN, 0};
        char c = 0;
        while (::poll(&watched, 1, 20'000) > 0 && ::read(watched.fd, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        char host[64] = {};
        int port = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "LISTEN %63s %d", host, &port), 2) << line;
        host_ = host;
        port_ = port;
    }
    const std::string& host() const { return host_; }
    int port() const { return port_; }

  private:
    std::optional<core::process::Child> child_;
    std::string host_;
    int port_ = 0;
};

std::string peer_script(std::string_view relative) {
    return std::string(TAMLORE_SOURCE_DIR) + "/" + std::string(relative);
}

template <class T, class V> const T& holds(const V& value) {
    static const T none{};
    const T* held = std::get_if<T>(&value);
    EXPECT_NE(held, nullptr) << "the check gave alternative " << value.index();
    return held ? *held : none;
}

TEST(ReachInANetworkNamespace, WithNoRouteEveryCheckSaysItHadNoAnswer) {
    Reach ping_loopback, ping_nowhere, ultimate;
    DrawerCheck drawer;
    in_empty_network(Loopback::Down, [&] {
        ping_loopback = device_reach::check("apollo", std::string("127.0.0.1"), std::nullopt);
        ping_nowhere = device_reach::check("apollo", std::string("studio-test.invalid"), std::nullopt);
        ultimate = device_reach::check("c64-ultimate", std::string("127.0.0.1:80"), std::nullopt);
        drawer = device_reach::check_drawer(std::string("127.0.0.1"), "Work:Deploy");
    });
    EXPECT_EQ(holds<reach::NoAnswer>(ping_loopback).detail, "connect: Network is unreachable");
    EXPECT_NE(holds<reach::NoAnswer>(ping_nowhere).detail.find("studio-test.invalid"), std::string::npos)
        << "the unresolvable name is named";
    EXPECT_NE(holds<reach::NoAnswer>(ultimate).detail.find("unreachable"), std::string::npos);
    EXPECT_NE(holds<drawer::NoAnswer>(drawer).detail.find("unreachable"), std::string::npos);
}

TEST(ReachInANetworkNamespace, OnALoopbackWithEveryPortClosedTheMachineIsThereButNotListening) {
    Reach ping_loopback, ping_nowhere, ultimate;
    DrawerCheck drawer;
    in_empty_network(Loopback::Up, [&] {
        ping_loopback = device_reach::check("apollo", std::string("127.0.0.1"), std::nullopt);
        ping_nowhere = device_reach::check("apollo", std::string("studio-test.invalid"), std::nullopt);
        ultimate = device_reach::check("c64-ultimate", std::string("127.0.0.1"), std::nullopt);
        drawer = device_reach::check_drawer(std::string("127.0.0.1"), "Work:Deploy");
    });
    EXPECT_EQ(holds<reach::Answered>(ping_loopback).detail, "a ping reply");
    EXPECT_NE(holds<reach::NoAnswer>(ping_nowhere).detail.find("studio-test.invalid"), std::string::npos);
    EXPECT_NE(holds<reach::Rejected>(ultimate).detail.find("\"Web Remote Control Service\""), std::string::npos);
    holds<drawer::NotListening>(drawer);
}

TEST(ReachInANetworkNamespace, ListeningStandInsAnswerTheirChecks) {
    TempFolder scratch;
    std::filesystem::create_directories(scratch / "root/Work/Deploy");
    std::filesystem::create_directories(scratch / "ultimate");
    Reach ultimate, wrong_password;
    DrawerCheck present, no_drawer, no_volume;
    in_empty_network(Loopback::Up, [&] {
        // The namespace's own port 80 is free, so the Ultimate is reached at its plain address.
        Listening ultimate_peer({peer_script("transfer/tests/peers/ultimate_peer.py"), "127.0.0.1", "80",
                                 (scratch / "ultimate").string(), "secret"});
        Listening apollo_peer({peer_script("transfer/tests/peers/apollo_peer.py"), (scratch / "root").string(),
                               (scratch / "a.log").string(), "normal"});
        ultimate = device_reach::check("c64-ultimate", std::string("127.0.0.1"), std::string("secret"));
        wrong_password = device_reach::check("c64-ultimate", std::string("127.0.0.1"), std::string("guess"));
        present = device_reach::check_drawer(apollo_peer.host(), "work:Deploy/");
        no_drawer = device_reach::check_drawer(apollo_peer.host(), "Work:Elsewhere");
        no_volume = device_reach::check_drawer(apollo_peer.host(), "Personal:Sources");
    });
    EXPECT_EQ(holds<reach::Answered>(ultimate).detail, "Ultimate API 0.1");
    EXPECT_FALSE(holds<reach::Rejected>(wrong_password).detail.empty());
    holds<drawer::Present>(present);
    holds<drawer::NoDrawer>(no_drawer);
    const auto& missing = holds<drawer::NoVolume>(no_volume);
    EXPECT_EQ(missing.volume, "Personal");
    EXPECT_EQ(missing.volumes, (std::vector<std::string>{"Work"}));
}

} // namespace
} // namespace studio::wizard::testing
