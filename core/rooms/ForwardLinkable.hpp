#pragma once

// A second, non-polymorphic base of the video listener interfaces; it adds no operation.
class ForwardLinkable {};
