/*
 * Builds the QX3 text of one tree change, ending in CR LF, and stores it in the notification. The
 * path and property name come from the event. Values are read into a fixed buffer and escaped
 * before they are appended. Property lines of NEW and DEL carry a "pr " or "pw " marker taken from
 * the event's read-only flag.
 */
#include "protocols/qx3/Qx3Notification.hpp"

#include "String/String.hpp"
#include "protocols/dispatch/ChangeEvent.hpp"
#include "protocols/dispatch/ProtocolNotification.hpp"
#include "protocols/qx3/Qx3Text.hpp"

namespace {

constexpr uint32_t kValueBufferSize = 8192;
constexpr uint16_t kGrowthStep = 8192;

void appendEscapedValue(const ChangeEvent& event, String& text)
{
    // Zeroed so that the buffer reads as empty when getValue writes nothing.
    char value[kValueBufferSize] = {};
    // Room for the worst case, every byte escaped.
    char escaped[2 * kValueBufferSize + 1];
    event.getValue(value, sizeof value);
    escapeQx3Value(value, escaped);
    text += escaped;
}

void appendPropertyKey(const ChangeEvent& event, const String& nodePath, String& text)
{
    text += nodePath;
    text += ".";
    text += event.getPropertyName();
}

} // namespace

void formatQx3Notification(const ChangeEvent& event, ProtocolNotification& notification)
{
    String text("", kGrowthStep);
    const String nodePath = event.getNodePath();
    switch (event.getKind()) {
    case ChangeKind::Changed:
        text += "CHG ";
        appendPropertyKey(event, nodePath, text);
        text += "=";
        appendEscapedValue(event, text);
        break;
    case ChangeKind::Added:
        text += "NEW ";
        if (event.hasProperty()) {
            text += event.isReadOnly() ? "pr " : "pw ";
            appendPropertyKey(event, nodePath, text);
            text += "=";
            // A NEW of a property carries its value; a DEL of a property carries only the key.
            appendEscapedValue(event, text);
        } else {
            text += nodePath;
        }
        break;
    case ChangeKind::Removed:
        text += "DEL ";
        if (event.hasProperty()) {
            text += event.isReadOnly() ? "pr " : "pw ";
            appendPropertyKey(event, nodePath, text);
        } else {
            text += nodePath;
        }
        break;
    default:
        // Any other kind clears the text instead of keeping an earlier one, and gets no line end.
        notification.setText("");
        return;
    }
    text += "\r\n";
    notification.setText(text.c_str());
}
