#pragma once

#include <vector>
#include <string>

namespace quillmar {

// Everything the web engine needs before the application object exists:
// the library-file scheme is registered, and when running as root the
// engine's sandbox is turned off and the GPU left alone (Chromium refuses to
// start sandboxed as root). Never done for normal users.
//
// Qt 6.4 ignores engine arguments on the command line while
// QTWEBENGINE_CHROMIUM_FLAGS is set, so any flags found there move onto the
// command line after "--webEngineArgs".
class WebEngineArguments final {
public:
    WebEngineArguments(int argc, char** argv);

    int& argc() { return m_argc; }
    char** argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_storage;
    std::vector<char*> m_pointers;
    int m_argc = 0;
};

// The scheme name under which library files reach web pages.
inline constexpr const char* LibraryFileScheme = "quillmar-file";

} // namespace quillmar
