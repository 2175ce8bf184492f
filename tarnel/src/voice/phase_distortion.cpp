// The oscillator shape is inline in the header (the voices call it per sample).
#include "tarnel/src/voice/phase_distortion.h"
