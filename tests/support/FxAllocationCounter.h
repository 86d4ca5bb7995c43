#pragma once

// Counts operator new calls made by the current thread while a scope is open.
// The replacement operators are weak, so a stronger replacement elsewhere in the
// test binary wins without a link clash; fxCounterWorks() then tells the tests.
namespace fxtest
{
struct FxAllocationScope
{
    FxAllocationScope();
    ~FxAllocationScope();
    long count() const;

private:
    long start;
};

// True when this counter is the one the binary links (it sees a plain new).
bool fxCounterWorks();
} // namespace fxtest
