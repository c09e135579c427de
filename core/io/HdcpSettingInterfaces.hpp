#pragma once

// What an output's HDCP manager takes from the output's "HdcpMode" setting: ALWAYS asks for
// the most protection the display takes, whatever the source sends.
class AlwaysEncryptInterface {
public:
    virtual ~AlwaysEncryptInterface() = default;
    virtual void setAlwaysEncrypt(bool always) = 0;
};

// What an input's configuration extractor takes from the input's "HdcpVersion" setting:
// level 3 is strict, which changes what the input hands to its outputs.
class HdcpStrictInterface {
public:
    virtual ~HdcpStrictInterface() = default;
    virtual void setHdcpStrict(bool strict) = 0;
};
