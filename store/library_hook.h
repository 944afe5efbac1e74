#pragma once

#include "platform/log.h"

#include <QString>

#include <functional>
#include <utility>

namespace quillmar {

// One way from the library to a subsystem above it (see Library::Hooks).
// There is deliberately no test for whether it is set: callers just call it.
// Unset, a call does nothing but say once in the log which feature was
// skipped, so a program that forgot to connect one shows what it is missing
// instead of quietly doing less.
template <typename... Args>
class LibraryHook {
public:
    using Function = std::function<void(Args...)>;

    // `feature` completes "<feature> is not connected", e.g. "picture keeping".
    explicit LibraryHook(const char* feature) : m_feature(feature) {}
    LibraryHook(const LibraryHook&) = delete;
    LibraryHook& operator=(const LibraryHook&) = delete;

    LibraryHook& operator=(Function function)
    {
        m_function = std::move(function);
        return *this;
    }

    void operator()(Args... args)
    {
        if (m_function) {
            m_function(std::forward<Args>(args)...);
            return;
        }
        if (m_told)
            return;
        m_told = true;
        logLine(QStringLiteral("library"), QString::fromLatin1(m_feature) + QStringLiteral(" is not connected; skipped"));
    }

private:
    const char* m_feature;
    Function m_function;
    bool m_told = false;
};

} // namespace quillmar
