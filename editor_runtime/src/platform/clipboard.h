#pragma once
// The system clipboard as text inputs use it (copy, cut, paste of plain UTF-8 text).
// GUI thread only.
#include <string>

namespace runtime::clipboard {

// Tests replace the system clipboard with a backend of their own.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string read() = 0;
    virtual void write(const std::string& text) = 0;
};

std::string read();
void write(const std::string& text);

// nullptr restores the system clipboard.
void set_backend(Backend* backend);

}  // namespace runtime::clipboard
