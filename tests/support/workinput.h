#pragma once
// The operator's input arriving while a long operation runs: queued now, it is
// delivered the first time the work lets events through (long before its
// progress window shows), as a real click or key press would be.

#include "widgets/longoperation.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace talvera::test {

class InputDuringWork {
public:
    explicit InputDuringWork(std::function<void()> input) : context_(std::make_unique<QObject>())
    {
        QTimer::singleShot(0, context_.get(), [this, input = std::move(input)] {
            duringWork_ = widgets::longOperationRunning();
            input();
            sent_ = true;
        });
    }
    // The input went, and it went while the work ran.
    bool sentDuringWork() const { return sent_ && duringWork_; }

private:
    std::unique_ptr<QObject> context_; // the input is dropped if it never went
    bool sent_ = false;
    bool duringWork_ = false;
};

} // namespace talvera::test
