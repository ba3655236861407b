#pragma once
// Makes the n-th file step of one kind on one path fail, through the failure
// seam, for as long as it lives.

#include "platform/fence/AtomicFile.h"
#include "platform/fence/FileSystem.h"

#include <functional>
#include <memory>

namespace Vantrim::test {

// True when `path` is a temporary file made beside `target`
// (platform::temporaryName), whatever letters it drew.
inline bool isTemporaryOf(const std::filesystem::path& path, const std::filesystem::path& target)
{
    const platform::EntryName name = path.filename().native();
    const platform::EntryName start = std::filesystem::path(".").native() + target.filename().native()
                                      + std::filesystem::path(".vantrim-").native();
    return path.parent_path() == target.parent_path() && platform::isTemporaryName(name) && name.starts_with(start);
}

// Whether a temporary file of `target` stands beside it.
inline bool temporaryLeftBeside(const std::filesystem::path& target)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec))
        if (isTemporaryOf(entry.path(), target))
            return true;
    return false;
}

// The temporary file a job writes beside `target` before it replaces it.
struct TemporaryOf {
    std::filesystem::path target;
};

class FaultAt {
public:
    enum Why { Denied, NotFound };

    FaultAt(platform::FileOp op, std::filesystem::path path, int nth = 1, Why why = Denied)
        : FaultAt(op, std::move(path), nth,
                  std::make_error_code(why == NotFound ? std::errc::no_such_file_or_directory
                                                       : std::errc::permission_denied))
    {
    }
    // The step fails with `error`.
    FaultAt(platform::FileOp op, std::filesystem::path path, int nth, std::error_code error)
        : FaultAt(op, [path](const std::filesystem::path& on) { return on == path; }, nth, error)
    {
    }
    // The same on the temporary file beside `copy.target`.
    FaultAt(platform::FileOp op, TemporaryOf copy, int nth = 1, Why why = Denied)
        : FaultAt(op, std::move(copy), nth,
                  std::make_error_code(why == NotFound ? std::errc::no_such_file_or_directory
                                                       : std::errc::permission_denied))
    {
    }
    FaultAt(platform::FileOp op, TemporaryOf copy, int nth, std::error_code error)
        : FaultAt(op, [copy](const std::filesystem::path& on) { return isTemporaryOf(on, copy.target); }, nth, error)
    {
    }

    // How often the step was asked for.
    int seen() const { return *seen_; }

private:
    FaultAt(platform::FileOp op, std::function<bool(const std::filesystem::path&)> matches, int nth,
            std::error_code error)
        : seen_(std::make_shared<int>(0)), error_(error),
          hook_([=, seen = seen_](platform::FileOp asked, const std::filesystem::path& on) {
              return asked == op && matches(on) && ++*seen == nth ? error : std::error_code();
          })
    {
    }

    std::shared_ptr<int> seen_;
    std::error_code error_;
    platform::FaultHookOverride hook_;
};

} // namespace Vantrim::test
