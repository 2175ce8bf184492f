// Anchors the tarnel library.
#include "tarnel/src/version.h"
