#pragma once
// Makes the n-th file step of one kind on one path fail, through the failure
// seam, for as long as it lives.

#include "platform/fence/FileSystem.h"

#include <memory>

namespace Vantrim::test {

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
        : seen_(std::make_shared<int>(0)), error_(error),
          hook_([=, seen = seen_](platform::FileOp asked, const std::filesystem::path& on) {
              return asked == op && on == path && ++*seen == nth ? error : std::error_code();
          })
    {
    }

    // How often the step was asked for.
    int seen() const { return *seen_; }

private:
    std::shared_ptr<int> seen_;
    std::error_code error_;
    platform::FaultHookOverride hook_;
};

} // namespace Vantrim::test
