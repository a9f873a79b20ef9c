#pragma once
// What the module raises: depthview.Error (a RuntimeError) with the library's own lines,
// and Python's TimeoutError for a wait that got nothing.
#include <stdexcept>
#include <string>

namespace depthview_python {

struct LibraryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void raiseTimeout(const std::string& message);

}  // namespace depthview_python
