#pragma once

#include <memory>

#include "io/EzrInputPortConfigExtractor.hpp"
#include "io/EzrIoPort.hpp"

// The port of an input board. Beside the port core it builds the input's PortConfig record
// from what the board reports and pushes a changed record to the outputs the input feeds, and
// it sends its source the merged HDCP repeater view of all outputs after every change.
class EzrInputPort : public EzrIoPort, private EzrInputPortConfigExtractor::Publisher {
public:
    // setup.isOutput is forced to false.
    explicit EzrInputPort(const Setup& setup);
    ~EzrInputPort() override;

    EzrInputPortConfigExtractor& extractor() { return *extractor_; }
    // The repeater view goes to the board at the next tick.
    void markHdcpRepeaterChanged();

protected:
    void attachLeadingListeners() override;
    bool isHdcpStrict() const override;

private:
    static Setup asInput(Setup setup);
    void storePortConfig(const PortConfig& config) override;
    void propagatePortConfig() override;

    std::unique_ptr<EzrInputPortConfigExtractor> extractor_;
};
