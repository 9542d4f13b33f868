#pragma once

#include <memory>
#include <utility>

namespace core {

// An owned value on the heap with value semantics: copies copy the value, == compares values.
// For recursive records (a split holding two child trees).
template <class T> class Box {
  public:
    Box() : value_(std::make_unique<T>()) {}
    Box(T value) : value_(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : value_(std::make_unique<T>(*other.value_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) {
            value_ = std::make_unique<T>(*other.value_);
        }
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

    friend bool operator==(const Box& a, const Box& b) { return *a.value_ == *b.value_; }

  private:
    std::unique_ptr<T> value_;
};

} // namespace core
