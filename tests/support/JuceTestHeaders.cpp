// Holds no code: it compiles the precompiled JUCE and GoogleTest headers that
// the JUCE-side test suites share.
