#pragma once

namespace Zentor {

// A direction or position in 3-D space; the sound engine uses it for the
// listener's position, velocity and orientation.
struct Vector3D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3D() = default;
    Vector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    bool operator==(Vector3D const& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(Vector3D const& o) const { return !(*this == o); }
};

} // namespace Zentor
