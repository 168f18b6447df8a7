#pragma once

#include <memory>
#include <string>

namespace cm::platform {

/// A process-wide named mutex, owned from its creation until the process ends (a crash frees it).
class InstanceMutex {
public:
    virtual ~InstanceMutex() = default;

    /// True when another process held the mutex already, so this process does not own it. A
    /// mutex that could not be made for any other reason counts as not held elsewhere.
    virtual bool alreadyExists() const = 0;
};

/// Creates the named mutex in the given folder (private to the user, made when missing). Throws
/// FileError when the folder or the mutex's file could be reached or held by another user.
std::unique_ptr<InstanceMutex> createInstanceMutex(const std::string& folder, const std::string& name);

}  // namespace cm::platform
