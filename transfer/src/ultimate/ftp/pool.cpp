#include <transfer/ultimate/ftp.hpp>

#include <core/try.hpp>

namespace transfer::ultimate::ftp {

std::shared_ptr<Pool> Pool::make(std::string host, std::uint16_t port, Timeouts timeouts,
                                 std::optional<Control> first) {
    std::shared_ptr<Pool> pool(new Pool(std::move(host), port, timeouts));
    if (first) {
        // Checked on its first lease like a control idle for long: the pool cannot tell when it was made.
        pool->idle_.push_back({std::move(*first), std::nullopt});
    }
    return pool;
}

std::size_t Pool::idle_count() const {
    std::lock_guard guard(lock_);
    return idle_.size();
}

Result<Lease> Pool::lease() {
    std::optional<Control> idle;
    bool recent = false;
    {
        std::lock_guard guard(lock_);
        if (!idle_.empty()) {
            idle.emplace(std::move(idle_.back().control));
            const auto since = idle_.back().since;
            recent = since && std::chrono::steady_clock::now() - *since < timeouts_.trusted_idle;
            idle_.pop_back();
        }
    }
    if (idle && recent) {
        return Lease(std::move(*idle), shared_from_this());
    }
    if (idle) {
        auto alive = idle->command("NOOP");
        if (alive && alive->code == 200) {
            return Lease(std::move(*idle), shared_from_this());
        }
        idle.reset(); // closes it; one idle control is tried per lease
    }
    auto fresh = TAMLORE_TRY(Control::connect(host_, port_, timeouts_));
    return Lease(std::move(fresh.first), shared_from_this());
}

void Pool::give_back(Control control) {
    if (control.lost()) {
        return; // closed without QUIT as it goes out of scope
    }
    std::lock_guard guard(lock_);
    if (idle_.size() < max_idle_controls) {
        idle_.push_back({std::move(control), std::chrono::steady_clock::now()});
    }
    // Otherwise the control closes (with QUIT) as it goes out of scope, outside any further use.
}

Lease::~Lease() {
    if (control_ && pool_) {
        Control control = std::move(*control_);
        control_.reset();
        pool_->give_back(std::move(control));
    }
}

} // namespace transfer::ultimate::ftp
