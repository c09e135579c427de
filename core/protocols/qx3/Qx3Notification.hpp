#pragma once

class ChangeEvent;
class ProtocolNotification;

// The QX3 line of one change of the tree, as the notification's text: "CHG /A.B=value",
// "NEW /A/C", "NEW pw /A.B=value", "DEL /A/C", "DEL pr /A.B", each ending in CR LF. Values are
// escaped but not filtered. Another change kind leaves the text empty. Registered with the
// notification generator for QX3; runs on the changing thread under the generator's lock.
void formatQx3Notification(const ChangeEvent& event, ProtocolNotification& notification);
