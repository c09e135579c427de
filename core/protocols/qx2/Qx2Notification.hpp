#pragma once

class ChangeEvent;
class ProtocolNotification;

// The QX2 text of a change: the video connection list of the changed node's room after a
// connection or port status change, nothing for any other property.
void formatQx2Notification(const ChangeEvent& event, ProtocolNotification& notification);
