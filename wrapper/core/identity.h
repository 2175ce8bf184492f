#pragma once
// Who the plug-in is, for both formats. Hosts match saved projects against these values, so
// they never change.
#include <array>
#include <cstdint>

namespace wrapper::identity {

inline constexpr const char* k_name = "tarnel";
inline constexpr const char* k_vendor = "harrowmere";
inline constexpr const char* k_version = "0.1.0";
inline constexpr const char* k_url = "https://harrowmere.example/tarnel";
inline constexpr const char* k_email = "support@harrowmere.example";
inline constexpr const char* k_description = "Eight-voice two-line phase-distortion synthesizer";

inline constexpr const char* k_clap_id = "quillaber-qv";
inline constexpr std::array<const char*, 3> k_clap_features = {"instrument", "synthesizer", "stereo"};

// The VST3 class id: the ASCII text "quillaber_qv_tn_" read as a GUID, as four 32-bit words.
// The VST3 headers' INLINE_UID lays them out per platform (GUID order on Windows).
inline constexpr std::uint32_t k_vst3_cid_words[4] = {0x7175696c, 0x6c616265, 0x725f7176, 0x5f746e5f};
inline constexpr const char* k_vst3_category = "Audio Module Class";
inline constexpr const char* k_vst3_subcategories = "Instrument|Synth";
inline constexpr const char* k_vst3_sdk_version = "VST 3.6.14";

inline constexpr const char* k_note_port_name = "Note Input";
inline constexpr std::uint32_t k_output_channels = 2;

// State streams larger than this are refused: 256 MiB.
inline constexpr std::uint64_t k_max_state_bytes = 0x10000000;

}  // namespace wrapper::identity
