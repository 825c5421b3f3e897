#pragma once

// A pair of calls that bracket a scope (begin an action, end it): the end
// runs however the scope is left, an exception included.

namespace zib::velka
{
template <typename Owner, void (Owner::*begin)(), void (Owner::*end)()>
class ScopedBracket
{
public:
    explicit ScopedBracket (Owner& owner) : owner_ (owner) { (owner_.*begin)(); }
    ~ScopedBracket() { (owner_.*end)(); }
    ScopedBracket (const ScopedBracket&) = delete;
    ScopedBracket& operator= (const ScopedBracket&) = delete;

private:
    Owner& owner_;
};
} // namespace zib::velka
