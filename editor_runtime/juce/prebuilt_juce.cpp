// JUCE comes from another build tree's library here (TARNEL_JUCE_PREBUILT): this target only
// carries JUCE's settings to the code that uses it.
