#pragma once
// The one guard behind every test's override: puts a value in a slot until
// the guard dies, then puts back what was there, so overrides nest.

#include <utility>

namespace Vantrim::platform {

template <typename T>
class ScopedOverride {
public:
    ScopedOverride(T& slot, T value) : slot_(slot), previous_(std::exchange(slot, std::move(value))) {}
    ~ScopedOverride() { slot_ = std::move(previous_); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    T& slot_;
    T previous_;
};

} // namespace Vantrim::platform
