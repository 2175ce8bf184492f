#pragma once
// The note's output gain from its velocity: sens * v^(2^(1.5 curve)) + (1 - sens). Curve 0 is
// linear, 1 makes soft notes quieter, -1 louder; sensitivity 0 gives 1 for every velocity.
namespace karvel::params::velocity {
struct VelocityParams;
}

namespace tarnel::modulation {

float velocity_curve(float velocity, float sensitivity, float curve);

// With the velocity group's current "Vel Sens" and "Vel Curve" values; once per note.
float velocity_curve(float velocity, const karvel::params::velocity::VelocityParams& group);

}  // namespace tarnel::modulation
