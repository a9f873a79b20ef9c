#pragma once
// The warning and error lines the library logs on this thread while a call runs, so a
// failed call raises with the library's own words ("no depth sensor found: ...") rather
// than a bare "failed". Lines still go to the console as the library writes them.
#include <string>
#include <vector>

namespace depthview_python {

// Installs the kit's log listener; once, at import.
void listenToLibraryLines();

class LibraryLines {
public:
    LibraryLines();
    ~LibraryLines();
    LibraryLines(const LibraryLines&) = delete;
    LibraryLines& operator=(const LibraryLines&) = delete;

    // What was logged since this object was made, one line each; `fallback` where nothing
    // was (a log level above warning hides the lines).
    std::string said(const std::string& fallback) const;

private:
    std::vector<std::string> lines;
    LibraryLines* outer;
};

}  // namespace depthview_python
