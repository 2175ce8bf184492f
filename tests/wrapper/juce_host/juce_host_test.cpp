// Loads the built tarnel.vst3 through JUCE's VST3 hosting: the class is found with its
// identity, the parameters are listed, a note renders finite audio, and a restored state
// gives the same state back and the same audio.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "editor_runtime/src/platform/deferred_static_init.h"

namespace {

int failures = 0;

void check(bool ok, const juce::String& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toRawUTF8());
    if (!ok) ++failures;
}

// Renders a note from the first block on; returns the left and right samples of all blocks.
std::vector<float> render(juce::AudioPluginInstance& plugin) {
    constexpr int block = 512;
    plugin.setPlayConfigDetails(0, 2, 48000.0, block);
    plugin.prepareToPlay(48000.0, block);
    juce::AudioBuffer<float> buffer(2, block);
    std::vector<float> out;
    for (int b = 0; b < 32; ++b) {
        juce::MidiBuffer midi;
        if (b == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.9f), 10);
        if (b == 20) midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        buffer.clear();
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c) {
            const float* d = buffer.getReadPointer(c);
            out.insert(out.end(), d, d + block);
        }
    }
    plugin.releaseResources();
    return out;
}

int run() {
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, TARNEL_VST3_BUNDLE);
    check(types.size() == 1, "one plug-in class found in " + juce::String(TARNEL_VST3_BUNDLE));
    if (types.isEmpty()) return 1;
    const juce::PluginDescription& d = *types[0];
    check(d.name == "tarnel", "name: " + d.name);
    check(d.manufacturerName == "harrowmere", "vendor: " + d.manufacturerName);
    check(d.version == "0.1.0", "version: " + d.version);
    check(d.isInstrument, "is an instrument (" + d.category + ")");
    check(d.numInputChannels == 0 && d.numOutputChannels == 2, "no input, stereo output");

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> a = format.createInstanceFromDescription(d, 48000.0, 512, error);
    check(a != nullptr, "instance created " + error);
    if (!a) return 1;
    const auto& params = a->getParameters();
    check(params.size() > 200, "parameters listed: " + juce::String(params.size()));
    bool has_preset = false;
    for (auto* p : params) has_preset = has_preset || p->getName(64) == "Preset";
    check(has_preset, "the \"Preset\" parameter is listed");
    check(a->acceptsMidi() && !a->producesMidi(), "takes MIDI, sends none");

    // Change a few parameters through JUCE, then take the state.
    for (int i = 0; i < params.size() && i < 40; i += 7) params[i]->setValueNotifyingHost(0.3f);
    juce::MemoryBlock state;
    a->getStateInformation(state);
    check(state.getSize() > 0, "state saved (" + juce::String(static_cast<int>(state.getSize())) + " bytes)");

    std::unique_ptr<juce::AudioPluginInstance> b = format.createInstanceFromDescription(d, 48000.0, 512, error);
    check(b != nullptr, "second instance created");
    if (!b) return 1;
    b->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    juce::MemoryBlock state_b;
    b->getStateInformation(state_b);
    check(state_b == state, "restored state saves the same bytes");
    // JUCE caches what it set (0.3) while the plug-in snaps stepped values; reloading the
    // first instance makes JUCE read both from the plug-in.
    a->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    for (int i = 0; i < params.size() && i < 40; i += 7) {
        check(std::abs(b->getParameters()[i]->getValue() - params[i]->getValue()) < 1e-6f,
              "restored " + params[i]->getName(64));
    }

    const std::vector<float> audio_a = render(*a);
    const std::vector<float> audio_b = render(*b);
    bool finite = true;
    float peak = 0.0f;
    for (float s : audio_a) {
        finite = finite && std::isfinite(s);
        peak = std::fmax(peak, std::fabs(s));
    }
    check(finite, "a note renders finite audio");
    check(peak > 1e-4f, "the note is audible (peak " + juce::String(peak) + ")");
    check(audio_a == audio_b, "the restored instance renders the same audio");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main() {
    // The JUCE library is the editor's, whose static initialisers wait to be run by hand.
    runtime::run_deferred_static_init();
    juce::ScopedJuceInitialiser_GUI juce_init;
    const int result = run();
    std::printf("%s\n", result == 0 ? "conformance passed" : "conformance FAILED");
    return result;
}
