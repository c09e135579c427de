#pragma once

class Layer;

// Common base of the physical crosspoint of a layer and the logical crosspoints of rooms.
class Crosspoint {
public:
    explicit Crosspoint(Layer* layer) : layer_(layer) {}
    virtual ~Crosspoint() = default;
    Crosspoint(const Crosspoint&) = delete;
    Crosspoint& operator=(const Crosspoint&) = delete;

    Layer* getLayer() const { return layer_; }

private:
    Layer* layer_;
};
