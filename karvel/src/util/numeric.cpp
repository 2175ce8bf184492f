// Anchors the karvel library; the helpers themselves are inline.
#include "karvel/src/util/numeric.h"
