#pragma once

#include "String/String.hpp"

class ProtocolClient;

// The answer half: a text that the coordinator writes to one or more clients. The four state
// operations tell the coordinator when the text may be written (isBusy) and when the object
// may be freed (isDone); they are called under the coordinator's delivery lock once the
// object was queued.
class Response {
public:
    Response() = default;
    virtual ~Response() = default;
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;

    const char* getText() const { return text_.c_str(); }
    void setText(const char* text) { text_ = text != nullptr ? text : ""; }
    // For executors that build the answer piece by piece.
    String& text() { return text_; }

    virtual bool isDone() = 0;
    // The text is ready to be written to client.
    virtual bool isBusy(ProtocolClient* client) = 0;
    virtual void setBusy() = 0;
    // The text was written to client, or client is gone.
    virtual void setDone(ProtocolClient* client) = 0;

private:
    String text_;
};
