// Seen first by JUCE's graphics module in the Windows build. JUCE includes libjpeg's header
// inside a namespace of its own and uses that namespace's `boolean`; libjpeg's Windows
// configuration leaves the type out when windows.h has already declared it (the same
// unsigned char), so it is made visible in that namespace here.
#include_next <jpeglib.h>
#ifdef __RPCNDR_H__
using ::boolean;
#endif
