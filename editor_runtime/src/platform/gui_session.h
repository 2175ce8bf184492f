#pragma once
// The GUI toolkit's lifetime inside the module: the first editor (or headless render) of the
// process creates JUCE's message manager on the calling thread (the host's GUI thread), the
// last one shuts it down again. Nothing of it exists while no editor is open, and nothing
// runs at module load.
namespace runtime {

class GuiSession {
public:
    GuiSession();
    ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    // Sessions alive in this process (GUI thread only).
    static int active();
};

}  // namespace runtime
