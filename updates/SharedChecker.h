#pragma once

#include "updates/Checker.h"

#include <memory>

namespace mlx::updates
{
// The process's one update checker, held through juce::SharedResourcePointer<SharedChecker>:
// made with the first holder (the first window), gone with the last, which stops its
// thread. The checker sits behind a pointer so that tests can aim it at a local server.
class SharedChecker
{
public:
    // Message thread: as Checker::check.
    void check (Checker::Callback callback) { checker->check (std::move (callback)); }

    // Replaces the checker; an answer still owed by the old one is dropped.
    void use (std::unique_ptr<Checker> replacement) { checker = std::move (replacement); }

private:
    std::unique_ptr<Checker> checker = std::make_unique<Checker>();
};
} // namespace mlx::updates
