#pragma once
// The cache jobs: the start-up report of the graphics cache, "Show Files",
// "Cleanse Files" and "Cleanse Logos". Each takes the per-user folder and
// a sink, writes its report there in the words of CacheReport.h as it
// goes, and returns how it ended; a link on the way is told in a box's
// words, and the items left behind in the closing box.

#include "platform/jobs/JobSink.h"

#include <filesystem>

namespace Vantrim::caches {

namespace fs = std::filesystem;

// The start-up report: a header, then one line per cache subfolder with the
// number of files directly in it (or why it could not be read). Starts the
// report afresh. NotStarted when the cache could not be listed (the report
// says why).
platform::JobResult startUpReport(const fs::path& perUserDir, platform::JobSink& sink);

// "Show Files": lists each file directly in a cache subfolder, then the
// subfolder. Starts the report afresh. `count` is the items listed.
platform::JobResult showFiles(const fs::path& perUserDir, platform::JobSink& sink);

// "Cleanse Files": deletes each file directly in a cache subfolder, then
// the subfolder with all it still holds. Starts the report afresh. `count`
// is the items deleted.
platform::JobResult cleanseFiles(const fs::path& perUserDir, platform::JobSink& sink);

// "Cleanse Logos": deletes each subfolder of the logo cache with everything
// in it. Adds to the report, never starts it afresh. `count` is the
// subfolders deleted.
platform::JobResult cleanseLogos(const fs::path& perUserDir, platform::JobSink& sink);

} // namespace Vantrim::caches
