#pragma once
// Makes the n-th file step of one kind on one path fail, through the failure
// seam, for as long as it lives.

#include "platform/FileSystem.h"

#include <memory>

namespace Vantrim::test {

class FaultAt {
public:
    FaultAt(platform::FileOp op, std::filesystem::path path, int nth = 1,
            std::error_code error = std::make_error_code(std::errc::permission_denied))
        : seen_(std::make_shared<int>(0)),
          hook_([=, seen = seen_](platform::FileOp asked, const std::filesystem::path& on) {
              return asked == op && on == path && ++*seen == nth ? error : std::error_code();
          })
    {
    }

    // How often the step was asked for.
    int seen() const { return *seen_; }

private:
    std::shared_ptr<int> seen_;
    platform::FaultHookOverride hook_;
};

} // namespace Vantrim::test
