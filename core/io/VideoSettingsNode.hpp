#pragma once

#include <cstdint>
#include <memory>

#include "nodes/Method.hpp"
#include "nodes/Qx3Node.hpp"
#include "rooms/VideoSettingsInterface.hpp"

class PbVideoSettings;
class PropertyList;
class QxPbFifoOutput;

// The "VIDEOSETTINGS" node of a port: the video settings a user may change (signal type,
// conversion, HDCP level, hot-plug, scrambling and TMDS clock ratio, 5 V, DisplayPort link),
// each kept in the settings database and sent to the port's board as a video settings message
// (type 96) that carries only the changed field. Which settings exist is decided by the
// property container the port picks by its chip kind; the node shows those its direction
// uses. The output and input ports use the subclasses EzrOutputVideoSettingsNode and
// EzrInputVideoSettingsNode.
//
// Threads: SETs and calls on protocol workers, readbacks and the initial settings on the I/O
// thread. The node has no lock: each property guards its value and the output FIFO
// serialises senders, so every message goes out whole.
class VideoSettingsNode : public Qx3Node, public VideoSettingsUpdaterInterface {
public:
    class PropertyContainer;
    class PropertyContainerDefaultInput;
    class PropertyContainerDefaultOutput;
    class PropertyBoolOneZero;

    // output and container are not owned and outlive the node; the container's properties are
    // shared with it. flag true also shows "Mute" (and, on outputs, the HDCP and expected
    // scrambling fields); the ports pass false.
    VideoSettingsNode(const char* name, QxPbFifoOutput* output, bool isOutput, PropertyContainer* container,
                      bool flag);
    ~VideoSettingsNode() override;

    // A changed setting goes to the board alone; properties outside the container go to
    // handleOtherProperty.
    void handlePropertyChange(Property* changed) override;
    // A settings message the board sent back: the forced DisplayPort link values are taken.
    void update(VideoSettingsInterface& message) override;
    // Loads every setting, then sends all of them in one message; the rows written meanwhile
    // go to the database in one transaction.
    virtual void sendInitialSettings();
    // For a changed property that is not in the container: true sends message.
    virtual bool handleOtherProperty(PbVideoSettings& message, Property* property);
    // Every stored setting, or its default when none is stored.
    virtual void loadSettings();
    // Runs at the end of "factoryDefaults".
    virtual void onFactoryDefaults();
    // Every setting of the container, shown or not, in one message.
    void sendAllSettings();

    // The items of a list setting as numbers: the value as "%d" into the item (the list's
    // answer: -1 for a bad index or a text that does not fit), and the item parsed back (0, or
    // -1 when it cannot be read or is no number).
    static int setListItemNumber(PropertyList& list, uint32_t index, int value);
    static int getListItemNumber(PropertyList& list, uint32_t index, int& value);

    PropertyContainer& container() const { return *container_; }
    bool isOutput() const { return isOutput_; }

protected:
    // Sends message as type 96.
    void send(PbVideoSettings& message);
    // Built always; the DisplayPort subclasses add it.
    const std::shared_ptr<ObjectMethod<VideoSettingsNode>>& dpLinkTrainMethod() const { return dpLinkTrain_; }

private:
    Qx3ErrorCode factoryDefaults(ArgumentList& arguments, char* result, uint32_t resultSize);
    Qx3ErrorCode dpLinkTrain(ArgumentList& arguments, char* result, uint32_t resultSize);
    // Sets the message field of one container field (1-20) from its property.
    void fillField(PbVideoSettings& message, unsigned field);
    // Puts a field that has nothing stored to its default.
    void applyLoadDefault(unsigned field);
    void applyFactoryDefault(unsigned field);

    std::shared_ptr<ObjectMethod<VideoSettingsNode>> factoryDefaults_;
    std::shared_ptr<ObjectMethod<VideoSettingsNode>> dpLinkTrain_;
    PropertyContainer* container_;
    QxPbFifoOutput* output_;
    bool isOutput_;
};
