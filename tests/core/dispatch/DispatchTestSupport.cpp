/*
 * Formatters that turn a change event into each test protocol's notification text, installed once
 * on the process-wide generator.
 */
#include "DispatchTestSupport.hpp"

#include <mutex>

#include "nodes/Property.hpp"
#include "protocols/dispatch/NotificationGenerator.hpp"

namespace {

void formatQx3(const ChangeEvent& event, ProtocolNotification& notification)
{
    char value[Property::textBufferSize] = {};
    event.getValue(value, sizeof value);
    String text = event.getNodePath();
    text += ".";
    text += event.getPropertyName();
    text += "=";
    text += value;
    // A node path P, property "Source" and value 3 give "CHG P.Source=3\r\n".
    notification.setText((std::string("CHG ") + text.c_str() + "\r\n").c_str());
}

void formatQx2(const ChangeEvent& event, ProtocolNotification& notification)
{
    notification.setText((std::string("(QX2 ") + event.getNodePath().c_str() + ")\r\n").c_str());
}

void formatExtron(const ChangeEvent&, ProtocolNotification& notification)
{
    notification.setText("RECONFIG\r\n");
}

} // namespace

void registerTestFormatters()
{
    // Every CoordinatorTest calls this, but call_once registers the formatters only on the first
    // call.
    static std::once_flag once;
    std::call_once(once, [] {
        NotificationGenerator* generator = NotificationGenerator::getInstance();
        generator->registerFormatter(ProtocolType::Qx3, formatQx3);
        generator->registerFormatter(ProtocolType::Qx2, formatQx2);
        generator->registerFormatter(ProtocolType::Extron, formatExtron);
    });
}
