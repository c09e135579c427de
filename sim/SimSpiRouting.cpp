/*
 * Routes SPI messages from each controller's adapter to the peripheral model attached at the
 * multiplexer's current channel. target() hands out one ControllerTarget per controller. At select
 * it reads the multiplexer and looks the model up, then forwards exchange and deselect to it. At
 * deselect it records the message with all transmitted bytes in the bounded log that messages()
 * copies. The routing table and the log share one mutex, and ControllerTarget holds a reference to
 * its routing, so the routing must outlive any adapter holding its targets.
 */
#include "SimSpiRouting.hpp"

#include "BoundedHistory.hpp"
#include "SimSpiMultiplexer.hpp"

// The adapter calls select, exchange and deselect of one message under its own lock, so the
// message in progress needs no lock of its own.
class SimSpiRouting::ControllerTarget : public SpiTargetModel {
public:
    ControllerTarget(SimSpiRouting& routing, unsigned controller) : routing_(routing), controller_(controller)
    {
    }

    void select() override
    {
        // The channel is read once per message, so a selection made mid-message does not move the
        // rest of it to another model.
        const uint32_t channel = routing_.multiplexer_->selected();
        // The model is held for the whole message, so detaching it meanwhile does not destroy it
        // before deselect.
        model_ = routing_.modelAt(controller_, channel);
        current_ = {controller_, channel, {}, model_ != nullptr};
        if (model_) {
            model_->select();
        }
    }

    void exchange(const uint8_t* tx, uint8_t* rx, size_t length, const SpiWireSegment& segment) override
    {
        // The bytes are logged from the segment whether or not a model sits there; with no model,
        // rx is not written here.
        current_.tx.insert(current_.tx.end(), segment.tx.begin(), segment.tx.end());
        if (model_) {
            model_->exchange(tx, rx, length, segment);
        }
    }

    void deselect() override
    {
        if (model_) {
            model_->deselect();
        }
        model_.reset();
        // current_ is moved out, and the next select reassigns it whole, so no bytes carry over
        // between messages.
        routing_.record(std::move(current_));
    }

private:
    SimSpiRouting& routing_;
    const unsigned controller_;
    std::shared_ptr<SpiTargetModel> model_;
    RoutedSpiMessage current_{};
};

SimSpiRouting::SimSpiRouting(std::shared_ptr<SimSpiMultiplexer> multiplexer)
    : multiplexer_(std::move(multiplexer))
{
}

void SimSpiRouting::attach(unsigned controller, uint32_t channel, std::shared_ptr<SpiTargetModel> model)
{
    std::lock_guard lock(mutex_);
    models_[{controller, channel}] = std::move(model);
}

void SimSpiRouting::detach(unsigned controller, uint32_t channel)
{
    std::lock_guard lock(mutex_);
    models_.erase({controller, channel});
}

std::shared_ptr<SpiTargetModel> SimSpiRouting::target(unsigned controller)
{
    std::lock_guard lock(mutex_);
    // operator[] inserts an empty pointer for a new controller; it is filled once and returned on
    // every later call.
    std::shared_ptr<SpiTargetModel>& target = targets_[controller];
    if (!target) {
        target = std::make_shared<ControllerTarget>(*this, controller);
    }
    return target;
}

std::vector<RoutedSpiMessage> SimSpiRouting::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

void SimSpiRouting::clearMessages()
{
    std::lock_guard lock(mutex_);
    messages_.clear();
}

std::shared_ptr<SpiTargetModel> SimSpiRouting::modelAt(unsigned controller, uint32_t channel) const
{
    std::lock_guard lock(mutex_);
    const auto found = models_.find({controller, channel});
    return found != models_.end() ? found->second : nullptr;
}

void SimSpiRouting::record(RoutedSpiMessage message)
{
    std::lock_guard lock(mutex_);
    appendBounded(messages_, std::move(message));
}
