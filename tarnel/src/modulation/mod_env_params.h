#pragma once
// Reads an ADSR modulation envelope's settings for one sample.
namespace karvel::params::env {
struct AdsrParams;
}

namespace tarnel::modulation {

struct ModEnvSettings {
    float attack_s;
    float decay_s;
    float sustain;  // 0..1
    float release_s;
};

// [audio] Each field is its parameter's next smoothed value: call once per sample per envelope
// group (Env 1, Env 2), and share the result among the voices.
ModEnvSettings read_mod_env_params(const karvel::params::env::AdsrParams& group);

}  // namespace tarnel::modulation
